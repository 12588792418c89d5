// TImageLib: the base of every visible screen object (plain images, message
// windows, buttons, scroll bars and the parts of the built-in screens). It
// shows one layered animation whose named motions are the object's states,
// and adds an animated position, depth, scale, rotation and alpha; anchors;
// input and draw masks; the mouse states; image and sound banks; eight
// in-memory images; and the state a save game keeps.
//
// Units: scales are stored x2000 (2000 = 100 %), rotation x2000 per turn,
// times in milliseconds. The object reaches the settings, sound and input
// only through the references given at creation.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/view_transform.h"
#include "screen/image_state.h"

namespace vnrun {

class TAnimationBMP;
class TARGB8888CellDraw;
class TInput;
class TMemoryStream;
class TSound;
class TSoundAnimationPort;
class TStream;
struct TSystemData;

inline constexpr int kImageBankSize = 32;
inline constexpr int kImageDefaultFilters = 16;

class TImageLib {
 public:
  // The settings record outlives the object. Sound and input may be null:
  // without sound the animation plays silently, without input only Input()
  // feeds the mouse state.
  explicit TImageLib(const TSystemData& settings, TSound* sound, const TInput* input = nullptr);
  virtual ~TImageLib();
  TImageLib(const TImageLib&) = delete;
  TImageLib& operator=(const TImageLib&) = delete;

  // ---- virtual operations, in slot order ----
  // Switches the mouse states from the hit test at the mouse position;
  // buttons: bit 8 while the left button is held.
  virtual void MouseUpdate(int buttons);
  virtual void Reset();
  // kindMask is not used (callers pass -1).
  virtual void Update(int kindMask, int elapsedMs);
  // view: the caller's (the camera's) transform of the scene.
  virtual void Draw(TARGB8888CellDraw& target, int layerMask, const TViewTransform& view);
  virtual void Input(int kindMask, int buttons, int x, int y);
  virtual void Show();
  virtual void Hide();
  virtual void Enable(bool force);
  virtual void Disable(bool force);
  virtual void BeforeSave();
  virtual void AfterLoad();

  // Input() from the input device given at creation: its mouse position and
  // buttons. Does nothing without one.
  void PollInput(int kindMask);

  // ---- state and timed changes ----
  void ClearState();
  void SetPosition(int32_t x, int32_t y, int32_t depth, double scaleXPercent, double scaleYPercent,
                   double rotationDegrees, int32_t timeMs);
  void SetAlpha(int32_t alpha, int32_t timeMs);
  void SetShake(int kind, int strength);
  void SetAlign(int horizontal, int vertical);
  int32_t GetAlignedX(int anchor) const;
  int32_t GetAlignedY(int anchor) const;
  int32_t GetZ() const { return state_.MoveTargetZ; }
  int GetWidth() const;
  int GetHeight() const;
  void SetInputMask(int32_t mask) { state_.InputMask = mask; }
  void SetDrawMask(int32_t mask) { state_.DrawMask = mask; }
  void SetClickPoint(int32_t x, int32_t y);
  void SetHitArea(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void SetHitArea(int32_t x2, int32_t y2) { SetHitArea(0, 0, x2, y2); }
  void SetMouseDrawRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void SetPaused(bool on) { state_.Paused = on; }
  void SetSpeed(int32_t percent);

  // ---- sound ----
  void SetStreamChannel(int32_t channel);
  void SetEffectChannel(int32_t channel);
  void SetVolume(int32_t volume);
  void SetVolumeType(int32_t type);
  void SetLipSyncGain(int32_t percent);
  void SetSoundSync(bool on, int32_t loopStartMs, int32_t loopLengthMs);

  // ---- states (motions) ----
  int FindLabel(std::string_view name) const;
  int GetLabelIndex() const { return state_.State; }
  std::string GetLabelName(int index) const;
  std::string GetCurrentLabelName() const { return GetLabelName(state_.State); }
  void SetLabelIndex(int index, bool force);
  void SetLabel(std::string_view name, bool force);

  // ---- images and banks ----
  // names[0] is the main image; names 1..7 go to image-bank entries 0..6.
  bool LoadImage(const std::array<std::string, kImageNameCount>& names, bool force);
  bool LoadImage(std::string_view name, bool force);
  bool LoadFillRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour);
  bool LoadLayerImage(int entry, std::string_view file);
  bool LoadSound(int entry, std::string_view file);
  void SetImageFilter(int entry, std::string_view text);
  void SetDefaultImageFilter(int entry, std::string_view text);
  void ApplyImageFilters();
  std::string GetImageFilter(int entry) const;
  // Default filter 0..15; empty outside.
  std::string GetDefaultImageFilter(int entry) const;
  std::string GetLayerImageName(int entry) const;
  std::string GetSoundName(int entry) const;
  void ClearResourceNames();
  // slot 0..7; the whole stream is copied (its position is kept); a null
  // stream empties the slot. False outside the slots.
  bool SetMemoryImage(int slot, TStream* stream, std::string_view name);
  static bool IsMemoryImageName(std::string_view name);
  const std::string& MemoryImageName(int slot) const;
  const TMemoryStream* MemoryImage(int slot) const;

  bool HitTest(int kindMask, int x, int y);

  // ---- save games ----
  void SaveState(TStream& stream);
  // False for a damaged record (cut short, a text or an image running past
  // the stream, a motion index no animation can have); the object is then
  // left as it was.
  bool LoadState(TStream& stream);

  // ---- read-only views ----
  const TImageState& State() const { return state_; }
  bool Visible() const { return state_.Visible; }
  bool Enabled() const { return state_.Enabled; }
  int32_t X() const { return state_.X; }
  int32_t Y() const { return state_.Y; }
  int32_t Z() const { return state_.Z; }
  int32_t Alpha() const { return state_.Alpha; }
  int32_t ScaleX() const { return state_.ScaleX; }
  int32_t ScaleY() const { return state_.ScaleY; }
  int32_t Rotation() const { return state_.Rotation; }
  // Names 0..7 (0 the main image); empty outside.
  std::string ImageName(int index) const;
  // The four user values and texts the command handlers and built-in
  // screens keep on an object; indexes outside 0..3 read 0 or "" and are
  // not stored.
  int32_t UserValue(int i) const;
  std::string UserText(int i) const;
  void SetUserValue(int i, int32_t v);
  void SetUserText(int i, std::string_view text);
  TAnimationBMP& Animation() { return *animation_; }
  const TAnimationBMP& Animation() const { return *animation_; }

  // ---- callbacks ----
  // Called by Update of a visible object when the motion index changed since
  // the last check.
  std::function<void(TImageLib&)> OnStateChanged;
  // Replaces the animation's hit areas.
  std::function<bool(int x, int y)> OnHitTest;
  // The logical mouse position; when set, MouseUpdate takes it from here.
  std::function<void(int& x, int& y)> OnMousePosition;

 protected:
  // For the classes built on this one (message windows, buttons, scroll
  // bars): the services given at creation and the raw state.
  const TSystemData& Settings() const { return settings_; }
  TSound* Sound() const { return sound_; }
  const TInput* InputDevice() const { return input_; }
  TImageState& MutableState() { return state_; }
  // True while a scene skip with load runs: state is only recorded.
  bool RestoreMode() const;
  // The mouse position MouseUpdate uses.
  void MousePosition(int& x, int& y) const;
  // The part of a width that an anchor takes (0, half, all), times scale.
  static float AnchorPart(int anchor, int size, float scale);
  // The interpolation of timed changes: progress 0..1024, kind 0..6, strength
  // in percent; shake (kind 6) only when noShake is false.
  static int32_t Interpolate(int32_t start, int32_t target, bool noShake, int kind, int strength, int progress);
  // Progress (0..1024) of a timed change with the given remaining time.
  static int Progress(int32_t remaining, int32_t duration);

 private:
  struct TMemoryImage {
    std::string Name;
    std::unique_ptr<TMemoryStream> Data;
  };
  struct TLoadedRecord;

  // From in-memory slot `slot` when it keeps the "$$$" name, else through
  // the game-file layer; dataName: the name whose extension tells the data.
  std::unique_ptr<TMemoryStream> OpenImage(const std::string& name, int slot, std::string& dataName) const;
  std::string LoaderName(const std::string& name) const;
  void ApplySoundSettings();
  void AdvanceAnimation(int elapsedMs);
  bool ReadRecord(TStream& stream, TLoadedRecord& record);
  void ApplyRecord(TLoadedRecord& record);

  const TSystemData& settings_;
  TSound* sound_;
  const TInput* input_;
  std::unique_ptr<TSoundAnimationPort> soundPort_;
  std::array<TMemoryImage, kImageMemorySlots> memoryImages_;
  std::string savedStateName_;
  bool savedEnabled_ = false;
  std::array<std::string, kImageBankSize> bankNames_;
  std::array<std::unique_ptr<TMemoryStream>, kImageBankSize> bankCopies_;
  std::array<std::string, kImageBankSize> soundNames_;
  std::array<std::string, kImageBankSize> bankFilters_;
  std::unique_ptr<TAnimationBMP> animation_;
  TImageState state_;
  std::array<std::string, kImageDefaultFilters> defaultFilters_;
  // The names the animation holds now; LoadImage compares with these.
  std::array<std::string, kImageNameCount> loadedNames_;
  // Sine and cosine of the last draw angle.
  float cachedAngle_ = 0;
  double cachedSin_ = 0, cachedCos_ = 1;
};

}  // namespace vnrun
