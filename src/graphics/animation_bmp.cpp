#include "graphics/animation_bmp.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <ctime>

#include "foundation/math_tables.h"
#include "foundation/random_table.h"
#include "foundation/sjis.h"
#include "foundation/stream.h"
#include "graphics/animation_sound.h"
#include "graphics/argb8888.h"

namespace vnrun {

namespace {

std::atomic<int> GMessageAlpha{255};

// Milliseconds since local midnight: the clock of a layer that shows the
// time of day.
float TimeOfDayMs() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return static_cast<float>((local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 1000);
}

float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

std::shared_ptr<TABMPData10> CloneData(const TABMPData10& source) {
  auto copy = std::make_shared<TABMPData10>();
  copy->Name = source.Name;
  copy->Flag = source.Flag;
  copy->Version = source.Version;
  copy->Width = source.Width;
  copy->Height = source.Height;
  copy->LengthMs = source.LengthMs;
  copy->LoopStartMs = source.LoopStartMs;
  copy->SecondName = source.SecondName;
  for (const auto& m : source.Motions) {
    TABMPMotion10& motion = copy->AddMotion();
    motion.Name = m->Name;
    motion.Layers.clear();
    for (const auto& l : m->Layers) {
      TABMPLayer10& layer = motion.AddLayer();
      layer.Name = l->Name;
      layer.Version = l->Version;
      layer.Flag = l->Flag;
      layer.Frames = l->Frames;
    }
  }
  return copy;
}

}  // namespace

// ------------------------------------------------------------------ stacks

void TCollusionStack::Clear() {
  count_ = 0;
  needsSort_ = false;
}

void TCollusionStack::Push(const TCollusionEntry& entry) {
  if (count_ >= kCapacity) return;
  entries_[count_++] = entry;
  needsSort_ = true;
}

bool TCollusionStack::HitTest(float x, float y) {
  if (needsSort_) {
    std::stable_sort(entries_.begin(), entries_.begin() + count_,
                     [](const TCollusionEntry& a, const TCollusionEntry& b) { return a.Depth > b.Depth; });
    needsSort_ = false;
  }
  for (int i = 0; i < count_; ++i) {
    const TCollusionEntry& e = entries_[i];
    if (!QuadHitTest(e.X, e.Y, x, y)) continue;
    if (!e.Image) return true;
    // The quads are parallelograms: the point is a + s (c1 - c0) + t (c3 - c0).
    const double ax = e.X[1] - e.X[0], ay = e.Y[1] - e.Y[0];
    const double bx = e.X[3] - e.X[0], by = e.Y[3] - e.Y[0];
    const double det = ax * by - ay * bx;
    if (det == 0) continue;
    const double px = x - e.X[0], py = y - e.Y[0];
    const double s = (px * by - py * bx) / det, t = (ax * py - ay * px) / det;
    const double u = e.U[0] + s * (e.U[1] - e.U[0]) + t * (e.U[3] - e.U[0]);
    const double v = e.V[0] + s * (e.V[1] - e.V[0]) + t * (e.V[3] - e.V[0]);
    if (u < 0 || v < 0 || u >= e.Image->GetWidth() || v >= e.Image->GetHeight()) continue;
    // The pixel whose square holds the point.
    const auto pixel = e.Image->GetPixel(static_cast<float>(std::floor(u)), static_cast<float>(std::floor(v)));
    if ((pixel >> 24) >= 128) return true;
  }
  return false;
}

// ------------------------------------------------------------------ life cycle

TAnimationBMP::TAnimationBMP(uint8_t flag, TAnimationSoundPort* soundLayer) : SoundLayer(soundLayer) {
  Flag = flag;
  imageBank_.Name = "Image";
  imageBank_.Owner = this;
  imageBank_.Animation = this;
  soundBank_.Name = "Sound";
  soundBank_.Owner = this;
  Clear();
}

TAnimationBMP::~TAnimationBMP() {
  imageBank_.Clear();
  soundBank_.Clear();
  ReleaseData();
}

void TAnimationBMP::Clear() {
  Version = 11;
  Name = "none";
  ReleaseData();
  data_ = std::make_shared<TABMPData10>();
  data_->Name = GetFullName() + "_Data";
  data_->Flag = Flag;
  imageBank_.Flag = soundBank_.Flag = Flag;
  imageBank_.Clear();
  soundBank_.Clear();
  Volume = 255;
  SoundGroup = 2;
  lastSyncedMotion_ = 0;
  frameIndex_.fill(-1);
  clocks_.fill(0);
  waits_.fill(0);
  currentMotion_ = 0;
  Speed = 1.0f;
  LipSyncGain = 1.0f;
  hitStack_.Clear();
  keyStack_.Reset();
}

void TAnimationBMP::SetMessageAlpha(int alpha) { GMessageAlpha = std::clamp(alpha, 0, 255); }
int TAnimationBMP::MessageAlpha() { return GMessageAlpha; }

// ------------------------------------------------------------------ motions

int TAnimationBMP::MotionCount() const { return data_ ? static_cast<int>(data_->Motions.size()) : 0; }

void TAnimationBMP::SetMotion(int index) {
  if (index < 0 || index >= MotionCount()) return;
  currentMotion_ = index;
  lastSyncedMotion_ = -1;
  ForgetLayers();
  clocks_.fill(0);
  waits_.fill(0);
  const auto& layers = data_->Motions[index]->Layers;
  for (size_t l = 0; l < layers.size() && l < static_cast<size_t>(kMaxLayers); ++l)
    for (const TABMPKeyFrame& f : layers[l]->Frames)
      if (f.Command == 2) {
        clocks_[l] = TimeOfDayMs();
        break;
      }
}

int TAnimationBMP::FindMotion(std::string_view name) const {
  // The wait icons look their motion up every frame: no copies made.
  for (int i = 0; i < MotionCount(); ++i)
    if (SameTextMBCS(data_->Motions[i]->Name, name)) return i;
  return -1;
}

std::string TAnimationBMP::GetMotionName(int index) const {
  return index >= 0 && index < MotionCount() ? data_->Motions[index]->Name : std::string();
}

void TAnimationBMP::SetLayerTime(int layer, float ms) {
  ms = Finite(ms);
  if (ValidLayer(layer)) {
    clocks_[layer] = ms;
    waits_[layer] = 0;
  } else {
    clocks_.fill(ms);
    waits_.fill(0);
  }
}

void TAnimationBMP::SetLayerWait(int layer, float ms) {
  ms = Finite(ms);
  if (ValidLayer(layer))
    waits_[layer] = ms;
  else
    waits_.fill(ms);
}

void TAnimationBMP::SetLayerClocks(const int32_t* clocks, const int32_t* waits) {
  // Whole milliseconds are always finite.
  for (int l = 0; l < kMaxLayers; ++l) {
    clocks_[l] = static_cast<float>(clocks[l]);
    waits_[l] = static_cast<float>(waits[l]);
  }
}

int TAnimationBMP::FrameAt(int layer, float t) const {
  const TABMPMotion10* motion = Motion();
  if (!motion || !ValidLayer(layer) || layer >= static_cast<int>(motion->Layers.size())) return -1;
  return FrameIn(motion->Layers[layer]->Frames, t);
}

int FrameIn(const std::vector<TABMPKeyFrame>& frames, float t) {
  // Whole milliseconds, half away from zero, saturated.
  const double clamped = std::isfinite(t) ? std::clamp(static_cast<double>(t), -2e9, 2e9) : 0.0;
  const auto ms = static_cast<int32_t>(clamped >= 0 ? clamped + 0.5 : clamped - 0.5);
  // Frames are in ascending time: the last one at or before ms.
  auto it = std::upper_bound(frames.begin(), frames.end(), ms,
                             [](int32_t value, const TABMPKeyFrame& f) { return value < f.Time; });
  return static_cast<int>(it - frames.begin()) - 1;
}

void TAnimationBMP::SyncFrames() {
  lastSyncedMotion_ = currentMotion_;
  const TABMPMotion10* motion = Motion();
  // Layers the motion does not have stand before their first frame.
  const int layers = motion ? static_cast<int>(std::min<size_t>(motion->Layers.size(), kMaxLayers)) : 0;
  for (int l = 0; l < layers; ++l) frameIndex_[l] = FrameIn(motion->Layers[l]->Frames, clocks_[l]);
  for (int l = layers; l < kMaxLayers; ++l) frameIndex_[l] = -1;
}

bool TAnimationBMP::AllLayersEnded() const {
  const TABMPMotion10* motion = Motion();
  if (!motion) return true;
  const size_t n = std::min(motion->Layers.size(), static_cast<size_t>(kMaxLayers));
  for (size_t l = 0; l < n; ++l) {
    const auto& frames = motion->Layers[l]->Frames;
    if (!frames.empty() && clocks_[l] < static_cast<float>(frames.back().Time)) return false;
  }
  return true;
}

// ------------------------------------------------------------------ advancing

void TAnimationBMP::AdvanceEx(float elapsedMs, bool reset, const TAnimationTransform& transform) {
  elapsedMs = Finite(elapsedMs);
  if (reset) {
    clocks_.fill(elapsedMs);
    Step(0);
  } else {
    double remaining = static_cast<double>(elapsedMs) * Finite(Speed);
    // Bounded: a huge speed or elapsed time cannot hold up a frame, and
    // layers that have all ended have nothing left to do.
    for (int steps = 0; remaining > 0 && steps < kMaxStepsPerAdvance; ++steps) {
      const bool ended = Step(static_cast<float>(std::min(remaining, static_cast<double>(kStepMs))));
      remaining -= kStepMs;
      if (ended) break;
    }
  }
  hitStack_.Clear();
  // What HitPassNeeded kept for the current motion is read here, without
  // the call.
  const TABMPMotion10* motion = Motion();
  if (!motion || (hitPassMotion_ == motion ? !hitPassNeeded_ : !HitPassNeeded())) return;
  TDrawContext context;
  context.Hits = &hitStack_;
  context.Matrix = DrawMatrix(transform.X, transform.Y, transform.ScaleX, transform.ScaleY, transform.Angle);
  context.Depth = transform.Depth;
  DrawLayers(context);
}

void TAnimationBMP::Advance(float elapsedMs, bool reset, float x, float y, float depth) {
  TAnimationTransform t;
  t.X = x;
  t.Y = y;
  t.Depth = depth;
  AdvanceEx(elapsedMs, reset, t);
}

namespace {

// Commands that set other layers' clocks (5 through the new motion, 7, 12
// and 13): the rest act on their own layer's clock and wait alone.
constexpr bool ReachesOtherLayers(uint8_t command) { return command < 14 && ((0x30A0u >> command) & 1u) != 0; }

// A clock that has not reached its last frame moves by dt, once its wait
// has run out.
inline void MoveClockBy(float& clock, float& wait, float dt) {
  if (wait - dt <= 0) {
    clock += dt - wait;
    wait = 0;
  } else {
    wait -= dt;
  }
}

}  // namespace

// A clock below its last frame moves, once its wait has run out.
inline void TAnimationBMP::MoveClock(int l, float dt) {
  const TLayerMemo& m = memo_[static_cast<size_t>(l)];
  if (!m.HasFrames || clocks_[l] >= m.EndTime) return;
  MoveClockBy(clocks_[l], waits_[l], dt);
}

// Most layers only move their clocks (or stand at their last frame), bound,
// in their frame's span before and after, on a frame without a command or
// one that loops to itself: such a layer ends its step here, as
// BindIfMoved, FrameOf and the hold at the last frame would leave it. The
// first layer from l on that needs the whole way is returned. A clock that
// moves on into a frame without a command ends its step here too. Out of
// line, the walk keeps what it reads in registers.
int TAnimationBMP::QuickWalk(const std::unique_ptr<TABMPLayer10>* layers, int l, int n, float dt, bool& open,
                             bool& moved) {
  // A step backwards, or by -0, which no advance takes, goes the whole way:
  // below, a clock without a wait moves by dt - wait = dt.
  if (!(dt >= 0) || std::signbit(dt)) return l;
  const TLayerMemo* m = memo_.data() + l;
  float* const clocks = clocks_.data();
  float* const waits = waits_.data();
  int32_t* const frames = frameIndex_.data();
  const auto count = static_cast<size_t>(n);
  bool anyOpen = false;
  size_t i = static_cast<size_t>(l);
  for (; i < count; ++i, ++m) {
    if (!m->Binds(*layers[i])) break;
    float clock = clocks[i];
    float wait = waits[i];
    if (m->Moving) {
      // Whether or not the clock had reached the last frame, it is below
      // it now exactly when it is in the span; otherwise the whole way
      // starts again from the clock as it was. A wait of +0 or -0 is told
      // by its bits, without a float compare.
      if ((std::bit_cast<uint32_t>(wait) << 1) == 0) {
        clock += dt;
        wait = 0;
      } else {
        MoveClockBy(clock, wait, dt);
      }
      if (!m->Spans(clock)) [[unlikely]] {
        // Out of its frame: when the clock had not reached the last frame
        // the move stands, and the frame it moved into is looked up here.
        if (!(clocks[i] < m->EndTime)) break;
        clocks[i] = clock;
        waits[i] = wait;
        const int f = FindFrameOf(static_cast<int>(i), *layers[i]);
        if (f >= 0 && m->Command != 0) {
          if (m->Command != 1 || !m->LoopsToItself) {
            moved = true;
            break;
          }
          clock = static_cast<float>(m->FrameTime);
        }
        clock = std::min(clock, m->EndTime);
        anyOpen |= clock < m->EndTime;
        clocks[i] = clock;
        frames[i] = f;
        continue;
      }
      anyOpen = true;
    } else {
      if (!m->HasFrames) break;
      if (!(clock >= m->EndTime)) MoveClockBy(clock, wait, dt);
      if (!m->Spans(clock)) break;
      if (m->Command != 0) {
        if (m->Command != 1 || !m->LoopsToItself) break;
        clock = static_cast<float>(m->FrameTime);
      }
      clock = std::min(clock, m->EndTime);
      anyOpen |= clock < m->EndTime;
    }
    clocks[i] = clock;
    waits[i] = wait;
    frames[i] = m->Frame;
  }
  open |= anyOpen;
  return static_cast<int>(i);
}

// Every clock moves, then every layer runs its frame's command, then every
// clock is held at its last frame. A command that acts on its own layer alone
// cannot tell whether the later layers' clocks have moved yet, so one walk
// does all three for each layer in turn; a command that reaches the other
// layers first moves the clocks of the layers after it and finishes the step
// in FinishStep.
bool TAnimationBMP::Step(float dt) {
  const TABMPMotion10* motion = Motion();
  if (!motion) return true;
  const int n = static_cast<int>(std::min(motion->Layers.size(), static_cast<size_t>(kMaxLayers)));
  FitMemo(*motion, n);
  const std::unique_ptr<TABMPLayer10>* layers = motion->Layers.data();
  const bool motionEntered = currentMotion_ != lastSyncedMotion_;
  bool open = false;  // a layer has not reached its last frame
  int l = 0;
  while (l < n) {
    bool moved = false;
    l = QuickWalk(layers, l, n, dt, open, moved);
    if (l == n) break;
    const TABMPLayer10& layer = *layers[l];
    if (!moved) {
      BindIfMoved(l, layer);
      MoveClock(l, dt);
    }
    const int f = FrameOf(l, layer);
    // FrameOf keeps what the frame asks for in the memo, as it found it.
    const TLayerMemo& m = memo_[static_cast<size_t>(l)];
    if (f >= 0 && m.Command != 0) {
      // A frame that loops to itself (a still image's one frame) only sets
      // its clock back.
      if (m.Command == 1 && m.LoopsToItself) {
        clocks_[l] = static_cast<float>(m.FrameTime);
      } else if (ReachesOtherLayers(m.Command)) {
        return FinishStep(*motion, n, l, dt);
      } else {
        const float over = clocks_[l] - static_cast<float>(layer.Frames[static_cast<size_t>(f)].Time);
        const bool entered = motionEntered || f != frameIndex_[l];
        frameIndex_[l] = f;
        RunCommand(l, layer, entered, over);
      }
    }
    frameIndex_[l] = f;
    if (m.HasFrames) {
      const float clock = std::min(clocks_[l], m.EndTime);
      clocks_[l] = clock;
      open |= clock < m.EndTime;
    }
    ++l;
  }
  lastSyncedMotion_ = currentMotion_;
  return !open;
}

// The step from layer `from` on, whose command reaches other layers: the
// layers after it move their clocks before any of them runs its command.
// The layers before it were held at their last frames already; holding
// them again changes nothing.
bool TAnimationBMP::FinishStep(const TABMPMotion10& motion, int n, int from, float dt) {
  for (int l = from + 1; l < n; ++l) {
    BindIfMoved(l, *motion.Layers[static_cast<size_t>(l)]);
    MoveClock(l, dt);
  }
  for (int l = from; l < n; ++l) {
    const TABMPLayer10& layer = *motion.Layers[static_cast<size_t>(l)];
    const int f = FrameOf(l, layer);
    if (f >= 0) {
      const TLayerMemo& m = memo_[static_cast<size_t>(l)];
      if (m.Command == 1 && m.LoopsToItself) {
        clocks_[l] = static_cast<float>(m.FrameTime);
      } else if (m.Command != 0) {
        const float over = clocks_[l] - static_cast<float>(layer.Frames[static_cast<size_t>(f)].Time);
        const bool entered = currentMotion_ != lastSyncedMotion_ || f != frameIndex_[l];
        frameIndex_[l] = f;
        if (RunCommand(l, layer, entered, over)) return AllLayersEnded();  // the motion changed
      }
    }
    frameIndex_[l] = f;
  }
  // A command that leaves the motion returned above, so the memo mostly
  // still holds this motion's layers.
  bool ended = true;
  if (Motion() == &motion && memoMotion_ == &motion && memo_.size() == static_cast<size_t>(n)) {
    for (int l = 0; l < n; ++l) {
      const TLayerMemo& m = memo_[static_cast<size_t>(l)];
      if (!m.HasFrames) continue;
      clocks_[l] = std::min(clocks_[l], m.EndTime);
      ended = ended && !(clocks_[l] < m.EndTime);
    }
  } else if (const TABMPMotion10* now = Motion()) {
    const int m = static_cast<int>(std::min(now->Layers.size(), static_cast<size_t>(kMaxLayers)));
    for (int l = 0; l < m; ++l) {
      const auto& frames = now->Layers[l]->Frames;
      if (frames.empty()) continue;
      const float last = static_cast<float>(frames.back().Time);
      clocks_[l] = std::min(clocks_[l], last);
      ended = ended && !(clocks_[l] < last);
    }
  }
  lastSyncedMotion_ = currentMotion_;
  return ended;
}

bool TAnimationBMP::RunCommand(int l, const TABMPLayer10& layer, bool entered, float over) {
  const int f = frameIndex_[l];
  const TABMPKeyFrame& frame = layer.Frames[f];
  const auto& args = frame.Args;
  const int count = static_cast<int>(layer.Frames.size());
  switch (frame.Command) {
    case 1:
      if (args[0] < count)
        clocks_[l] =
            args[0] == f ? static_cast<float>(frame.Time) : static_cast<float>(layer.Frames[args[0]].Time) + over;
      return false;
    case 4:
      if (args[0] < count && LipSyncLevel() > (args[1] == 0 ? 32 : args[1]))
        clocks_[l] = static_cast<float>(layer.Frames[args[0]].Time) + over;
      return false;
    case 7:
      if (const TABMPMotion10* motion = Motion()) {
        const size_t n = std::min(motion->Layers.size(), static_cast<size_t>(kMaxLayers));
        for (size_t k = 0; k < n; ++k)
          if (!motion->Layers[k]->Frames.empty())
            clocks_[k] = static_cast<float>(motion->Layers[k]->Frames.back().Time);
      }
      return false;
    default:
      break;
  }
  if (!entered) return false;
  switch (frame.Command) {
    case 3:
      waits_[l] = static_cast<float>(TableRandom(args[0] * 1000));
      break;
    case 5:
      if (args[0] < MotionCount()) {
        SetMotion(args[0]);
        for (float& c : clocks_) c += over;
        return true;
      }
      break;
    case 6:
      waits_[l] = static_cast<float>(args[0] * 1000);
      break;
    case 8: {
      const TABMPSoundData10* entry = soundBank_.Entry(args[0]);
      const int channel = EffectChannelBase + args[3];
      if (SoundLayer && entry && entry->Data && SoundLayer->HasEffectChannel(channel)) {
        TAnimationSoundPlay play;
        play.Channel = channel;
        play.Name = Name + entry->Name;
        play.Data = entry->Data.get();
        play.Type = entry->Type;
        play.Group = SoundGroup;
        play.Volume = (args[1] == 0 ? 255 : args[1]) * std::clamp(Volume, 0, 255) / 255;
        play.Loop = args[2] != 0;
        SoundLayer->PlayEffect(play);
      }
      break;
    }
    case 9:
      waits_[l] = static_cast<float>(TableRandom(args[0] * 10));
      break;
    case 10:
      waits_[l] = static_cast<float>(args[0] * 10);
      break;
    case 11:
      if (SoundLayer) SoundLayer->StopEffect(EffectChannelBase + args[0]);
      break;
    case 12:
      clocks_.fill(static_cast<float>(args[0] * 1000) + over);
      break;
    case 13: {
      const float clock = clocks_[l];
      clocks_.fill(clock);
      break;
    }
    default:
      break;
  }
  return false;
}

int TAnimationBMP::LipSyncLevel() const {
  if (!SoundLayer) return 0;
  const double level = SoundLayer->StreamLevel(LipSyncChannel) * LipSyncGain * 255;
  if (!std::isfinite(level)) return 0;
  return static_cast<int>(std::lround(std::clamp(level, 0.0, 1e9)));
}

// ------------------------------------------------------------------ banks and helpers

bool TAnimationBMP::LoadBankImage(int entry, TStream* stream, const std::string& file) {
  if (!stream || entry < 0 || entry >= kABMPMaxItems) return false;
  while (imageBank_.Count() <= entry)
    if (!imageBank_.AddEntry()) return false;
  try {
    return imageBank_.Entry(entry)->LoadFile(*stream, file);
  } catch (const std::exception&) {
    return false;
  }
}

void TAnimationBMP::SetRectFrame(uint32_t argb, int blendSelection, int x1, int y1, int x2, int y2) {
  // Shared data stays as the file gave it; this animation takes its own copy.
  if (data_ && MotionDataManager().FindEntry(data_->Name) &&
      MotionDataManager().FindEntry(data_->Name)->object.get() == data_.get()) {
    auto own = CloneData(*data_);
    ReleaseData();
    data_ = std::move(own);
  }
  ForgetLayers();
  // The layers are made anew in this data, where freed ones' addresses may
  // come back: plans shared so far go with them.
  data_->PlanStore.reset();
  if (data_->Motions.empty()) data_->AddMotion();
  TABMPMotion10& motion = *data_->Motions[0];
  motion.Layers.clear();
  TABMPLayer10& layer = motion.AddLayer();
  layer.Frames.assign(2, TABMPKeyFrame{});
  auto sat = [](int v) { return static_cast<int16_t>(std::clamp(v, INT16_MIN, INT16_MAX)); };
  for (TABMPKeyFrame& f : layer.Frames) {
    f.Kind = 1;
    f.BlendSelection = static_cast<uint8_t>(std::clamp(blendSelection, 0, 255));
    f.Rect = {sat(x1), sat(y1), sat(static_cast<int>(std::clamp<int64_t>(int64_t{x2} - x1, INT16_MIN, INT16_MAX))),
              sat(static_cast<int>(std::clamp<int64_t>(int64_t{y2} - y1, INT16_MIN, INT16_MAX)))};
    f.MulColour = argb & 0xFFFFFF;
    f.Alpha = static_cast<uint8_t>(argb >> 24);
  }
  layer.Frames[1].Time = 1000;
  layer.Frames[1].Command = 1;
  layer.Frames[1].Args[0] = 0;
}

}  // namespace vnrun
