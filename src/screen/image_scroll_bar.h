// TImageScrollBar: a thumb that slides along a bar, both lock images. The
// value runs 0..maximum over the track, which leaves half a thumb free at
// either end of the bar. Dragging anywhere on the bar (the thumb answers to
// the bar's hit areas) sets the value; the bar moves and fades as a whole.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "foundation/view_transform.h"
#include "screen/scroll_bar_state.h"

namespace vnrun {

class TARGB8888CellDraw;
class TLockImage;
class TSound;
class TStream;
struct TSystemData;

class TImageScrollBar {
 public:
  TImageScrollBar(const TSystemData& settings, TSound* sound);
  ~TImageScrollBar();
  TImageScrollBar(const TImageScrollBar&) = delete;
  TImageScrollBar& operator=(const TImageScrollBar&) = delete;

  void Reset();
  // Always true: images that fail to load leave empty parts.
  bool Load(std::string_view thumbImage, std::string_view barImage, bool vertical);

  // Clamped to 0..maximum; a change places the thumb and runs OnChange.
  void SetValue(int32_t v);
  void SetValueSilent(int32_t v);
  // Ignored below 1; a value above the new maximum comes down to it.
  void SetMax(int32_t m);
  int32_t Value() const { return state_.Value; }
  int32_t Max() const { return state_.Maximum; }

  void SetPosition(int32_t x, int32_t y, int32_t depth, int32_t timeMs);
  void SetAlpha(int32_t alpha, int32_t timeMs);
  void SetEasing(int kind) { state_.EaseKind = static_cast<uint8_t>(kind); }
  void SetLock(bool on);
  void SetInputMask(int32_t mask);
  void SetDrawMask(int32_t mask);
  void Enable(bool force);
  void Disable(bool force);
  void SetEffectChannel(int32_t channel);
  void SetStreamChannel(int32_t channel);
  void BeforeSave();
  void AfterLoad();
  bool GetEnabled() const;
  bool HitTest(int kindMask, int x, int y);

  // buttons: bit 8 while the left button is held.
  void Input(int kindMask, int buttons, int x, int y);
  // A scripted click: one drag step. True when the bar was hit.
  bool Click(int kindMask, int x, int y);
  void Update(int elapsedMs);
  void Draw(TARGB8888CellDraw& target, int layerMask, const TViewTransform& view);

  void SaveState(TStream& stream);
  // False for a damaged record. A block cut short leaves the bar as it was.
  bool LoadState(TStream& stream);

  const TScrollBarState& State() const { return state_; }
  TLockImage& Thumb() { return *thumb_; }
  TLockImage& Bar() { return *bar_; }
  int32_t TrackStart() const { return trackStart_; }
  int32_t TrackEnd() const { return trackEnd_; }

  std::function<void(TImageScrollBar&)> OnChange;

 private:
  void ClearState();
  void UpdateMetrics();
  void PlaceThumb();
  void ApplyAlpha();
  bool DragStep(int kindMask, int x, int y);

  [[maybe_unused]] TSound* sound_;
  std::unique_ptr<TLockImage> thumb_;
  std::unique_ptr<TLockImage> bar_;
  TScrollBarState state_;
  int32_t trackStart_ = 0, trackEnd_ = 1;
  int32_t thumbWidth_ = 0, thumbHeight_ = 0;
  int32_t barWidth_ = 0, barHeight_ = 0;
};

}  // namespace vnrun
