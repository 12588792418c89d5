// The layer states of an animation and the layer pass that queues them into
// the cell-draw compositor or records their hit areas.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "foundation/easing.h"
#include "foundation/math_tables.h"
#include "foundation/random_table.h"
#include "foundation/sjis.h"
#include "graphics/animation_bmp.h"
#include "graphics/animation_corners.h"
#include "graphics/animation_curve.h"
#include "graphics/argb8888.h"
#include "graphics/cell_draw.h"

namespace vnrun {

namespace {

using abmp::BlendModeOf;

uint32_t MulColours(uint32_t a, uint32_t b) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) out |= (((a >> shift) & 255) * ((b >> shift) & 255) / 255) << shift;
  return out;
}

uint32_t AddColours(uint32_t a, uint32_t b) { return ARGBAddSat(a & 0xFFFFFF, b & 0xFFFFFF); }

bool NameHas(const std::string& name, const char* word) {
  if (name.empty() || name[0] != '*') return false;
  return LowerCaseMBCS(name).find(word) != std::string::npos;
}

}  // namespace

TMatrix TAnimationBMP::DrawMatrix(float x, float y, float scaleX, float scaleY, float angle) {
  TMatrix m = MatrixScale(scaleX, scaleY, 1);
  if (angle != 0 && std::isfinite(angle)) m = MatrixMultiply(m, MatrixRotateZ(angle));
  return MatrixMultiply(m, MatrixTranslate(x, y, 0));
}

// ------------------------------------------------------------------ keys

void TAnimationBMP::ApplyKey(TABMPDrawState& st, int layerFlag) {
  if (const TKeyEntry* key = keyStack_.Top()) {
    st.X += key->X;
    st.Y += key->Y;
    st.Depth += key->Depth;
    st.Rotation += key->Rotation;
    st.Angle2 += key->Angle2;
    st.Angle3 += key->Angle3;
    st.Src[0] += key->SrcX;
    st.Src[1] += key->SrcY;
    st.Src2[0] += key->SrcX;
    st.Src2[1] += key->SrcY;
    st.Factor *= key->Factor;
    // A key that adds nothing, multiplies by white or is opaque leaves the
    // channels as they are: the sums and products below would give them back.
    st.AddColour = key->AddColour == 0 ? st.AddColour & 0xFFFFFF : AddColours(st.AddColour, key->AddColour);
    st.MulColour = key->MulColour == 0xFFFFFF ? st.MulColour & 0xFFFFFF : MulColours(st.MulColour, key->MulColour);
    if (key->Alpha != 255) {
      st.Alpha = st.Alpha * key->Alpha / 255;
      st.Alpha = st.Alpha * key->Alpha / 255;
    }
  }
  if (layerFlag == 1) {
    TKeyEntry e;
    e.X = st.X;
    e.Y = st.Y;
    e.Depth = st.Depth;
    e.Rotation = st.Rotation;
    e.Angle2 = st.Angle2;
    e.Angle3 = st.Angle3;
    e.Factor = st.Factor;
    e.SrcX = st.Src[0];
    e.SrcY = st.Src[1];
    e.AddColour = st.AddColour;
    e.MulColour = st.MulColour;
    e.Alpha = st.Alpha;
    keyStack_.Push(e);
  } else if (layerFlag == 2) {
    keyStack_.Pop();
  }
}

// ------------------------------------------------------------------ memo of the layer passes

namespace {

constexpr uint8_t kNameMessage = 1, kNameMesAlpha = 2, kNameMesSurface = 4;

uint8_t NameFlagsOf(const std::string& name) {
  if (name.empty() || name[0] != '*') return 0;
  const std::string lower = LowerCaseMBCS(name);
  return static_cast<uint8_t>((lower.find("*message") != std::string::npos ? kNameMessage : 0) |
                              (lower.find("*mesalpha") != std::string::npos ? kNameMesAlpha : 0) |
                              (lower.find("*messurface") != std::string::npos ? kNameMesSurface : 0));
}

// The jitter of curve 6 draws from the random table on every evaluation.
bool DrawsJitter(const TABMPKeyFrame& frame) { return frame.Curve == 6 || frame.SrcCurve == 6; }

uint32_t ClockBits(float clock) {
  uint32_t bits;
  std::memcpy(&bits, &clock, sizeof bits);
  return bits;
}

}  // namespace

void TAnimationBMP::ForgetLayers() {
  memo_.clear();
  memoKeys_.clear();
  memoStates_.clear();
  plans_.clear();
  memoMotion_ = nullptr;
  hitPassMotion_ = nullptr;
}

void TAnimationBMP::BindMemo(const TABMPMotion10& motion, int n) {
  const auto count = static_cast<size_t>(n);
  if (memoMotion_ != &motion || memo_.size() != count) {
    memo_.assign(count, TLayerMemo{});
    memoKeys_.assign(count, TLayerKey{});
    memoStates_.clear();
    plans_.assign(count, TLayerPlan{});
    memoMotion_ = &motion;
  }
  for (size_t l = 0; l < count; ++l) {
    const TABMPLayer10& layer = *motion.Layers[l];
    TLayerKey& key = memoKeys_[l];
    if (key.Layer == &layer && key.Frames == layer.Frames.data() && key.FrameCount == layer.Frames.size()) continue;
    key = {&layer, layer.Frames.data(), layer.Frames.size()};
    memo_[l] = TLayerMemo{};
    memo_[l].NameFlags = NameFlagsOf(layer.Name);
    memo_[l].Ascending = std::is_sorted(layer.Frames.begin(), layer.Frames.end(),
                                        [](const TABMPKeyFrame& a, const TABMPKeyFrame& b) { return a.Time < b.Time; });
    plans_[l].Frame = -2;  // planned afresh
  }
}

int TAnimationBMP::FrameOf(int layer, const TABMPLayer10& data) {
  TLayerMemo& m = memo_[static_cast<size_t>(layer)];
  const uint32_t bits = ClockBits(clocks_[layer]);
  if (m.HasFrame && m.ClockBits == bits) return m.Frame;
  // A clock that moved on within the same frame's span keeps the frame: the
  // search below would find it again.
  const float t = clocks_[layer];
  if (m.HasFrame && m.Ascending && m.Frame >= 0 && std::isfinite(t) && t >= -2e9f && t <= 2e9f) {
    const auto f = static_cast<size_t>(m.Frame);
    const double rounded = t >= 0 ? static_cast<double>(t) + 0.5 : static_cast<double>(t) - 0.5;
    const auto ms = static_cast<int32_t>(rounded);
    if (data.Frames[f].Time <= ms && (f + 1 == data.Frames.size() || ms < data.Frames[f + 1].Time)) {
      m.ClockBits = bits;
      return m.Frame;
    }
  }
  m.HasFrame = true;
  m.ClockBits = bits;
  m.Frame = FrameIn(data.Frames, t);
  return m.Frame;
}

void TAnimationBMP::StateOf(int layer, const TABMPLayer10& data, int f, bool full, TABMPDrawState& out) {
  TLayerMemo& m = memo_[static_cast<size_t>(layer)];
  const uint32_t bits = ClockBits(clocks_[layer]);
  if (m.HasState && m.StateBits == bits && m.StateFrame == f && (m.FullState || !full)) {
    out = memoStates_[static_cast<size_t>(layer)];
    return;
  }
  TLayerPlan& plan = plans_[static_cast<size_t>(layer)];
  if (plan.Frame != f || plan.Full != full) PlanLayer(layer, f, full, plan);
  PlannedState(plan, clocks_[layer], out);
  // Only a layer asked for twice at one clock is kept: a moving layer would
  // pay for keeping its state at every pass and never use it.
  const bool again = m.Asked && m.AskedBits == bits && m.AskedFrame == f;
  m.Asked = true;
  m.AskedBits = bits;
  m.AskedFrame = f;
  if (again && (f < 0 || !DrawsJitter(data.Frames[static_cast<size_t>(f)]))) {
    if (memoStates_.size() < memo_.size()) memoStates_.resize(memo_.size());
    memoStates_[static_cast<size_t>(layer)] = out;
    m.HasState = true;
    m.StateBits = bits;
    m.StateFrame = f;
    m.FullState = full;
  }
}

bool TAnimationBMP::HitPassNeeded() {
  const TABMPMotion10* motion = Motion();
  if (!motion) return false;
  if (hitPassMotion_ == motion) return hitPassNeeded_;
  bool needed = false;
  for (const auto& layer : motion->Layers) {
    for (const TABMPKeyFrame& f : layer->Frames)
      if (f.Kind == 6 || f.Kind == 7 || f.Kind == 8 || (layer->Flag == 1 && DrawsJitter(f))) needed = true;
    if (needed) break;
  }
  hitPassMotion_ = motion;
  hitPassNeeded_ = needed;
  return needed;
}

// ------------------------------------------------------------------ image entries

const TABMPImageData10* TAnimationBMP::FindLinked(const std::string& target, int guard) const {
  if (guard > kMaxNesting || drawing_) return nullptr;
  for (const auto& e : imageBank_.Entries)
    if (!e->Name.empty() && e->Name[0] == '@' && LowerCaseMBCS(e->Name) == target) return e.get();
  const_cast<TAnimationBMP*>(this)->drawing_ = true;
  const TABMPImageData10* found = nullptr;
  for (const auto& e : imageBank_.Entries) {
    if (e->SubAnimation && (found = e->SubAnimation->FindLinked(target, guard + 1))) break;
  }
  const_cast<TAnimationBMP*>(this)->drawing_ = false;
  return found;
}

const TABMPImageData10* TAnimationBMP::ResolveEntry(int index, int guard) const {
  const TABMPImageData10* entry = imageBank_.Entry(index);
  if (!entry || entry->Name.size() < 5 || entry->Name[0] != '*') return entry;
  const std::string lower = LowerCaseMBCS(entry->Name);
  if (lower.compare(0, 5, "*link") != 0) return entry;
  const size_t comma = lower.find(',');
  if (comma == std::string::npos) return nullptr;
  // The search walks sub-animations; the animation being drawn is skipped
  // while it is marked, so it starts from this bank by hand.
  const std::string target = lower.substr(comma + 1);
  for (const auto& e : imageBank_.Entries)
    if (!e->Name.empty() && e->Name[0] == '@' && LowerCaseMBCS(e->Name) == target) return e.get();
  for (const auto& e : imageBank_.Entries)
    if (e->SubAnimation)
      if (const TABMPImageData10* found = e->SubAnimation->FindLinked(target, guard + 1)) return found;
  return nullptr;
}

// ------------------------------------------------------------------ layer pass

void TAnimationBMP::DrawEx(TARGB8888CellDraw& cell, float x, float y, float depth, int blendSelection,
                           uint32_t mulColour, uint32_t addColour, int opacity, float scaleX, float scaleY, float angle,
                           int time) {
  if (time != -1) SetLayerTime(-1, static_cast<float>(time));
  TDrawContext context;
  context.Cell = &cell;
  context.Matrix = DrawMatrix(x, y, scaleX, scaleY, angle);
  context.Depth = depth;
  context.BlendSelection = blendSelection;
  context.MulColour = mulColour & 0xFFFFFF;
  context.AddColour = addColour & 0xFFFFFF;
  context.Opacity = std::clamp(opacity, 0, 255);
  DrawLayers(context);
}

void TAnimationBMP::Draw(TARGB8888CellDraw& cell, float x, float y) {
  DrawEx(cell, x, y, 0, -1, 0xFFFFFF, 0, 255, 1, 1, 0, -1);
}

void TAnimationBMP::DrawLayers(TDrawContext& ctx) {
  const TABMPMotion10* motion = Motion();
  // A sub-animation met again inside itself, or nested too deep, stops here.
  if (!motion || drawing_ || nesting_ > kMaxNesting) return;
  drawing_ = true;
  keyStack_.Reset();
  const bool hitMode = ctx.Cell == nullptr;
  const int n = static_cast<int>(std::min(motion->Layers.size(), static_cast<size_t>(kMaxLayers)));
  BindMemo(*motion, n);
  for (int l = 0; l < n; ++l) {
    const TABMPLayer10& layer = *motion->Layers[l];
    // Layers this walk does not show need no state, unless they are keys.
    const int f = FrameOf(l, layer);
    const int kind = f >= 0 ? layer.Frames[f].Kind : 0;
    const bool shown = hitMode ? kind == 6 || kind == 7 || kind == 8 : kind != 0 && kind != 6 && kind != 8;
    if (!shown && layer.Flag != 1) {
      if (layer.Flag == 2) keyStack_.Pop();
      continue;
    }
    TABMPDrawState st;
    StateOf(l, layer, f, layer.Flag == 1, st);  // keys hand on every field
    const uint8_t nameFlags = memo_[static_cast<size_t>(l)].NameFlags;
    ApplyKey(st, layer.Flag);
    if (st.Kind == 0) continue;
    if (hitMode && st.Kind != 6 && st.Kind != 7 && st.Kind != 8) continue;
    if (!hitMode && (st.Kind == 6 || st.Kind == 8)) continue;
    if (st.Kind == 5) {
      ctx.Cell->Invalidate();
      continue;
    }
    if (st.Kind > 11) continue;

    const TABMPImageData10* entry = nullptr;
    const TARGB8888* image = nullptr;
    if (st.Kind != 1 && st.Kind != 6) {
      entry = ResolveEntry(st.Image1, 0);
      if (!entry) continue;
      image = entry->GetImage();
    }
    if (MessageSurfacePresent && MessageSurface &&
        ((nameFlags & kNameMesSurface) || (entry && NameHas(entry->Name, "*messurface"))))
      image = MessageSurface;

    // Opacity.
    int64_t alpha = st.Alpha;
    const int messageAlpha = MessageAlpha();
    if (nameFlags & kNameMessage) alpha = alpha * messageAlpha / 255;
    if (nameFlags & kNameMesAlpha) alpha = alpha * messageAlpha / 255;
    if (entry && NameHas(entry->Name, "*mesalpha")) alpha = alpha * messageAlpha / 255;
    if (ctx.Opacity != 255) alpha = alpha * ctx.Opacity / 255;
    uint32_t mul = st.MulColour, add = st.AddColour;
    if (ctx.MulColour != 0xFFFFFF) mul = MulColours(mul, ctx.MulColour);
    if (ctx.AddColour != 0) add = AddColours(add, ctx.AddColour);
    const int mode = ctx.BlendSelection >= 0 ? BlendModeOf(ctx.BlendSelection) : st.BlendMode;

    // Source corners.
    auto source = [&](const std::array<float, 4>& r, const TARGB8888* img, float* u, float* v) {
      float sx = r[0], sy = r[1], sw = r[2], sh = r[3];
      if (sx == 0 && sy == 0 && sw == 0 && sh == 0 && img) {
        sw = static_cast<float>(img->GetWidth());
        sh = static_cast<float>(img->GetHeight());
      }
      sx -= static_cast<float>(st.SrcAnchor % 3) * sw / 2;
      sy -= static_cast<float>((st.SrcAnchor / 3) % 3) * sh / 2;
      u[0] = u[3] = sx;
      u[1] = u[2] = sx + sw;
      v[0] = v[1] = sy;
      v[2] = v[3] = sy + sh;
    };
    TARGBQuad quad;
    source(st.Src, image, quad.u, quad.v);
    const float srcW = quad.u[1] - quad.u[0], srcH = quad.v[2] - quad.v[0];

    // Size and scale by kind.
    float w = srcW, h = srcH, sx = 1, sy = 1;
    TAnimationBMP* sub = nullptr;
    switch (st.Kind) {
      case 1:
      case 3:
      case 6:
        w = st.W;
        h = st.H;
        break;
      case 2:
        break;
      case 7:
        sub = entry->SubAnimation.get();
        if (!sub) continue;
        w = static_cast<float>(sub->Data().Width);
        h = static_cast<float>(sub->Data().Height);
        sx = st.W;
        sy = st.H;
        break;
      default:
        sx = st.W;
        sy = st.H;
        break;
    }
    TLayerPlacement local{static_cast<float>(st.Anchor % 3) * w / 2,
                          static_cast<float>((st.Anchor / 3) % 3) * h / 2,
                          sx,
                          sy,
                          st.X,
                          st.Y,
                          st.Factor,
                          TLayerRotation(st.Angle2),
                          TLayerRotation(st.Angle3),
                          TLayerRotation(st.Rotation)};
    const float depth = ctx.Depth + st.Depth;

    if (sub) {
      if (sub->currentMotion_ != st.Image2) sub->SetMotion(st.Image2);
      const TABMPData10& d = sub->Data();
      int64_t time = st.ImageTime;
      if (d.LengthMs > 0) {
        const int64_t a = d.LengthMs, b = d.LoopStartMs;
        const int64_t modulus = a - b < 1 ? a : a - b;
        time = time > b ? (time - b) % modulus + b : time % modulus;
      }
      sub->SetLayerTime(-1, static_cast<float>(time));
      TDrawContext inner = ctx;
      inner.Matrix = MatrixMultiply(local.Matrix(), ctx.Matrix);
      inner.Depth = depth;
      inner.Opacity = static_cast<int>(std::clamp<int64_t>(alpha, 0, 255));
      inner.MulColour = mul;
      inner.AddColour = add;
      sub->DrawLayers(inner);
      continue;
    }

    PlaceCorners(local, w, h, ctx.Matrix, quad.x, quad.y);
    float minX = 1e30f, maxX = -1e30f, minY = 1e30f, maxY = -1e30f;
    for (int c = 0; c < 4; ++c) {
      minX = std::min(minX, quad.x[c]);
      maxX = std::max(maxX, quad.x[c]);
      minY = std::min(minY, quad.y[c]);
      maxY = std::max(maxY, quad.y[c]);
    }

    if (hitMode) {
      TCollusionEntry hit;
      for (int c = 0; c < 4; ++c) {
        hit.X[c] = quad.x[c];
        hit.Y[c] = quad.y[c];
        hit.U[c] = quad.u[c];
        hit.V[c] = quad.v[c];
      }
      hit.Depth = depth;
      hit.Layer = l;
      hit.Frame = st.Frame;
      hit.Image = st.Kind == 8 ? image : nullptr;
      if (st.Kind == 8 && !image) continue;
      ctx.Hits->Push(hit);
      continue;
    }

    TARGB8888CellDraw& cell = *ctx.Cell;
    if (!(maxX >= 0 && minX < static_cast<float>(cell.Width()) && maxY >= 0 &&
          minY < static_cast<float>(cell.Height())))
      continue;
    const int opacity = static_cast<int>(std::clamp<int64_t>(alpha, 0, 255));
    switch (st.Kind) {
      case 1:
        cell.AddImage(quad, nullptr, depth, st.ImageTime, opacity, add, mul, mode);
        break;
      case 2:
      case 3:
      case 4:
        if (image) cell.AddImage(quad, image, depth, st.ImageTime, opacity, add, mul, mode);
        break;
      case 9:
      case 10:
      case 11: {
        if (!image) break;
        const TABMPImageData10* entry2 = ResolveEntry(st.Image2, 0);
        const TARGB8888* image2 = entry2 ? entry2->GetImage() : nullptr;
        source(st.Src2, image2, quad.u2, quad.v2);
        if (st.Kind == 9)
          cell.AddCrossfade(quad, image, depth, image2, st.ImageTime, opacity, st.Alpha2, add, mul, mode);
        else if (st.Kind == 10)
          cell.AddRuleMaskedImage(quad, image, depth, image2, st.ImageTime, opacity, st.Alpha2, st.Rule2, add, mul,
                                  mode);
        else
          cell.AddMaskedImage(quad, image, depth, image2, st.ImageTime, opacity, st.Alpha2, add, mul, mode);
        break;
      }
      default:
        break;
    }
  }
  drawing_ = false;
}

}  // namespace vnrun
