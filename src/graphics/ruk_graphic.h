// TRukGraphic: the game screen's compositor front. It owns the cell-draw
// compositor that composes each frame, a frozen-screen buffer, a transition
// buffer and the player of ".b" transitions, and runs one screen transition
// at a time: freeze, fades, rule-image wipes, colour fades and animations.
// A transition at priority 65535 is applied to the composed frame afterwards
// (into the transition buffer); any other is queued as one more draw.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "graphics/argb8888.h"
#include "graphics/cell_draw.h"
#include "graphics/transition_player.h"

namespace vnrun {

class TDDDD7;
class TStream;

enum class TTransitionKind : uint8_t {
  None = 0,
  Freeze = 1,
  FadeIn = 2,
  FadeOut = 3,
  RuleIn = 4,
  RuleOut = 5,
  In6 = 6,
  Out7 = 7,
  ColourFade = 8,
  Animation = 9,
};

// The saved state; every field is written at the offset its comment gives.
struct TRukGraphicState {
  static constexpr int kRecordSize = 2209;
  static constexpr int kNameMax = 127;

  uint32_t BackColour = 0xFF000000;       // 0
  uint8_t Afterimage = 0;                 // 4
  std::string FileName;                   // 5: length byte and 127 bytes
  uint8_t Kind = 0;                       // 133
  int32_t Elapsed = 0;                    // 134
  int32_t Duration = 0;                   // 138
  uint32_t FadeTarget = 0;                // 142
  uint32_t FadeStart = 0;                 // 146
  uint8_t FadeBlend = 0;                  // 150: blend modes 2 + n
  uint8_t EffectChannel = 0;              // 151
  uint8_t LipSyncChannel = 0;             // 152
  int32_t Priority = 65535;               // 153
  uint8_t HasCapture = 0;                 // 157
  uint8_t HasBuffer = 0;                  // 158
  std::array<uint8_t, 2> Reserved1{};     // 159
  int32_t Vagueness = 0;                  // 161
  std::array<uint8_t, 2044> Reserved2{};  // 165

  void Write(TStream& stream) const;
  // Throws EStreamError on a short stream. Applies the load rules: the name
  // at most 127 bytes, an unknown kind read as none, vagueness 0..7 else 3.
  void Read(TStream& stream);
};

class TRukGraphic {
 public:
  static constexpr int kOverAll = 65535;
  static constexpr int kAnimationDepth = 65500;
  static constexpr int kQueuedDepthMax = 60000;
  static constexpr int kCameraDepthLimit = 1000;

  // The screen size comes from the settings' ScreenWidth and ScreenHeight.
  explicit TRukGraphic(std::unique_ptr<TTransitionPlayer> player);
  ~TRukGraphic();
  TRukGraphic(const TRukGraphic&) = delete;
  TRukGraphic& operator=(const TRukGraphic&) = delete;

  void SetScreenSize(int width, int height);
  void Reset();

  void SetBackColor(uint32_t rgb) { state_.BackColour = rgb | 0xFF000000u; }
  void SetFullRedraw(bool on) { state_.Afterimage = on ? 1 : 0; }
  void SetTransitionSoundChannel(int n) { state_.EffectChannel = static_cast<uint8_t>(n); }
  void SetTransitionLipSyncChannel(int n) { state_.LipSyncChannel = static_cast<uint8_t>(n); }

  void Freeze(int priority);
  void StartTransitionIn(int duration, int priority, int vagueness, const std::string& file);
  void StartTransitionOut(int duration, int priority, int vagueness, const std::string& file);
  void StartColorFade(int duration, int priority, int blend, uint32_t argb);
  void EndTransition();
  void StopTransition() { EndTransition(); }

  void Update(int elapsedMs);
  void Render(bool alternateLines, float r1, float r2, float scaleX, float scaleY, int depthLimit);
  void Present(TDDDD7* display, int x, int y, bool whole, bool alternateLines);
  // The picture the next Present shows: the transition buffer while a
  // transition over everything is applied, else the composed screen. Not
  // const: an overlay (the shell's status text) is drawn into it.
  TARGB8888& GetScreenBuffer();
  // The screen buffer, opaque, as a 32-bit BMP.
  bool SaveScreenshot(TStream* stream);
  void SaveToStream(TStream& stream);
  // Throws EStreamError for a damaged stream (a short record, a snapshot
  // longer than the bytes left, a transition object state it refuses); the
  // compositor is then reset, with what was read so far.
  void LoadFromStream(TStream& stream);
  // The blue channel of the image becomes the frozen buffer's alpha; false
  // (alpha unchanged) when the file cannot be opened or read.
  bool LoadScreenMask(const std::string& file);

  // Draws the object tree below the priority and renders the frame (the
  // interpreter's Redraw).
  std::function<void(int priority)> RedrawCallback;

  TARGB8888CellDraw& CellDraw() { return cell_; }
  TTransitionPlayer& Player() { return *player_; }
  const TRukGraphicState& State() const { return state_; }
  TTransitionKind Kind() const { return static_cast<TTransitionKind>(state_.Kind); }
  bool Dirty() const { return dirty_; }
  const TARGB8888& FrozenBuffer() const { return frozen_; }
  const TARGB8888& TransitionBuffer() const { return transition_; }
  int Width() const { return w_; }
  int Height() const { return h_; }

 private:
  static bool FastForwarding();
  void BeginStart(int duration, int priority);
  int Progress() const;  // 0..255
  uint32_t FadeColour(int a) const;
  void ApplyPostPass(int a);
  bool PostPassKind() const;
  void FillBlack(TARGB8888& image);

  std::unique_ptr<TTransitionPlayer> player_;
  bool dirty_ = true;
  TARGB8888 frozen_{false};
  TARGB8888 transition_{false};
  TARGB8888CellDraw cell_;
  TRukGraphicState state_;
  int w_ = 0, h_ = 0;
};

}  // namespace vnrun
