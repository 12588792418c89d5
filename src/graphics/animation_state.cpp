// The state of a layer at a time: the exact evaluation, and the plans of the
// layer passes, which work out once per key frame what stays and evaluate
// only what moves.
#include <new>
#include <type_traits>

#include "graphics/abmp_data.h"
#include "graphics/animation_bmp.h"
#include "graphics/animation_curve.h"

namespace vnrun {

using abmp::BlendModeOf;
using abmp::ClampByte;
using abmp::CurveColour;
using abmp::RoundSat;
using abmp::SafeFloat;
using abmp::TCurve;

TABMPDrawState TAnimationBMP::LayerState(int layer, float t, bool full) const {
  TABMPDrawState st;
  LayerStateAt(layer, FrameAt(layer, t), t, full, st);
  return st;
}

TABMPDrawState TAnimationBMP::PlannedLayerState(int layer, float t, bool full) {
  TABMPDrawState st;
  const TABMPMotion10* motion = Motion();
  const int n = motion ? static_cast<int>(std::min(motion->Layers.size(), static_cast<size_t>(kMaxLayers))) : 0;
  const int f = FrameAt(layer, t);
  if (layer < 0 || layer >= n || f < 0) {
    LayerStateAt(layer, f, t, full, st);
    return st;
  }
  BindMemo(*motion, n);
  TLayerPlan& plan = plans_[static_cast<size_t>(layer)];
  if (plan.Frame != f || plan.Full != full) PlanLayer(layer, f, full, plan);
  PlannedState(plan, t, st);
  return st;
}

void TAnimationBMP::LayerStateAt(int layer, int f, float t, bool full, TABMPDrawState& st) const {
  st = TABMPDrawState{};
  st.Kind = 0;
  if (f < 0) return;
  const auto& frames = Motion()->Layers[layer]->Frames;
  const int last = static_cast<int>(frames.size()) - 1;
  const TABMPKeyFrame& cur = frames[f];
  const TABMPKeyFrame& prev = frames[std::max(f - 1, 0)];
  const TABMPKeyFrame& next = frames[std::min(f + 1, last)];
  const TABMPKeyFrame& next2 = frames[std::min(f + 2, last)];
  const double span = static_cast<double>(next.Time) - cur.Time;
  double p = span != 0 ? (static_cast<double>(t) - cur.Time) / span : 0;
  if (!(p >= 0)) p = 0;
  p = std::min(p, 1.0);

  auto noJitter = [](int curve) { return curve == 6 ? 3 : curve; };
  auto field = [&](const TCurve& curve, auto get) {
    if (curve.Steps()) return static_cast<double>(get(cur));
    return curve(get(prev), get(cur), get(next), get(next2));
  };
  const TCurve srcCurve(cur.SrcCurve, cur.SrcStrength, p, true);
  const TCurve timeCurve(noJitter(cur.TimeCurve), cur.TimeStrength, p, false);
  const TCurve moveCurve(cur.Curve, cur.Strength, p, true);
  TCurve shapeCurve = moveCurve;  // the same weights, without the jitter
  shapeCurve.NoJitter();
  const TCurve colourCurve(noJitter(cur.ColourCurve), cur.ColourStrength, p, false);
  const TCurve indexCurve(noJitter(cur.IndexCurve), cur.IndexStrength, p, false);

  st.Frame = f;
  st.Kind = cur.Kind;
  st.BlendSelection = cur.BlendSelection;
  st.BlendMode = BlendModeOf(cur.BlendSelection);
  st.SrcAnchor = cur.SrcAnchor;
  st.Anchor = cur.Anchor;
  st.Rule2 = cur.Rule2;
  st.Command = cur.Command;
  st.Args = cur.Args;

  // Only the two-image kinds read the second rectangle.
  // The layer pass leaves out the fields its kind never reads.
  const bool twoImages = full || (cur.Kind >= 9 && cur.Kind <= 11);
  const bool source = full || (cur.Kind != 1 && cur.Kind != 6 && cur.Kind != 7);
  for (int i = 0; i < 4; ++i) {
    if (source) st.Src[i] = SafeFloat(field(srcCurve, [i](const TABMPKeyFrame& k) { return k.Src[i]; }));
    if (twoImages) st.Src2[i] = SafeFloat(field(srcCurve, [i](const TABMPKeyFrame& k) { return k.Src2[i]; }));
  }
  st.ImageTime = RoundSat(field(timeCurve, [](const TABMPKeyFrame& k) { return k.ImageTime; }));
  if (full) st.ImageTime2 = RoundSat(field(timeCurve, [](const TABMPKeyFrame& k) { return k.ImageTime2; }));

  st.X = SafeFloat(field(moveCurve, [](const TABMPKeyFrame& k) { return k.Rect[0]; }));
  st.Y = SafeFloat(field(moveCurve, [](const TABMPKeyFrame& k) { return k.Rect[1]; }));
  const bool scaled = cur.Kind == 4 || (cur.Kind >= 7 && cur.Kind <= 11);
  if (scaled) {
    st.W = SafeFloat(field(shapeCurve, [](const TABMPKeyFrame& k) { return k.Rect[2]; }) / 100);
    st.H = SafeFloat(field(shapeCurve, [](const TABMPKeyFrame& k) { return k.Rect[3]; }) / 100);
  } else {
    st.W = SafeFloat(field(moveCurve, [](const TABMPKeyFrame& k) { return k.Rect[2]; }));
    st.H = SafeFloat(field(moveCurve, [](const TABMPKeyFrame& k) { return k.Rect[3]; }));
  }
  st.Depth = SafeFloat(field(shapeCurve, [](const TABMPKeyFrame& k) { return k.Depth; }));
  st.Rotation = SafeFloat(field(shapeCurve, [](const TABMPKeyFrame& k) { return k.Rotation; }) / 360);
  st.Angle2 = SafeFloat(field(shapeCurve, [](const TABMPKeyFrame& k) { return k.Angle2; }) / 360);
  st.Angle3 = SafeFloat(field(shapeCurve, [](const TABMPKeyFrame& k) { return k.Angle3; }) / 360);
  st.Factor = SafeFloat(field(shapeCurve, [](const TABMPKeyFrame& k) { return k.Factor; }) / 100);

  const int cc = noJitter(cur.ColourCurve);
  auto colour = [&](uint32_t a, uint32_t b, uint32_t before, uint32_t after) {
    return CurveColour(cc, colourCurve, p, a, b, before, after);
  };
  st.AddColour = colour(cur.AddColour, next.AddColour, prev.AddColour, next2.AddColour);
  st.MulColour = colour(cur.MulColour, next.MulColour, prev.MulColour, next2.MulColour);
  st.Alpha = ClampByte(field(colourCurve, [](const TABMPKeyFrame& k) { return k.Alpha; }));
  if (twoImages) st.Alpha2 = ClampByte(field(colourCurve, [](const TABMPKeyFrame& k) { return k.Alpha2; }));

  st.Image1 = ClampByte(field(indexCurve, [](const TABMPKeyFrame& k) { return k.Image1; }));
  if (twoImages || cur.Kind == 7)
    st.Image2 = ClampByte(field(indexCurve, [](const TABMPKeyFrame& k) { return k.Image2; }));
}

// ------------------------------------------------------------------ plans

namespace {

// The fields of a state in the order the exact evaluation computes them.
enum TPlanField : uint8_t {
  pfSrc,  // + i
  pfSrc2 = pfSrc + 4,
  pfImageTime = pfSrc2 + 4,
  pfImageTime2,
  pfX,
  pfY,
  pfW,
  pfH,
  pfWScaled,
  pfHScaled,
  pfDepth,
  pfRotation,
  pfAngle2,
  pfAngle3,
  pfFactor,
  pfAddColour,
  pfMulColour,
  pfAlpha,
  pfAlpha2,
  pfImage1,
  pfImage2,
};

// The curve groups; the shape group takes the movement curve without its jitter.
enum TPlanCurve : uint8_t { pcSrc, pcTime, pcMove, pcShape, pcColour, pcIndex };

int NoJitter(int curve) { return curve == 6 ? 3 : curve; }

// Whether the curve gives the key value a over the whole span.
bool Stays(int curve, bool jitter, double before, double a, double b, double after) {
  switch (curve) {
    case 1:
    case 3:
    case 4:
      return a == b;
    case 2:
      return before == a && a == b && b == after;
    case 5:
      return a == b && before == after;
    case 6:
      return !jitter && a == b;
    default:
      return true;  // steps
  }
}

bool ColourStays(int cc, uint32_t a, uint32_t b, uint32_t before, uint32_t after) {
  if (cc < 1 || cc > 5) return true;
  return a == b && ((cc != 2 && cc != 5) || (before == a && after == a));
}

void Store(TABMPDrawState& st, uint8_t field, double v) {
  if (field < pfSrc2) {
    st.Src[field - pfSrc] = SafeFloat(v);
    return;
  }
  if (field < pfImageTime) {
    st.Src2[field - pfSrc2] = SafeFloat(v);
    return;
  }
  switch (field) {
    case pfImageTime:
      st.ImageTime = RoundSat(v);
      break;
    case pfImageTime2:
      st.ImageTime2 = RoundSat(v);
      break;
    case pfX:
      st.X = SafeFloat(v);
      break;
    case pfY:
      st.Y = SafeFloat(v);
      break;
    case pfW:
      st.W = SafeFloat(v);
      break;
    case pfH:
      st.H = SafeFloat(v);
      break;
    case pfWScaled:
      st.W = SafeFloat(v / 100);
      break;
    case pfHScaled:
      st.H = SafeFloat(v / 100);
      break;
    case pfDepth:
      st.Depth = SafeFloat(v);
      break;
    case pfRotation:
      st.Rotation = SafeFloat(v / 360);
      break;
    case pfAngle2:
      st.Angle2 = SafeFloat(v / 360);
      break;
    case pfAngle3:
      st.Angle3 = SafeFloat(v / 360);
      break;
    case pfFactor:
      st.Factor = SafeFloat(v / 100);
      break;
    case pfAlpha:
      st.Alpha = ClampByte(v);
      break;
    case pfAlpha2:
      st.Alpha2 = ClampByte(v);
      break;
    case pfImage1:
      st.Image1 = ClampByte(v);
      break;
    case pfImage2:
      st.Image2 = ClampByte(v);
      break;
    default:
      break;
  }
}

}  // namespace

void TAnimationBMP::PlanLayer(int layer, int f, bool full, TLayerPlan& plan) const {
  plan.Frame = f;
  plan.Full = full;
  plan.CurveMask = 0;
  plan.Count = 0;
  plan.Base = TABMPDrawState{};
  if (f < 0) return;
  const auto& frames = Motion()->Layers[layer]->Frames;
  const int last = static_cast<int>(frames.size()) - 1;
  const TABMPKeyFrame& cur = frames[f];
  const TABMPKeyFrame& prev = frames[std::max(f - 1, 0)];
  const TABMPKeyFrame& next = frames[std::min(f + 1, last)];
  const TABMPKeyFrame& next2 = frames[std::min(f + 2, last)];
  plan.Time = cur.Time;
  plan.NextTime = next.Time;
  plan.Curves = {cur.SrcCurve, cur.TimeCurve, cur.Curve, cur.ColourCurve, cur.IndexCurve};
  plan.Strengths = {cur.SrcStrength, cur.TimeStrength, cur.Strength, cur.ColourStrength, cur.IndexStrength};
  auto curveOf = [](int c) { return c >= 7 ? 0 : c; };
  const int curves[6] = {curveOf(cur.SrcCurve), curveOf(NoJitter(cur.TimeCurve)),   curveOf(cur.Curve),
                         curveOf(cur.Curve),    curveOf(NoJitter(cur.ColourCurve)), curveOf(NoJitter(cur.IndexCurve))};
  const bool jitters[6] = {true, false, true, false, false, false};

  TABMPDrawState& st = plan.Base;
  auto field = [&](uint8_t id, uint8_t group, auto get) {
    const double k[4] = {static_cast<double>(get(prev)), static_cast<double>(get(cur)), static_cast<double>(get(next)),
                         static_cast<double>(get(next2))};
    if (Stays(curves[group], jitters[group], k[0], k[1], k[2], k[3])) {
      Store(st, id, k[1]);
      return;
    }
    TVaryingField& v = plan.Fields[static_cast<size_t>(plan.Count++)];
    v.Field = id;
    v.Curve = group;
    std::copy(k, k + 4, v.Keys);
    plan.CurveMask |= static_cast<uint8_t>(1 << group);
  };

  st.Frame = f;
  st.Kind = cur.Kind;
  st.BlendSelection = cur.BlendSelection;
  st.BlendMode = BlendModeOf(cur.BlendSelection);
  st.SrcAnchor = cur.SrcAnchor;
  st.Anchor = cur.Anchor;
  st.Rule2 = cur.Rule2;
  st.Command = cur.Command;
  st.Args = cur.Args;

  const bool twoImages = full || (cur.Kind >= 9 && cur.Kind <= 11);
  const bool source = full || (cur.Kind != 1 && cur.Kind != 6 && cur.Kind != 7);
  for (int i = 0; i < 4; ++i) {
    const auto id = static_cast<uint8_t>(i);
    if (source) field(pfSrc + id, pcSrc, [i](const TABMPKeyFrame& k) { return k.Src[i]; });
    if (twoImages) field(pfSrc2 + id, pcSrc, [i](const TABMPKeyFrame& k) { return k.Src2[i]; });
  }
  field(pfImageTime, pcTime, [](const TABMPKeyFrame& k) { return k.ImageTime; });
  if (full) field(pfImageTime2, pcTime, [](const TABMPKeyFrame& k) { return k.ImageTime2; });
  field(pfX, pcMove, [](const TABMPKeyFrame& k) { return k.Rect[0]; });
  field(pfY, pcMove, [](const TABMPKeyFrame& k) { return k.Rect[1]; });
  const bool scaled = cur.Kind == 4 || (cur.Kind >= 7 && cur.Kind <= 11);
  if (scaled) {
    field(pfWScaled, pcShape, [](const TABMPKeyFrame& k) { return k.Rect[2]; });
    field(pfHScaled, pcShape, [](const TABMPKeyFrame& k) { return k.Rect[3]; });
  } else {
    field(pfW, pcMove, [](const TABMPKeyFrame& k) { return k.Rect[2]; });
    field(pfH, pcMove, [](const TABMPKeyFrame& k) { return k.Rect[3]; });
  }
  field(pfDepth, pcShape, [](const TABMPKeyFrame& k) { return k.Depth; });
  field(pfRotation, pcShape, [](const TABMPKeyFrame& k) { return k.Rotation; });
  field(pfAngle2, pcShape, [](const TABMPKeyFrame& k) { return k.Angle2; });
  field(pfAngle3, pcShape, [](const TABMPKeyFrame& k) { return k.Angle3; });
  field(pfFactor, pcShape, [](const TABMPKeyFrame& k) { return k.Factor; });

  const int cc = NoJitter(cur.ColourCurve);
  auto colour = [&](uint8_t id, uint32_t a, uint32_t b, uint32_t before, uint32_t after) {
    if (ColourStays(cc, a, b, before, after)) {
      (id == pfAddColour ? st.AddColour : st.MulColour) = a & 0xFFFFFF;
      return;
    }
    TVaryingField& v = plan.Fields[static_cast<size_t>(plan.Count++)];
    v.Field = id;
    v.Curve = pcColour;
    v.Keys[0] = before;
    v.Keys[1] = a;
    v.Keys[2] = b;
    v.Keys[3] = after;
    plan.CurveMask |= 1 << pcColour;
  };
  colour(pfAddColour, cur.AddColour, next.AddColour, prev.AddColour, next2.AddColour);
  colour(pfMulColour, cur.MulColour, next.MulColour, prev.MulColour, next2.MulColour);
  field(pfAlpha, pcColour, [](const TABMPKeyFrame& k) { return k.Alpha; });
  if (twoImages) field(pfAlpha2, pcColour, [](const TABMPKeyFrame& k) { return k.Alpha2; });
  field(pfImage1, pcIndex, [](const TABMPKeyFrame& k) { return k.Image1; });
  if (twoImages || cur.Kind == 7) field(pfImage2, pcIndex, [](const TABMPKeyFrame& k) { return k.Image2; });
}

void TAnimationBMP::PlannedState(const TLayerPlan& plan, float t, TABMPDrawState& st) {
  st = plan.Base;
  if (plan.Count == 0) return;
  const double span = static_cast<double>(plan.NextTime) - plan.Time;
  double p = span != 0 ? (static_cast<double>(t) - plan.Time) / span : 0;
  if (!(p >= 0)) p = 0;
  p = std::min(p, 1.0);

  // Each group's weights once, for the groups some moving field follows.
  // Only the groups in the mask are built; the others are never read, so
  // their slots stay raw storage (a curve needs no destruction).
  static_assert(std::is_trivially_destructible_v<TCurve>);
  union TSlot {
    TSlot() {}
    TCurve Curve;
  };
  TSlot curves[6];
  const uint8_t mask = plan.CurveMask;
  if (mask & (1 << pcSrc)) new (&curves[pcSrc].Curve) TCurve(plan.Curves[0], plan.Strengths[0], p, true);
  if (mask & (1 << pcTime)) new (&curves[pcTime].Curve) TCurve(NoJitter(plan.Curves[1]), plan.Strengths[1], p, false);
  if (mask & (1 << pcMove)) new (&curves[pcMove].Curve) TCurve(plan.Curves[2], plan.Strengths[2], p, true);
  if (mask & (1 << pcShape)) {
    if (mask & (1 << pcMove))
      new (&curves[pcShape].Curve) TCurve(curves[pcMove].Curve);
    else
      new (&curves[pcShape].Curve) TCurve(plan.Curves[2], plan.Strengths[2], p, true);
    curves[pcShape].Curve.NoJitter();
  }
  if (mask & (1 << pcColour))
    new (&curves[pcColour].Curve) TCurve(NoJitter(plan.Curves[3]), plan.Strengths[3], p, false);
  if (mask & (1 << pcIndex)) new (&curves[pcIndex].Curve) TCurve(NoJitter(plan.Curves[4]), plan.Strengths[4], p, false);

  const int cc = NoJitter(plan.Curves[3]);
  for (int i = 0; i < plan.Count; ++i) {
    const TVaryingField& v = plan.Fields[static_cast<size_t>(i)];
    const TCurve& curve = curves[v.Curve].Curve;
    if (v.Field == pfAddColour || v.Field == pfMulColour) {
      const uint32_t c = CurveColour(cc, curve, p, static_cast<uint32_t>(v.Keys[1]), static_cast<uint32_t>(v.Keys[2]),
                                     static_cast<uint32_t>(v.Keys[0]), static_cast<uint32_t>(v.Keys[3]));
      (v.Field == pfAddColour ? st.AddColour : st.MulColour) = c;
      continue;
    }
    Store(st, v.Field, curve(v.Keys[0], v.Keys[1], v.Keys[2], v.Keys[3]));
  }
}

}  // namespace vnrun
