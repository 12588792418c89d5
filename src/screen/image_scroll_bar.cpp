/*
 * Drives a scroll bar made of two TLockImage children, a bar and a thumb drawn over it, from one
 * TScrollBarState. UpdateMetrics derives the track from the two pictures' sizes, PlaceThumb maps
 * Value onto that track and DragStep maps a pointer position back to a value, so metrics must be
 * updated after pictures or orientation change. Update runs timed moves and fades and counts down
 * the click delay each frame. Most settings go to both children, and the record is this state
 * block followed by the thumb's and then the bar's own record.
 */
#include "screen/image_scroll_bar.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "foundation/math_tables.h"
#include "foundation/stream.h"
#include "screen/image_lib_names.h"
#include "screen/lock_image.h"
#include "screen/timed_change.h"

namespace vnrun {
namespace {

// Frames that ClickDelay is held after a drag changes the value; each Update call takes one off.
constexpr int32_t kClickDelayFrames = 4;
// The thumb sits this far above the bar.
constexpr int32_t kThumbDepth = 10;

}  // namespace

TImageScrollBar::TImageScrollBar(const TSystemData& settings, TSound* sound)
    : sound_(sound),
      thumb_(std::make_unique<TLockImage>(settings, sound)),
      bar_(std::make_unique<TLockImage>(settings, sound)) {
  // Wherever the bar is hit, the thumb is too, so a press anywhere on the bar
  // shows on the thumb.
  thumb_->OnHitTest = [this](int x, int y) { return bar_->HitTest(-1, x, y); };
  Reset();
}

TImageScrollBar::~TImageScrollBar() = default;

// Returns the block to its defaults and unlocks both children, leaving their pictures alone.
void TImageScrollBar::ClearState() {
  state_ = TScrollBarState{};
  thumb_->SetLocked(false);
  bar_->SetLocked(false);
}

void TImageScrollBar::Reset() {
  thumb_->Reset();
  bar_->Reset();
  ClearState();
  UpdateMetrics();
}

// Returns true even when a picture fails to load; the names are recorded cut to their field.
bool TImageScrollBar::Load(std::string_view thumbImage, std::string_view barImage, bool vertical) {
  Reset();
  state_.Vertical = vertical;
  thumb_->LoadImage(thumbImage, false);
  bar_->LoadImage(barImage, false);
  state_.ThumbName = CutImageText(thumbImage, TScrollBarState::kNameField);
  state_.BarName = CutImageText(barImage, TScrollBarState::kNameField);
  UpdateMetrics();
  PlaceThumb();
  return true;
}

// The track runs from half a thumb in at one end to half a thumb in at the other: a 200-wide bar
// with a 20-wide thumb gives 10 to 190. A bar no longer than the thumb gets a one-pixel track, so
// DragStep never divides by zero.
void TImageScrollBar::UpdateMetrics() {
  thumbWidth_ = thumb_->GetWidth();
  thumbHeight_ = thumb_->GetHeight();
  barWidth_ = bar_->GetWidth();
  barHeight_ = bar_->GetHeight();
  const int32_t thumbSize = state_.Vertical ? thumbHeight_ : thumbWidth_;
  const int32_t barSize = state_.Vertical ? barHeight_ : barWidth_;
  trackStart_ = thumbSize / 2;
  trackEnd_ = barSize - thumbSize / 2;
  if (trackEnd_ <= trackStart_) trackEnd_ = trackStart_ + 1;
}

// With the 10 to 190 track, Value 50 of Maximum 100 gives along = 10 + 180 * 50 / 100 = 100,
// putting a horizontal thumb's left edge at X + 90; a Maximum below 1 counts as 1. The thumb is
// centred across the bar at the bar's depth plus kThumbDepth.
void TImageScrollBar::PlaceThumb() {
  const TScrollBarState& s = state_;
  bar_->PlaceAt(s.X, s.Y, s.Z);
  const int64_t along = trackStart_ + int64_t{trackEnd_ - trackStart_} * s.Value / std::max(s.Maximum, 1);
  int64_t x, y;
  if (s.Vertical) {
    x = int64_t{s.X} + (barWidth_ - thumbWidth_) / 2;
    y = int64_t{s.Y} + along - thumbHeight_ / 2;
  } else {
    x = int64_t{s.X} + along - thumbWidth_ / 2;
    y = int64_t{s.Y} + (barHeight_ - thumbHeight_) / 2;
  }
  thumb_->PlaceAt(ClampToInt32(x), ClampToInt32(y), ClampToInt32(int64_t{s.Z} + kThumbDepth));
}

void TImageScrollBar::ApplyAlpha() {
  thumb_->SetAlphaAt(state_.Alpha);
  bar_->SetAlphaAt(state_.Alpha);
}

// Clamps to 0..Maximum and calls OnChange only when the value really changes.
void TImageScrollBar::SetValue(int32_t v) {
  v = std::clamp(v, 0, state_.Maximum);
  if (v == state_.Value) return;
  state_.Value = v;
  PlaceThumb();
  if (OnChange) OnChange(*this);
}

// Never calls OnChange and always repositions the thumb.
void TImageScrollBar::SetValueSilent(int32_t v) {
  state_.Value = std::clamp(v, 0, state_.Maximum);
  PlaceThumb();
}

// A maximum below 1 is ignored; a value above the new maximum is pulled down without calling
// OnChange.
void TImageScrollBar::SetMax(int32_t m) {
  if (m < 1) return;
  state_.Maximum = m;
  if (state_.Value > m) state_.Value = m;
  PlaceThumb();
}

// A zero or negative time moves at once; otherwise Update interpolates from the current spot over
// timeMs.
void TImageScrollBar::SetPosition(int32_t x, int32_t y, int32_t depth, int32_t timeMs) {
  TScrollBarState& s = state_;
  s.MoveStartX = s.X;
  s.MoveStartY = s.Y;
  s.MoveStartZ = s.Z;
  s.MoveTargetX = x;
  s.MoveTargetY = y;
  s.MoveTargetZ = depth;
  s.MoveRemaining = s.MoveDuration = std::max(timeMs, 0);
  if (s.MoveDuration == 0) {
    s.X = x;
    s.Y = y;
    s.Z = depth;
    PlaceThumb();
  }
}

// The fade starts from the previous target, not from the alpha shown now.
void TImageScrollBar::SetAlpha(int32_t alpha, int32_t timeMs) {
  TScrollBarState& s = state_;
  s.AlphaStart = s.AlphaTarget;
  s.AlphaTarget = alpha;
  s.FadeRemaining = s.FadeDuration = std::max(timeMs, 0);
  if (s.FadeDuration == 0) {
    s.Alpha = alpha;
    ApplyAlpha();
  }
}

void TImageScrollBar::SetLock(bool on) {
  if (state_.Locked == on) return;
  state_.Locked = on;
  thumb_->SetLock(on);
  bar_->SetLock(on);
}

void TImageScrollBar::SetInputMask(int32_t mask) {
  state_.InputMask = mask;
  thumb_->SetInputMask(mask);
  bar_->SetInputMask(mask);
}

void TImageScrollBar::SetDrawMask(int32_t mask) {
  state_.DrawMask = mask;
  thumb_->SetDrawMask(mask);
  bar_->SetDrawMask(mask);
}

void TImageScrollBar::Enable(bool force) {
  thumb_->Enable(force);
  bar_->Enable(force);
}

void TImageScrollBar::Disable(bool force) {
  thumb_->Disable(force);
  bar_->Disable(force);
}

void TImageScrollBar::SetEffectChannel(int32_t channel) {
  thumb_->SetEffectChannel(channel);
  bar_->SetEffectChannel(channel);
}

void TImageScrollBar::SetStreamChannel(int32_t channel) {
  thumb_->SetStreamChannel(channel);
  bar_->SetStreamChannel(channel);
}

void TImageScrollBar::BeforeSave() {
  thumb_->BeforeSave();
  bar_->BeforeSave();
}

void TImageScrollBar::AfterLoad() {
  thumb_->AfterLoad();
  bar_->AfterLoad();
  // Pictures recorded during a restore arrive only now.
  UpdateMetrics();
  PlaceThumb();
}

bool TImageScrollBar::GetEnabled() const { return thumb_->Enabled(); }

bool TImageScrollBar::HitTest(int kindMask, int x, int y) {
  return thumb_->HitTest(kindMask, x, y) || bar_->HitTest(kindMask, x, y);
}

// Only a point on the bar counts. Inverting PlaceThumb with the 10 to 190 track and Maximum 100, a
// point 100 pixels in gives (100 - 10) * 100 / 180 = 50, and points before the track start give 0.
// Any hit returns true, changed or not.
bool TImageScrollBar::DragStep(int kindMask, int x, int y) {
  if ((state_.InputMask & kindMask) == 0 || !bar_->HitTest(kindMask, x, y)) return false;
  const int64_t p = state_.Vertical ? int64_t{y} - bar_->Y() : int64_t{x} - bar_->X();
  const double v = static_cast<double>(p - trackStart_) * state_.Maximum / (trackEnd_ - trackStart_);
  const int32_t value = RoundHalfAway(std::clamp(v, 0.0, static_cast<double>(state_.Maximum)));
  if (value != state_.Value) {
    SetValue(value);
    state_.ClickDelay = kClickDelayFrames;
  }
  return true;
}

// Both children always see the input; the drag step follows only when unlocked, when the input
// mask matches and when the button bit tested here is held.
void TImageScrollBar::Input(int kindMask, int buttons, int x, int y) {
  thumb_->Input(kindMask, buttons, x, y);
  bar_->Input(kindMask, buttons, x, y);
  if (!state_.Locked && (state_.InputMask & kindMask) != 0 && (buttons & 8) != 0) DragStep(kindMask, x, y);
}

bool TImageScrollBar::Click(int kindMask, int x, int y) {
  if (state_.Locked) return false;
  return DragStep(kindMask, x, y);
}

// The timers run down first so progress covers this frame; depth and alpha pass fixed
// interpolation arguments, while X and Y follow EaseKind.
void TImageScrollBar::Update(int elapsedMs) {
  TScrollBarState& s = state_;
  RunDown(s.MoveRemaining, elapsedMs);
  const int move = TLockImage::Progress(s.MoveRemaining, s.MoveDuration);
  s.X = TLockImage::Interpolate(s.MoveStartX, s.MoveTargetX, false, s.EaseKind, 100, move);
  s.Y = TLockImage::Interpolate(s.MoveStartY, s.MoveTargetY, false, s.EaseKind, 100, move);
  s.Z = TLockImage::Interpolate(s.MoveStartZ, s.MoveTargetZ, true, 1, 100, move);
  RunDown(s.FadeRemaining, elapsedMs);
  s.Alpha = TLockImage::Interpolate(s.AlphaStart, s.AlphaTarget, true, 1, 100,
                                    TLockImage::Progress(s.FadeRemaining, s.FadeDuration));
  PlaceThumb();
  ApplyAlpha();
  thumb_->Update(-1, elapsedMs);
  bar_->Update(-1, elapsedMs);
  if (s.ClickDelay > 0) --s.ClickDelay;
}

// The bar is drawn first so the thumb lands on top of it.
void TImageScrollBar::Draw(TARGB8888CellDraw& target, int layerMask, const TViewTransform& view) {
  bar_->Draw(target, layerMask, view);
  thumb_->Draw(target, layerMask, view);
}

void TImageScrollBar::SaveState(TStream& stream) {
  std::array<uint8_t, TScrollBarState::kSize> bytes{};
  state_.Encode(bytes.data());
  stream.WriteBuffer(bytes.data(), bytes.size());
  thumb_->SaveState(stream);
  bar_->SaveState(stream);
}

// A short read fails before anything changes. The lock goes to the children before their own
// records load, and metrics and placement are recomputed from the pictures those records bring.
bool TImageScrollBar::LoadState(TStream& stream) {
  std::array<uint8_t, TScrollBarState::kSize> bytes{};
  if (stream.Read(bytes.data(), bytes.size()) != bytes.size()) return false;
  Reset();
  state_.Decode(bytes.data());
  thumb_->SetLocked(state_.Locked);
  bar_->SetLocked(state_.Locked);
  if (!thumb_->LoadState(stream) || !bar_->LoadState(stream)) return false;
  UpdateMetrics();
  PlaceThumb();
  ApplyAlpha();
  return true;
}

}  // namespace vnrun
