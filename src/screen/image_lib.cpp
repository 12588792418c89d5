/*
 * Implements the base of every screen object. A TImageState record holds the current values, the
 * start and target of each timed change, and the sound and input settings. Update moves timed
 * changes along and passes the resulting transform to the TAnimationBMP; Draw maps the anchor
 * point through the caller's view before drawing. States are animation motions chosen by label.
 * During a scene skip with load, label and enable calls only record savedStateName_ and
 * savedEnabled_, and AfterLoad replays them after reloading images and banks. Sound settings live
 * in both state_ and the animation, so each setter writes both.
 */
#include "screen/image_lib.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/easing.h"
#include "foundation/math_tables.h"
#include "foundation/matrix.h"
#include "foundation/random_table.h"
#include "foundation/sjis.h"
#include "foundation/stream.h"
#include "foundation/system_data.h"
#include "graphics/animation_bmp.h"
#include "graphics/cell_draw.h"
#include "screen/animation_sound_port.h"
#include "screen/image_lib_names.h"
#include "screen/input_device.h"
#include "screen/timed_change.h"
#include "sound/sound.h"

namespace vnrun {
namespace {

// The mouse coordinates ClearState sets before any input arrives.
constexpr int32_t kNoMouse = -10000;

}  // namespace

// ------------------------------------------------------------------ life cycle

TImageLib::TImageLib(const TSystemData& settings, TSound* sound, const TInput* input)
    : settings_(settings), sound_(sound), input_(input) {
  // Without sound there is no port, and the animation gets a null port.
  if (sound_) soundPort_ = std::make_unique<TSoundAnimationPort>(*sound_);
  animation_ = std::make_unique<TAnimationBMP>(0, soundPort_.get());
  state_.InputMask = 1;
  state_.DrawMask = 1;
  cachedAngle_ = 0;
  cachedSin_ = 0;
  cachedCos_ = 1;
  // ClearState sets the rest, including masks of 255 that replace the 1 set above.
  ClearState();
}

TImageLib::~TImageLib() {
  // The animation goes before the port it plays sounds through.
  animation_.reset();
}

bool TImageLib::RestoreMode() const { return settings_.SceneSkipWithLoad; }

void TImageLib::ClearState() {
  animation_->Clear();
  ClearResourceNames();
  state_ = TImageState{};
  state_.MouseX = state_.MouseY = kNoMouse;
  state_.Visible = state_.Enabled = false;
  state_.State = 0;
  // Two passes are needed because each setter copies the old target or current value into the
  // start. After the second pass the starts equal the targets: alpha 255 to 255, position 0, scale
  // 2000, rotation 0.
  for (int i = 0; i < 2; ++i) {
    SetPosition(0, 0, 0, 100, 100, 0, 0);
    SetAlpha(255, 0);
  }
  state_.EaseKind = 1;
  state_.Volume = 255;
  state_.LipSyncGain = 100;
  state_.VolumeType = 2;
  state_.AlignX = state_.AlignY = 0;
  state_.InputMask = state_.DrawMask = 255;
  state_.ClickX = state_.ClickY = 0;
  state_.Paused = false;
  state_.Speed = 100;
  for (std::string& f : defaultFilters_) f.clear();
  if (sound_) {
    // With 8 effect channels, the effect base defaults to channel 4. Without sound, both channels
    // keep their TImageState defaults.
    state_.StreamChannel = sound_->Streams().Count() - 2;
    state_.EffectChannel = sound_->Effects().Count() - 4;
  }
  for (TMemoryImage& m : memoryImages_) {
    m.Name.clear();
    m.Data.reset();
  }
  for (std::string& n : loadedNames_) n.clear();
  ApplySoundSettings();
  BeforeSave();
}

void TImageLib::ApplySoundSettings() {
  TAnimationBMP& a = *animation_;
  a.Volume = state_.Volume;
  a.SoundGroup = state_.VolumeType;
  a.LipSyncChannel = state_.StreamChannel;
  a.EffectChannelBase = state_.EffectChannel;
  a.Speed = static_cast<float>(state_.Speed) / 100.0f;
  // A gain of 0 maps to 1.0, the same as 100 %; 150 maps to 1.5.
  a.LipSyncGain = state_.LipSyncGain == 0 ? 1.0f : static_cast<float>(state_.LipSyncGain) / 100.0f;
}

// ------------------------------------------------------------------ virtual operations

void TImageLib::MousePosition(int& x, int& y) const {
  x = state_.MouseX;
  y = state_.MouseY;
  // The hook receives the stored position and may replace it.
  if (OnMousePosition) OnMousePosition(x, y);
}

void TImageLib::MouseUpdate(int buttons) {
  int x = 0, y = 0;
  MousePosition(x, y);
  const char* wanted;
  const char* fallback = "*OnMouse";
  // On a hit, bit 8 selects *OnMouseDown, falling back to *OnMouse if the animation lacks it. Off
  // the object, only *OnMouse or *OnMouseDown is left for *OffMouse; other states such as *Enable
  // stay. If no label is found, the state is kept.
  if (HitTest(0xFFFFFF, x, y)) {
    wanted = (buttons & 8) != 0 ? "*OnMouseDown" : "*OnMouse";
  } else {
    const std::string current = LowerCaseMBCS(GetCurrentLabelName());
    if (current != "*onmouse" && current != "*onmousedown") return;
    wanted = fallback = "*OffMouse";
  }
  int index = FindLabel(wanted);
  if (index < 0) index = FindLabel(fallback);
  if (index >= 0) SetLabelIndex(index, false);
}

void TImageLib::Reset() { ClearState(); }

int TImageLib::Progress(int32_t remaining, int32_t duration) {
  // A duration below 1 counts as finished (1024). Example: 250 ms left of 1000 gives 1024 - 256 =
  // 768.
  if (duration < 1) return 1024;
  // 64-bit: remaining x 1024 passes the 32-bit range after about 35 minutes.
  return static_cast<int>(1024 - int64_t{remaining} * 1024 / duration);
}

int32_t TImageLib::Interpolate(int32_t start, int32_t target, bool noShake, int kind, int strength, int progress) {
  // Finished progress (1024) returns the exact target, with no rounding. Each easing call takes
  // the target before the start.
  if (progress < 0) return start;
  if (progress > 1023) return target;
  const double t = progress / 1024.0;
  const double s = strength * 0.01;
  const double a = start, b = target;
  double v;
  switch (kind) {
    case 0:
      v = b;
      break;
    case 1:
      v = EaseCurve(s, t, b, a);
      break;
    case 2:
      v = CurveInterpolate(s, t, b, b, a, a);
      break;
    case 3:
      v = EaseOut(s, t, b, a);
      break;
    case 4:
      v = EaseIn(s, t, b, a);
      break;
    case 5:
      v = EaseBetween(s, 1.0, 1.0, t, b, b, a, a);
      break;
    case 6:
      v = EaseOut(s, t, b, a);
      // Only X and Y pass noShake false. The offset is TableRandomFloat(40 s) minus 20 s, scaled
      // by 1 - t so it dies out as the move ends.
      if (!noShake) v += (TableRandomFloat(40 * s) - 20 * s) * (1 - t);
      break;
    default:
      v = b;
      break;
  }
  return RoundHalfAway(v);
}

float TImageLib::AnchorPart(int anchor, int size, float scale) {
  // Anchor 1 takes half the size, 2 all of it, anything else 0. Width 301 centred at scale 1.0
  // gives 150 (integer halving).
  const int part = anchor == 1 ? size / 2 : anchor == 2 ? size : 0;
  return static_cast<float>(part) * scale;
}

void TImageLib::Update(int /*kindMask*/, int elapsedMs) {
  TImageState& s = state_;
  RunDown(s.MoveRemaining, elapsedMs);
  const int move = Progress(s.MoveRemaining, s.MoveDuration);
  s.X = Interpolate(s.MoveStartX, s.MoveTargetX, false, s.EaseKind, s.ShakeStrength, move);
  s.Y = Interpolate(s.MoveStartY, s.MoveTargetY, false, s.EaseKind, s.ShakeStrength, move);
  s.Z = Interpolate(s.MoveStartZ, s.MoveTargetZ, true, s.EaseKind, s.ShakeStrength, move);
  s.ScaleX = Interpolate(s.ScaleXStart, s.ScaleXTarget, true, s.EaseKind, s.ShakeStrength, move);
  s.ScaleY = Interpolate(s.ScaleYStart, s.ScaleYTarget, true, s.EaseKind, s.ShakeStrength, move);
  s.Rotation = Interpolate(s.RotationStart, s.RotationTarget, true, s.EaseKind, s.ShakeStrength, move);

  // Timed changes run even while hidden. Alpha always uses kind 1 at strength 100, whatever
  // SetShake chose.
  RunDown(s.FadeRemaining, elapsedMs);
  s.Alpha = Interpolate(s.AlphaStart, s.AlphaTarget, true, 1, 100, Progress(s.FadeRemaining, s.FadeDuration));

  if (!s.Visible) return;
  AdvanceAnimation(elapsedMs);
  // A hit rectangle with zero width or height counts as unset. Otherwise its four corners are
  // pushed every visible frame at the object's depth.
  if (s.HitX1 != s.HitX2 && s.HitY1 != s.HitY2) {
    TCollusionEntry hit;
    const float x1 = static_cast<float>(s.HitX1), y1 = static_cast<float>(s.HitY1);
    const float x2 = static_cast<float>(s.HitX2), y2 = static_cast<float>(s.HitY2);
    hit.X[0] = x1, hit.Y[0] = y1;
    hit.X[1] = x2, hit.Y[1] = y1;
    hit.X[2] = x2, hit.Y[2] = y2;
    hit.X[3] = x1, hit.Y[3] = y2;
    hit.Depth = static_cast<float>(s.Z);
    animation_->HitStack().Push(hit);
  }
  const int motion = animation_->GetMotionIndex();
  // The check runs only while visible, so motion changes made by the animation itself are also
  // reported, once per change.
  if (motion != s.ReportedState) {
    s.ReportedState = motion;
    if (OnStateChanged) OnStateChanged(*this);
  }
}

void TImageLib::AdvanceAnimation(int elapsedMs) {
  const TImageState& s = state_;
  TAnimationTransform t;
  // Scales are x2000, so 2000 x 0.0005 = 1.0.
  t.ScaleX = static_cast<float>(s.ScaleX) * 0.0005f;
  t.ScaleY = static_cast<float>(s.ScaleY) * 0.0005f;
  t.Depth = static_cast<float>(s.Z);
  // The object turns about its anchor point; the top-left corner follows.
  t.Angle = static_cast<float>(s.Rotation) / 2000.0f;
  // A centre anchor on a 200x100 image at scale 1.0 gives a corner offset of (-100, -50), turned
  // with the object.
  TVector3 corner{-AnchorPart(s.AlignX, GetWidth(), t.ScaleX), -AnchorPart(s.AlignY, GetHeight(), t.ScaleY), 0};
  if (t.Angle != 0) corner = VectorTransform(corner, MatrixRotateZ(t.Angle));
  t.X = static_cast<float>(s.X) + corner.x;
  t.Y = static_cast<float>(s.Y) + corner.y;
  if (s.Paused) {
    animation_->AdvanceEx(0, false, t);
  } else if (s.SoundSync) {
    int64_t p = sound_ ? sound_->Streams().GetPosition(s.StreamChannel) : 0;
    // Wraps the stream position into the loop. Start 1000, length 4000, position 6500 gives 5500 %
    // 4000 + 1000 = 2500. A position between start - length and start comes out unchanged, because
    // the remainder keeps its sign.
    if (s.SyncLoopLength > 0) p = (p - s.SyncLoopStart) % s.SyncLoopLength + s.SyncLoopStart;
    p = std::max<int64_t>(p, 0);
    // true: the position is an absolute time, not a step.
    animation_->AdvanceEx(static_cast<float>(p), true, t);
  } else {
    animation_->AdvanceEx(static_cast<float>(elapsedMs), false, t);
  }
}

void TImageLib::Draw(TARGB8888CellDraw& target, int layerMask, const TViewTransform& view) {
  const TImageState& s = state_;
  // Nothing is drawn unless the draw mask shares a bit with layerMask, the object is visible, the
  // main image is named and alpha is above 0.
  if ((s.DrawMask & layerMask) == 0 || !s.Visible || s.ImageNames[0].empty() || s.Alpha == 0) return;
  const float sx = static_cast<float>(s.ScaleX) * 0.0005f;
  const float sy = static_cast<float>(s.ScaleY) * 0.0005f;
  const float ax = AnchorPart(s.AlignX, GetWidth(), sx);
  const float ay = AnchorPart(s.AlignY, GetHeight(), sy);
  // A non-empty mouse rectangle draws the object only while the mouse is inside it and layerMask
  // shares a bit with the input mask. GetAlignedX uses the target position and scale, not the
  // current ones.
  if (s.MouseRectX1 != s.MouseRectX2 && s.MouseRectY1 != s.MouseRectY2) {
    int mx = 0, my = 0;
    MousePosition(mx, my);
    // From the top-left corner, whatever the anchors.
    const int64_t rx = int64_t{mx} - GetAlignedX(0);
    const int64_t ry = int64_t{my} - GetAlignedY(0);
    const bool inside = s.MouseRectX1 <= rx && rx < s.MouseRectX2 && s.MouseRectY1 <= ry && ry < s.MouseRectY2;
    if (!inside || (layerMask & s.InputMask) == 0) return;
  }
  const TSystemData& settings = settings_;
  // View offsets are added before scaling about the screen centre. Example: width 1280, X 740,
  // offset 0, view scale 2 gives dx = (740 - 640) x 2 = 200.
  const double cx = settings.ScreenWidth / 2.0, cy = settings.ScreenHeight / 2.0;
  // The anchor point goes through the caller's (camera) transform; the
  // corner offset turns with it and with the object's own rotation.
  double dx = (static_cast<double>(s.X) + view.OffsetX - cx) * view.ScaleX;
  double dy = (static_cast<double>(s.Y) + view.OffsetY - cy) * view.ScaleY;
  const float own = static_cast<float>(s.Rotation) / 2000.0f;
  double ox = -ax * view.ScaleX, oy = -ay * view.ScaleY;
  if (own != 0) {
    const TVector3 r = VectorTransform({static_cast<float>(ox), static_cast<float>(oy), 0}, MatrixRotateZ(own));
    ox = r.x;
    oy = r.y;
  }
  dx += ox;
  dy += oy;
  // The view angle is in turns. Only a fractional angle rotates the offset here, and sine and
  // cosine are recomputed only when the angle changes.
  if (std::isfinite(view.Angle) && view.Angle != std::trunc(view.Angle)) {
    if (view.Angle != cachedAngle_) {
      cachedAngle_ = view.Angle;
      cachedSin_ = std::sin(view.Angle * 2 * M_PI);
      cachedCos_ = std::cos(view.Angle * 2 * M_PI);
    }
    const double rx = dx * cachedCos_ - dy * cachedSin_;
    const double ry = dx * cachedSin_ + dy * cachedCos_;
    dx = rx;
    dy = ry;
  }
  animation_->DrawEx(target, static_cast<float>(dx + cx), static_cast<float>(dy + cy), static_cast<float>(s.Z), -1,
                     0xFFFFFF, 0, s.Alpha, view.ScaleX * sx, view.ScaleY * sy, view.Angle + own, -1);
}

void TImageLib::Input(int kindMask, int buttons, int x, int y) {
  state_.MouseX = x;
  state_.MouseY = y;
  // The position is always stored; the mouse states change only for an enabled object whose input
  // mask matches.
  if (state_.Enabled && (state_.InputMask & kindMask) != 0) MouseUpdate(buttons);
}

void TImageLib::PollInput(int kindMask) {
  if (!input_) return;
  // The device's modifiers serve as the buttons argument.
  Input(kindMask, input_->Modifiers(), input_->MouseX(), input_->MouseY());
}

void TImageLib::Show() { state_.Visible = state_.Enabled = true; }

void TImageLib::Hide() { state_.Visible = state_.Enabled = false; }

void TImageLib::Enable(bool force) {
  const bool wasEnabled = state_.Enabled;
  state_.Visible = state_.Enabled = true;
  if (RestoreMode()) {
    savedEnabled_ = true;
    return;
  }
  // Outside restore mode, *Enable plays only when the object goes from disabled to enabled.
  if (!wasEnabled) SetLabel("*Enable", force);
}

void TImageLib::Disable(bool force) {
  if (RestoreMode()) {
    Hide();
    savedEnabled_ = false;
    return;
  }
  if (state_.Enabled) {
    // A visible object with a *Disable label plays it and stays visible but disabled; otherwise it
    // is hidden.
    if (state_.Visible && FindLabel("*Disable") >= 0) {
      SetLabel("*Disable", force);
      state_.Enabled = false;
    } else {
      Hide();
    }
  } else if (!state_.Visible) {
    Hide();
  }
}

void TImageLib::BeforeSave() {
  savedEnabled_ = state_.Enabled;
  savedStateName_ = GetCurrentLabelName();
}

void TImageLib::AfterLoad() {
  // force reloads the saved main names even if they match loadedNames_.
  LoadImage(state_.ImageNames, true);
  // The same names again: a private "$$$" copy is found under its own name.
  for (int i = 0; i < kImageBankSize; ++i) {
    const size_t e = static_cast<size_t>(i);
    if (!bankNames_[e].empty()) LoadLayerImage(i, std::string(bankNames_[e]));
    if (!soundNames_[e].empty()) LoadSound(i, std::string(soundNames_[e]));
  }
  ApplyImageFilters();
  if (savedEnabled_)
    Enable(false);
  else
    Hide();
  const std::string& name = savedStateName_;
  // One to nine digits means an index recorded as text by SetLabelIndex in restore mode; nine
  // digits keep stoi within int range. Any other text is a label name. force re-applies the state
  // even if the index is unchanged.
  const bool number = !name.empty() && name.size() <= 9 &&
                      std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (number)
    SetLabelIndex(std::stoi(name), true);
  else
    SetLabel(name, true);
}

// ------------------------------------------------------------------ timed changes and setters

void TImageLib::SetPosition(int32_t x, int32_t y, int32_t depth, double scaleXPercent, double scaleYPercent,
                            double rotationDegrees, int32_t timeMs) {
  TImageState& s = state_;
  // Starts come from the current values, so a move begun mid-move continues from where the object
  // is.
  s.MoveStartX = s.X;
  s.MoveStartY = s.Y;
  s.MoveStartZ = s.Z;
  s.ScaleXStart = s.ScaleX;
  s.ScaleYStart = s.ScaleY;
  s.RotationStart = s.Rotation;
  s.MoveTargetX = x;
  s.MoveTargetY = y;
  s.MoveTargetZ = depth;
  // 150 % becomes 3000, and 90 degrees becomes 500.
  s.ScaleXTarget = RoundHalfAway(scaleXPercent / 100.0 * 2000.0);
  s.ScaleYTarget = RoundHalfAway(scaleYPercent / 100.0 * 2000.0);
  s.RotationTarget = RoundHalfAway(rotationDegrees / 360.0 * 2000.0);
  // With timeMs 0 the values jump now; the zero duration also makes Progress return 1024, so
  // Update keeps them at the target.
  if (timeMs == 0) {
    s.X = s.MoveTargetX;
    s.Y = s.MoveTargetY;
    s.Z = s.MoveTargetZ;
    s.ScaleX = s.ScaleXTarget;
    s.ScaleY = s.ScaleYTarget;
    s.Rotation = s.RotationTarget;
  }
  s.MoveRemaining = s.MoveDuration = timeMs;
}

void TImageLib::SetAlpha(int32_t alpha, int32_t timeMs) {
  TImageState& s = state_;
  // The start is the previous target, not the current alpha, so a fade cut off part-way starts
  // from the old target.
  s.AlphaStart = s.AlphaTarget;
  s.AlphaTarget = alpha;
  if (timeMs == 0) s.Alpha = alpha;
  s.FadeRemaining = s.FadeDuration = timeMs;
}

void TImageLib::SetShake(int kind, int strength) {
  state_.EaseKind = static_cast<uint8_t>(kind);
  // The kind is stored unclamped; Interpolate treats an unknown kind as a jump to the target.
  state_.ShakeStrength = std::clamp(strength, 0, 200);
}

void TImageLib::SetAlign(int horizontal, int vertical) {
  state_.AlignX = horizontal;
  state_.AlignY = vertical;
}

int32_t TImageLib::GetAlignedX(int anchor) const {
  const int64_t w = RoundHalfAway(GetWidth() * (state_.ScaleXTarget * 0.0005));
  auto part = [w](int a) -> int64_t { return a == 1 ? w / 2 : a == 2 ? w : 0; };
  // Uses the target position and target scale. Width 301 at 2000, centre-aligned, anchor 2 gives
  // target - 150 + 301; the 64-bit sum is clamped to int32.
  return ClampToInt32(int64_t{state_.MoveTargetX} - part(state_.AlignX) + part(anchor));
}

int32_t TImageLib::GetAlignedY(int anchor) const {
  const int64_t h = RoundHalfAway(GetHeight() * (state_.ScaleYTarget * 0.0005));
  auto part = [h](int a) -> int64_t { return a == 1 ? h / 2 : a == 2 ? h : 0; };
  return ClampToInt32(int64_t{state_.MoveTargetY} - part(state_.AlignY) + part(anchor));
}

// 0 without an animation.
int TImageLib::GetWidth() const { return animation_ ? animation_->Data().Width : 0; }

int TImageLib::GetHeight() const { return animation_ ? animation_->Data().Height : 0; }

void TImageLib::SetClickPoint(int32_t x, int32_t y) {
  state_.ClickX = x;
  state_.ClickY = y;
}

void TImageLib::SetHitArea(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  state_.HitX1 = x1;
  state_.HitY1 = y1;
  state_.HitX2 = x2;
  state_.HitY2 = y2;
}

void TImageLib::SetMouseDrawRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  state_.MouseRectX1 = x1;
  state_.MouseRectY1 = y1;
  state_.MouseRectX2 = x2;
  state_.MouseRectY2 = y2;
}

void TImageLib::SetSpeed(int32_t percent) {
  state_.Speed = percent;
  // Each sound and speed setter updates both state_ and the animation, so a saved state and the
  // playing animation agree.
  animation_->Speed = static_cast<float>(percent) / 100.0f;
}

void TImageLib::SetStreamChannel(int32_t channel) {
  state_.StreamChannel = channel;
  animation_->LipSyncChannel = channel;
}

void TImageLib::SetEffectChannel(int32_t channel) {
  state_.EffectChannel = channel;
  animation_->EffectChannelBase = channel;
}

void TImageLib::SetVolume(int32_t volume) {
  state_.Volume = volume;
  animation_->Volume = volume;
}

void TImageLib::SetVolumeType(int32_t type) {
  state_.VolumeType = type;
  animation_->SoundGroup = type;
}

void TImageLib::SetLipSyncGain(int32_t percent) {
  // Negative gain is clamped to 0, which the animation, like ClearState, takes as 1.0.
  state_.LipSyncGain = std::max(percent, 0);
  animation_->LipSyncGain = state_.LipSyncGain == 0 ? 1.0f : static_cast<float>(state_.LipSyncGain) / 100.0f;
}

void TImageLib::SetSoundSync(bool on, int32_t loopStartMs, int32_t loopLengthMs) {
  // Only stored; AdvanceAnimation reads these every frame.
  state_.SoundSync = on;
  state_.SyncLoopStart = loopStartMs;
  state_.SyncLoopLength = loopLengthMs;
}

std::string TImageLib::ImageName(int index) const {
  return index >= 0 && index < kImageNameCount ? state_.ImageNames[static_cast<size_t>(index)] : std::string();
}

int32_t TImageLib::UserValue(int i) const {
  return i >= 0 && i < kImageUserCount ? state_.UserValues[static_cast<size_t>(i)] : 0;
}

std::string TImageLib::UserText(int i) const {
  return i >= 0 && i < kImageUserCount ? state_.UserTexts[static_cast<size_t>(i)] : std::string();
}

void TImageLib::SetUserValue(int i, int32_t v) {
  if (i >= 0 && i < kImageUserCount) state_.UserValues[static_cast<size_t>(i)] = v;
}

void TImageLib::SetUserText(int i, std::string_view text) {
  // The text is cut to the field size kept for user texts.
  if (i >= 0 && i < kImageUserCount) state_.UserTexts[static_cast<size_t>(i)] = CutImageText(text, kImageUserTextField);
}

// ------------------------------------------------------------------ states

int TImageLib::FindLabel(std::string_view name) const { return animation_->FindMotion(name); }

std::string TImageLib::GetLabelName(int index) const { return animation_->GetMotionName(index); }

void TImageLib::SetLabelIndex(int index, bool force) {
  if (RestoreMode()) {
    // In restore mode the index is kept as decimal text for AfterLoad.
    savedStateName_ = std::to_string(index);
    return;
  }
  // -1 (a label FindLabel could not find) leaves the state as it is.
  if (index == -1) return;
  if (index == state_.State && !force) return;
  // A disabled object is hidden when its state changes.
  if (!state_.Enabled) Hide();
  animation_->SetMotion(index);
  state_.State = index;
}

void TImageLib::SetLabel(std::string_view name, bool force) {
  if (RestoreMode()) {
    // The animation may not be loaded yet: AfterLoad looks the name up.
    savedStateName_ = std::string(name);
    return;
  }
  SetLabelIndex(FindLabel(name), force);
}

// ------------------------------------------------------------------ hit test

bool TImageLib::HitTest(int kindMask, int x, int y) {
  // The input mask is checked before the hook, and a set hook replaces the animation's hit areas
  // entirely.
  if ((state_.InputMask & kindMask) == 0) return false;
  if (OnHitTest) return OnHitTest(x, y);
  return animation_->HitTest(static_cast<float>(x), static_cast<float>(y));
}

}  // namespace vnrun
