// The layer states of an animation and the layer pass that queues them into
// the cell-draw compositor or records their hit areas.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <numbers>
#include <type_traits>

#include "foundation/easing.h"
#include "foundation/math_tables.h"
#include "foundation/random_table.h"
#include "foundation/sjis.h"
#include "graphics/animation_bmp.h"
#include "graphics/animation_corners.h"
#include "graphics/animation_curve.h"
#include "graphics/animation_key.h"
#include "graphics/animation_plan_eval.h"
#include "graphics/animation_plan_store.h"
#include "graphics/argb8888.h"
#include "graphics/cell_draw.h"
#include "graphics/corner_rounding_avx2.h"
#include "graphics/cpu_dispatch.h"

namespace vnrun {

namespace {

using abmp::BlendModeOf;

uint32_t MulColours(uint32_t a, uint32_t b) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) out |= (((a >> shift) & 255) * ((b >> shift) & 255) / 255) << shift;
  return out;
}

uint32_t AddColours(uint32_t a, uint32_t b) { return ARGBAddSat(a & 0xFFFFFF, b & 0xFFFFFF); }

[[gnu::noinline]] bool LowerNameHas(const std::string& name, const char* word) {
  return LowerCaseMBCS(name).find(word) != std::string::npos;
}

// Asked of every drawn layer's entry; only names that start with '*' ask
// for anything, so that test stays inline.
inline bool NameHas(const std::string& name, const char* word) {
  return !name.empty() && name[0] == '*' && LowerNameHas(name, word);
}

}  // namespace

TMatrix TAnimationBMP::DrawMatrix(float x, float y, float scaleX, float scaleY, float angle) {
  // Most animations are drawn unscaled and unturned: the product of the unit
  // scale and the translation is then the translation itself, with its
  // offsets added to the product's starting zero (a -0 offset comes out
  // +0), as long as the offsets are finite (a zero times an infinity would
  // be no number).
  if (scaleX == 1 && scaleY == 1 && !(angle != 0 && std::isfinite(angle)) && std::isfinite(x) && std::isfinite(y))
    return MatrixTranslate(0.0f + x, 0.0f + y, 0);
  TMatrix m = MatrixScale(scaleX, scaleY, 1);
  if (angle != 0 && std::isfinite(angle)) m = MatrixMultiply(m, MatrixRotateZ(angle));
  return MatrixMultiply(m, MatrixTranslate(x, y, 0));
}

// ------------------------------------------------------------------ keys

namespace {

// What a key layer in state st hands down to the layers below it.
TKeyEntry KeyEntryOf(const TABMPDrawState& st) {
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
  return e;
}

}  // namespace

void TAnimationBMP::ApplyKey(const TKeyEntry* key, TABMPDrawState& st, int layerFlag) {
  // Only the two-image kinds read the second source rectangle.
  if (key) ApplyKeyEntry(*key, st, st.Kind >= 9);
  if (layerFlag == 1) {
    keyStack_.Push(KeyEntryOf(st));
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

// A state copied in 32-byte pieces and the 8 bytes left: one move each in the
// AVX2 build of the layer pass, two halves in the plain one.
void CopyState(const TABMPDrawState& from, TABMPDrawState& to) {
  using TPiece [[gnu::vector_size(32), gnu::aligned(1), gnu::may_alias]] = unsigned char;
  static_assert(sizeof(TABMPDrawState) == 4 * 32 + 8 && std::is_trivially_copyable_v<TABMPDrawState>);
  const auto* in = reinterpret_cast<const unsigned char*>(&from);
  auto* out = reinterpret_cast<unsigned char*>(&to);
  for (int i = 0; i < 4; ++i) *reinterpret_cast<TPiece*>(out + 32 * i) = *reinterpret_cast<const TPiece*>(in + 32 * i);
  std::memcpy(out + 128, in + 128, 8);
}

// The least float at or above v, for v within the range of floats.
float FloatAtOrAbove(double v) {
  const float f = static_cast<float>(v);
  return static_cast<double>(f) < v ? std::nextafter(f, std::numeric_limits<float>::infinity()) : f;
}

uint32_t ClockBits(float clock) {
  uint32_t bits;
  std::memcpy(&bits, &clock, sizeof bits);
  return bits;
}

}  // namespace

void TAnimationBMP::ForgetLayers() {
  memo_.clear();
  memoStates_.clear();
  plans_.clear();
  queued_.clear();
  memoMotion_ = nullptr;
  hitPassMotion_ = nullptr;
}

void TAnimationBMP::FitMemo(const TABMPMotion10& motion, int n) {
  const auto count = static_cast<size_t>(n);
  if (!data_->PlanStore) data_->PlanStore = std::make_shared<abmp::TPlanStore>();
  // The memo's shared plans live in the data's store: another store (the
  // data's layers were made anew) binds every layer again.
  if (memoMotion_ != &motion || memo_.size() != count || planStore_ != data_->PlanStore.get()) {
    planStore_ = data_->PlanStore.get();
    memo_.assign(count, TLayerMemo{});
    memoStates_.clear();
    plans_.assign(count, abmp::TLayerPlan{});
    queued_.assign(count, TQueuedLayer{});
    memoMotion_ = &motion;
  }
}

void TAnimationBMP::BindMemo(const TABMPMotion10& motion, int n) {
  FitMemo(motion, n);
  for (int l = 0; l < n; ++l) BindIfMoved(l, *motion.Layers[static_cast<size_t>(l)]);
}

void TAnimationBMP::BindLayer(int index, const TABMPLayer10& layer) {
  const auto l = static_cast<size_t>(index);
  TLayerMemo& m = memo_[l];
  m = TLayerMemo{};
  m.Key = {&layer, layer.Frames.data(), std::to_address(layer.Frames.end())};
  m.NameFlags = NameFlagsOf(layer.Name);
  m.HasFrames = !layer.Frames.empty();
  m.EndTime = layer.Frames.empty() ? 0.0f : static_cast<float>(layer.Frames.back().Time);
  m.Shared = planStore_->Layer(currentMotion_, index, layer);
  m.Ascending = std::is_sorted(layer.Frames.begin(), layer.Frames.end(),
                               [](const TABMPKeyFrame& a, const TABMPKeyFrame& b) { return a.Time < b.Time; });
  plans_[l].Frame = -2;  // planned afresh
}

// FrameOf found the clock outside the frame's span.
int TAnimationBMP::FindFrameOf(int layer, const TABMPLayer10& data) {
  TLayerMemo& m = memo_[static_cast<size_t>(layer)];
  const float t = clocks_[layer];
  const uint32_t bits = ClockBits(t);
  if (m.HasFrame && m.ClockBits == bits) return m.Frame;
  // The lookup rounds the clock to whole ms, half away from zero: from 0 up
  // to 2e9, where it saturates, a clock t finds the frame at time T and not
  // the next one at U for T - 0.5 <= t < U - 0.5 (exact in doubles). Only
  // frames in order keep such a span: the search finds the last frame at
  // or before the clock, which is the one before the first frame after it.
  const TABMPKeyFrame* const frames = data.Frames.data();
  const size_t count = data.Frames.size();
  auto spanLo = [frames](int f) {
    return FloatAtOrAbove(f >= 0 ? std::max(frames[static_cast<size_t>(f)].Time - 0.5, 0.0) : 0.0);
  };
  auto spanHi = [frames, count](int f) {
    const auto after = static_cast<size_t>(f + 1);
    return FloatAtOrAbove(after < count ? std::min(frames[after].Time - 0.5, 2e9) : 2e9);
  };
  // A clock mostly moves on into the next frame, or jumps to the frame its
  // frame's command 1 names: when that frame's span holds it, the span is
  // the lookup's answer, without the search.
  float lo = 1, hi = 0;
  auto holds = [&](int g) {
    if (g < 0 || static_cast<size_t>(g) >= count) return false;
    lo = spanLo(g);
    hi = spanHi(g);
    return t >= lo && t < hi;
  };
  int f = -1;
  bool found = false;
  if (m.Ascending && m.HasFrame) {
    f = m.Frame + 1;
    found = holds(f);
    if (!found && m.Command == 1 && m.Frame >= 0 && static_cast<size_t>(m.Frame) < count) {
      f = frames[static_cast<size_t>(m.Frame)].Args[0];
      found = holds(f);
    }
  }
  if (!found) {
    f = FrameIn(data.Frames, t);
    lo = 1;
    hi = 0;
    if (m.Ascending) {
      lo = spanLo(f);
      hi = spanHi(f);
    }
  }
  m.HasFrame = true;
  m.ClockBits = bits;
  m.Frame = f;
  m.SpanLo = lo;
  m.SpanHi = hi;
  const TABMPKeyFrame* frame = f >= 0 ? &frames[static_cast<size_t>(f)] : nullptr;
  m.FrameTime = frame ? frame->Time : 0;
  m.Kind = frame ? frame->Kind : 0;
  m.Command = frame ? frame->Command : 0;
  m.LoopsToItself = frame && frame->Args[0] == f;
  m.Jitter = frame && DrawsJitter(*frame);
  m.Moving = m.HasFrames && m.Command == 0 && m.SpanHi <= m.EndTime;
  return f;
}

// Inline in the layer pass, its one caller: a moving layer's state is
// mostly its plan's evaluation, and the calls in between cost as much as
// the bookkeeping here.
[[gnu::always_inline]] inline void TAnimationBMP::StateOf(int layer, const TABMPLayer10& data, int f, bool full,
                                                          abmp::TPlanEvaluator evaluate, TABMPDrawState& out) {
  TLayerMemo& m = memo_[static_cast<size_t>(layer)];
  const uint32_t bits = ClockBits(clocks_[layer]);
  if (m.HasState && m.StateBits == bits && m.StateFrame == f && (m.FullState || !full)) {
    out = memoStates_[static_cast<size_t>(layer)];
    return;
  }
  // The plan the animations of this data share, else one of the layer's own.
  const abmp::TLayerPlan* plan = m.Shared ? abmp::TPlanStore::Find(*m.Shared, data, f, full) : nullptr;
  if (!plan) {
    abmp::TLayerPlan& own = plans_[static_cast<size_t>(layer)];
    if (own.Frame != f || own.Full != full)
      PlanFrame(data.Frames.data(), static_cast<int>(data.Frames.size()), f, full, own);
    plan = &own;
  }
  if (plan->Wide) {
    LayerStateAt(layer, f, clocks_[layer], full, out);
  } else {
    CopyState(plan->Base, out);
#if defined(__SSE2__)
    if (!evaluate)
      abmp::plan_eval::EvaluateSse2(*plan, clocks_[layer], curves_, out);
    else
#endif
      evaluate(*plan, clocks_[layer], curves_, out);
  }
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

namespace {

template <class T>
bool SameBits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

bool TAnimationBMP::SamePass(const TPassInputs& a, const TPassInputs& b) {
  return a.Cell == b.Cell && a.CellWidth == b.CellWidth && a.CellHeight == b.CellHeight &&
         SameBits(a.Matrix, b.Matrix) && SameBits(a.Depth, b.Depth) && a.BlendSelection == b.BlendSelection &&
         a.MulColour == b.MulColour && a.AddColour == b.AddColour && a.Opacity == b.Opacity &&
         a.MessageAlpha == b.MessageAlpha && a.SurfacePresent == b.SurfacePresent && a.Surface == b.Surface;
}

// Also built for AVX2, whose three-operand forms spare the copies between
// registers that the layers' mixed work needs in the two-operand ones.
VNRUN_ALSO_FOR_AVX2 void TAnimationBMP::DrawLayers(TDrawContext& ctx) {
  const TABMPMotion10* motion = Motion();
  // A sub-animation met again inside itself, or nested too deep, stops here.
  if (!motion || drawing_ || nesting_ > kMaxNesting) return;
  drawing_ = true;
  keyStack_.Reset();
  const bool hitMode = ctx.Cell == nullptr;
  const int n = static_cast<int>(std::min(motion->Layers.size(), static_cast<size_t>(kMaxLayers)));
  FitMemo(*motion, n);
  const int messageAlpha = MessageAlpha();
  // Layers whose commands the last pass kept may queue them again when this
  // pass was handed the same.
  bool samePass = false;
  if (!hitMode) {
    TPassInputs pass;
    pass.Cell = ctx.Cell;
    pass.CellWidth = ctx.Cell->Width();
    pass.CellHeight = ctx.Cell->Height();
    pass.Matrix = ctx.Matrix;
    pass.Depth = ctx.Depth;
    pass.BlendSelection = ctx.BlendSelection;
    pass.MulColour = ctx.MulColour;
    pass.AddColour = ctx.AddColour;
    pass.Opacity = ctx.Opacity;
    pass.MessageAlpha = messageAlpha;
    pass.SurfacePresent = MessageSurfacePresent;
    pass.Surface = MessageSurface;
    samePass = SamePass(pass, lastPass_);
    lastPass_ = pass;
  }
  // What the pass was handed, read once: the layer calls in between could
  // be taken to change it.
  const int passOpacity = ctx.Opacity, passBlend = ctx.BlendSelection;
  const uint32_t passMul = ctx.MulColour, passAdd = ctx.AddColour;
  const float passDepth = ctx.Depth;
  // The kinds the pass places: 1 to 4, 7 and 9 to 11 in a draw, 6 to 8 in
  // a hit-area pass (a draw's kind 5 marks the whole screen changed).
  const uint32_t passKinds = hitMode ? 0b1'1100'0000u : 0b1110'1001'1110u;
  // A pass that leaves every layer's opacity, colours and blend mode alone.
  const bool plainPass = passOpacity == 255 && passMul == 0xFFFFFF && passAdd == 0 && passBlend < 0;
  const TCornerMatrix passMatrix(ctx.Matrix);
  // None: the SSE2 evaluation, taken inline.
  const abmp::TPlanEvaluator evaluate = abmp::PlansEvaluateInSse2() ? nullptr : abmp::PlanEvaluator();
  const float cellWidth = hitMode ? 0.0f : static_cast<float>(ctx.Cell->Width());
  const float cellHeight = hitMode ? 0.0f : static_cast<float>(ctx.Cell->Height());
  const TScreenTest screen(cellWidth, cellHeight);
  // The image a layer draws: its bank entry's, or the message surface.
  const TARGB8888* surface = MessageSurfacePresent ? MessageSurface : nullptr;
  auto imageOf = [surface](const TABMPImageData10* entry, uint8_t nameFlags) -> const TARGB8888* {
    const TARGB8888* image = entry ? entry->GetImage() : nullptr;
    if (surface && ((nameFlags & kNameMesSurface) || (entry && NameHas(entry->Name, "*messurface")))) image = surface;
    return image;
  };
  auto sameImage = [](const TARGB8888* image, const TARGB8888* was, int w, int h) {
    return image == was && (!image || (image->GetWidth() == w && image->GetHeight() == h));
  };
  // The bank entry of an index as ResolveEntry finds it; only names that
  // start with '*' can link elsewhere, so the plain case stays inline.
  // Nothing a pass calls changes the bank, so its entries are read once.
  const std::unique_ptr<TABMPImageData10>* entries = imageBank_.Entries.data();
  const size_t entryCount = imageBank_.Entries.size();
  auto entryOf = [this, entries, entryCount](int index) -> const TABMPImageData10* {
    if (static_cast<size_t>(index) >= entryCount) return nullptr;
    const TABMPImageData10* e = entries[static_cast<size_t>(index)].get();
    if (e && !e->Name.empty() && e->Name[0] == '*') return ResolveEntry(index, 0);
    return e;
  };
  // Nothing a pass calls changes the motion's layers either.
  const std::unique_ptr<TABMPLayer10>* const layers = motion->Layers.data();
  for (int l = 0; l < n; ++l) {
    const TABMPLayer10& layer = *layers[l];
    BindIfMoved(l, layer);
    // Layers this walk does not show need no state, unless they are keys.
    const int f = FrameOf(l, layer);
    TLayerMemo& memo = memo_[static_cast<size_t>(l)];
    const int kind = memo.Kind;
    const bool shown = hitMode ? kind == 6 || kind == 7 || kind == 8 : kind != 0 && kind != 6 && kind != 8;
    if (!shown && layer.Flag != 1) {
      if (layer.Flag == 2) keyStack_.Pop();
      continue;
    }
    const uint8_t nameFlags = memo.NameFlags;
    const TKeyEntry* key = keyStack_.Top();
    // A layer whose state, key and images are those of its kept command
    // queues that command again (and a key layer hands down what it did).
    bool recording = false;
    if (!hitMode) {
      recording = true;
      if (samePass && memo.Kept && memo.KeptFrame == f && memo.KeptBits == ClockBits(clocks_[l])) {
        const TQueuedLayer& q = queued_[static_cast<size_t>(l)];
        if (q.HasKey == (key != nullptr) && (!key || SameBits(q.Key, *key))) {
          const TABMPImageData10* entry = q.Kind != 1 ? entryOf(q.Image1) : nullptr;
          const TARGB8888* image = imageOf(entry, nameFlags);
          bool same = entry == q.Entry && sameImage(image, q.Image, q.Width, q.Height) &&
                      (q.Kind == 1 || entry != nullptr) && (!entry || !NameHas(entry->Name, "*mesalpha"));
          if (same && q.Kind >= 9 && image) {
            const TABMPImageData10* entry2 = entryOf(q.Image2);
            same = sameImage(entry2 ? entry2->GetImage() : nullptr, q.Image2Used, q.Width2, q.Height2);
          }
          if (same) {
            if (q.Queued) ctx.Cell->Requeue(q.Command);
            if (layer.Flag == 1)
              keyStack_.Push(q.Pushed);
            else if (layer.Flag == 2)
              keyStack_.Pop();
            continue;
          }
        }
      }
      memo.Kept = false;
    }
    TABMPDrawState& st = passState_;
    StateOf(l, layer, f, layer.Flag == 1, evaluate, st);  // keys hand on every field
    ApplyKey(key, st, layer.Flag);
    if (static_cast<unsigned>(st.Kind) > 11 || !((passKinds >> st.Kind) & 1)) {
      if (!hitMode && st.Kind == 5) ctx.Cell->Invalidate();
      continue;
    }

    const TABMPImageData10* entry = nullptr;
    const TARGB8888* image = nullptr;
    if (st.Kind != 1 && st.Kind != 6) {
      entry = entryOf(st.Image1);
      if (!entry) continue;
    }
    image = imageOf(entry, nameFlags);
    // Only layers of a frame that draws no jitter are kept, and not the
    // sub-animations, which keep their own layers.
    if (recording && (st.Kind == 7 || memo.Jitter)) recording = false;
    const bool entryMesAlpha = entry && NameHas(entry->Name, "*mesalpha");
    if (entryMesAlpha) recording = false;

    // Opacity, colours and blend mode: mostly the layer's own.
    int64_t alpha = st.Alpha;
    uint32_t mul = st.MulColour, add = st.AddColour;
    int mode = st.BlendMode;
    if (!plainPass || nameFlags != 0 || entryMesAlpha) [[unlikely]] {
      if (nameFlags & kNameMessage) alpha = alpha * messageAlpha / 255;
      if (nameFlags & kNameMesAlpha) alpha = alpha * messageAlpha / 255;
      if (entryMesAlpha) alpha = alpha * messageAlpha / 255;
      if (passOpacity != 255) alpha = alpha * passOpacity / 255;
      if (passMul != 0xFFFFFF) mul = MulColours(mul, passMul);
      if (passAdd != 0) add = AddColours(add, passAdd);
      if (passBlend >= 0) mode = BlendModeOf(passBlend);
    }

    // Source corners.
    auto source = [&st](const std::array<float, 4>& r, const TARGB8888* img, float* u, float* v) {
      auto sizeOf = [img] {
        return TImageSizeF{static_cast<float>(img->GetWidth()), static_cast<float>(img->GetHeight())};
      };
      return SourceCornersBy(r.data(), img != nullptr, sizeOf, st.SrcAnchor, u, v);
    };
    // The destination and first source rows are written below; a plain
    // image's command carries the second source rows as zeros (the queue
    // writes them), and the kinds with a second image write them before they
    // queue.
    TARGBQuad& quad = passQuad_;
    const TImageSizeF spans = source(st.Src, image, quad.u, quad.v);
    const float srcW = spans.w, srcH = spans.h;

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
    const TAnchorThirds anchor = AnchorThirds(st.Anchor);
    const float ax = anchor.x * w / 2, ay = anchor.y * h / 2;
    const bool turns = AnyTurn(st.Angle2, st.Angle3, st.Rotation);
    auto placement = [&] {
      TLayerPlacement p = TLayerPlacement::Unturned(ax, ay, sx, sy, st.X, st.Y, st.Factor);
      if (turns) {
        p.r2 = TLayerRotation(st.Angle2);
        p.r3 = TLayerRotation(st.Angle3);
        p.rz = TLayerRotation(st.Rotation);
      }
      return p;
    };
    const float depth = passDepth + st.Depth;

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
      inner.Matrix = MatrixMultiply(placement().Matrix(), ctx.Matrix);
      inner.Depth = depth;
      inner.Opacity = static_cast<int>(std::clamp<int64_t>(alpha, 0, 255));
      inner.MulColour = mul;
      inner.AddColour = add;
      sub->DrawLayers(inner);
      continue;
    }

    if (turns)
      PlaceCorners(placement(), w, h, passMatrix, quad.x, quad.y);
    else
      PlaceUnturnedCorners(ax, ay, sx, sy, st.X, st.Y, st.Factor, w, h, passMatrix, quad.x, quad.y);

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

    // Asked at once, while the corners are still in registers.
    const bool meets = CornersMeet(quad.x, quad.y, screen);
    TARGB8888CellDraw& cell = *ctx.Cell;
    const TARGB8888* image2 = nullptr;
    if (st.Kind >= 9 && image) {
      const TABMPImageData10* entry2 = entryOf(st.Image2);
      image2 = entry2 ? entry2->GetImage() : nullptr;
    }
    const int queuedBefore = recording ? cell.CommandCount() : 0;
    if (meets) {
      // Mostly in range already: one unsigned test.
      const int opacity = static_cast<uint64_t>(alpha) <= 255 ? static_cast<int>(alpha) : alpha < 0 ? 0 : 255;
      switch (st.Kind) {
        case 1:  // a colour fill
        case 2:
        case 3:
        case 4: {
          if (st.Kind != 1 && !image) break;
          const TARGB8888* drawn = st.Kind == 1 ? nullptr : image;
          TARGBQuad* rows = cell.PutOneImageRows(drawn, depth, st.ImageTime, opacity, add, mul, mode);
          if (!rows) {
            cell.AddOneImage(quad, drawn, depth, st.ImageTime, opacity, add, mul, mode);
            break;
          }
          // Rounded from the pass's rows into the queue, inline in the AVX2
          // build of the pass.
#if defined(VNRUN_HAS_ROUNDING_AVX2)
          if (Avx2KnownActive())
            corner_avx2::RoundFourRows(quad.x, rows->x);
          else
#endif
            RoundFourRowsHalfUpAny(quad.x, rows->x);
          break;
        }
        case 9:
        case 10:
        case 11: {
          if (!image) break;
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
    // A layer is kept once its clock stood still for a pass: a moving one
    // would pay for keeping its command at every pass and never use it.
    const uint32_t clockBits = ClockBits(clocks_[l]);
    if (recording && (memo.KeptFrame != f || memo.KeptBits != clockBits)) {
      memo.KeptFrame = f;
      memo.KeptBits = clockBits;
      recording = false;
    }
    if (recording) {
      TQueuedLayer& q = queued_[static_cast<size_t>(l)];
      memo.Kept = true;
      q.Queued = cell.CommandCount() > queuedBefore;
      q.HasKey = key != nullptr;
      if (key) q.Key = *key;
      if (layer.Flag == 1) q.Pushed = KeyEntryOf(st);
      q.Kind = st.Kind;
      q.Image1 = st.Image1;
      q.Image2 = st.Image2;
      q.Entry = entry;
      q.Image = image;
      q.Width = image ? image->GetWidth() : 0;
      q.Height = image ? image->GetHeight() : 0;
      q.Image2Used = image2;
      q.Width2 = image2 ? image2->GetWidth() : 0;
      q.Height2 = image2 ? image2->GetHeight() : 0;
      if (q.Queued) q.Command = cell.QueuedCommands().back();
    }
  }
  drawing_ = false;
}

}  // namespace vnrun
