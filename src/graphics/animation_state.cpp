// The state of a layer at a time: the exact evaluation, which the plans of
// the layer passes (animation_plan.cpp) must match bit for bit.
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

// Evaluates from scratch on every call, with no cache. PlannedLayerState must return the same
// state for the same layer, t and full.
TABMPDrawState TAnimationBMP::LayerState(int layer, float t, bool full) const {
  TABMPDrawState st;
  LayerStateAt(layer, FrameAt(layer, t), t, full, st);
  return st;
}

// Replans a layer's entry in plans_ only when the key frame or the full flag differs from the last
// call. Layers outside the motion or past kMaxLayers, times before the first key frame, and Wide
// plans fall back to the exact evaluation.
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
  abmp::TLayerPlan& plan = plans_[static_cast<size_t>(layer)];
  if (plan.Frame != f || plan.Full != full) {
    const auto& frames = motion->Layers[layer]->Frames;
    abmp::PlanFrame(frames.data(), static_cast<int>(frames.size()), f, full, plan);
  }
  if (plan.Wide) {
    LayerStateAt(layer, f, t, full, st);
    return st;
  }
  // st starts from the plan's Base, and EvaluatePlan then writes the values for t over it.
  st = plan.Base;
  abmp::EvaluatePlan(plan, t, curves_, st);
  return st;
}

void TAnimationBMP::LayerStateAt(int layer, int f, float t, bool full, TABMPDrawState& st) const {
  st = TABMPDrawState{};
  st.Kind = 0;
  // Before the first key frame the state stays the default, with Kind 0.
  if (f < 0) return;
  const auto& frames = Motion()->Layers[layer]->Frames;
  const int last = static_cast<int>(frames.size()) - 1;
  const TABMPKeyFrame& cur = frames[f];
  // Neighbours clamp at the ends. At f 0, prev is frame 0 itself. At the last frame, next and
  // next2 are that frame, so span is 0 and p is 0.
  const TABMPKeyFrame& prev = frames[std::max(f - 1, 0)];
  const TABMPKeyFrame& next = frames[std::min(f + 1, last)];
  const TABMPKeyFrame& next2 = frames[std::min(f + 2, last)];
  const double span = static_cast<double>(next.Time) - cur.Time;
  // p is the fraction of the way from cur to next. For example, cur.Time 100, next.Time 200 and t
  // 150 give p 0.5. A NaN or a time before cur fails p >= 0 and becomes 0, and a time past next
  // clamps to 1.
  double p = span != 0 ? (static_cast<double>(t) - cur.Time) / span : 0;
  if (!(p >= 0)) p = 0;
  p = std::min(p, 1.0);

  // Curve 6 becomes 3 for the time, colour and index curves. moveCurve keeps curve 6 as it is.
  auto noJitter = [](int curve) { return curve == 6 ? 3 : curve; };
  auto field = [&](const TCurve& curve, auto get) {
    // A stepping curve holds the current key frame's value over the whole span.
    if (curve.Steps()) return static_cast<double>(get(cur));
    return curve(get(prev), get(cur), get(next), get(next2));
  };
  const TCurve srcCurve(cur.SrcCurve, cur.SrcStrength, p, true);
  const TCurve timeCurve(noJitter(cur.TimeCurve), cur.TimeStrength, p, false);
  const TCurve moveCurve(cur.Curve, cur.Strength, p, true);
  // Only X and Y, plus W and H on unscaled kinds, can jitter. Depth, the angles, Factor and scaled
  // sizes use the same weights without jitter.
  TCurve shapeCurve = moveCurve;  // the same weights, without the jitter
  shapeCurve.NoJitter();
  const TCurve colourCurve(noJitter(cur.ColourCurve), cur.ColourStrength, p, false);
  const TCurve indexCurve(noJitter(cur.IndexCurve), cur.IndexStrength, p, false);

  abmp::TakeSpanFields(cur, f, st);

  // The layer pass leaves out the fields its kind never reads.
  const bool twoImages = abmp::ReadsSecondSource(cur.Kind, full);
  const bool source = abmp::ReadsSource(cur.Kind, full);
  for (int i = 0; i < 4; ++i) {
    if (source) st.Src[i] = SafeFloat(field(srcCurve, [i](const TABMPKeyFrame& k) { return k.Src[i]; }));
    if (twoImages) st.Src2[i] = SafeFloat(field(srcCurve, [i](const TABMPKeyFrame& k) { return k.Src2[i]; }));
  }
  st.ImageTime = RoundSat(field(timeCurve, [](const TABMPKeyFrame& k) { return k.ImageTime; }));
  if (full) st.ImageTime2 = RoundSat(field(timeCurve, [](const TABMPKeyFrame& k) { return k.ImageTime2; }));

  st.X = SafeFloat(field(moveCurve, [](const TABMPKeyFrame& k) { return k.Rect[0]; }));
  st.Y = SafeFloat(field(moveCurve, [](const TABMPKeyFrame& k) { return k.Rect[1]; }));
  // Kinds 4 and 7 to 11 store W and H as percentages, so a Rect[2] of 150 gives W 1.5.
  const bool scaled = cur.Kind == 4 || (cur.Kind >= 7 && cur.Kind <= 11);
  if (scaled) {
    st.W = SafeFloat(field(shapeCurve, [](const TABMPKeyFrame& k) { return k.Rect[2]; }) / 100);
    st.H = SafeFloat(field(shapeCurve, [](const TABMPKeyFrame& k) { return k.Rect[3]; }) / 100);
  } else {
    st.W = SafeFloat(field(moveCurve, [](const TABMPKeyFrame& k) { return k.Rect[2]; }));
    st.H = SafeFloat(field(moveCurve, [](const TABMPKeyFrame& k) { return k.Rect[3]; }));
  }
  st.Depth = SafeFloat(field(shapeCurve, [](const TABMPKeyFrame& k) { return k.Depth; }));
  // Angles are stored in degrees and kept in turns, so 90 gives 0.25.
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
  // Kind 7 reads Image2 even when the kind reads no second source.
  if (twoImages || cur.Kind == 7)
    st.Image2 = ClampByte(field(indexCurve, [](const TABMPKeyFrame& k) { return k.Image2; }));
}

}  // namespace vnrun
