// The fields of an interpreter that the run loop and the frame loop serve:
// the settings block a save stores (play-time counter, lock words, mode,
// statement budget, masks, ...) and the run fields of the frame (timers,
// the pending system action with its label, the frame event label, the
// scene skip).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/lock_word.h"
#include "script/script_state.h"

namespace vnrun {

// The pending system actions a script thread leaves for the frame loop
// (0: none).
enum class TRukSystemRequest : uint8_t {
  None = 0,
  srQuit = 1,
  srAskQuit = 2,
  srMenu = 3,
  srLog = 4,
  srToggleScreen = 5,
  srAskReset = 6,
  srResetTo = 7,
  srSave = 8,
  srLoad = 9,
  srConfig = 10,
  srToggleMode1 = 11,
  srToggleMode2 = 12,
  srToggleMode3 = 13,
  srToggleMode4 = 14,
  srQuickSave = 15,
  srQuickLoad = 16,
  srSelectLoad = 17,
  srConfigPage1 = 18,
  srConfigPage2 = 19,
  srSceneReturn = 20,
  srSystemLabel = 21,
  srEndSystemEvent = 22,
  srMinimize = 23,
  srStopDisplay = 24,
};

// The auto/skip mode of an interpreter.
enum class TPlayMode : uint8_t {
  Normal = 0,
  View = 1,
  Auto = 2,
  Skip = 3,
  SkipReadOnly = 4,  // skip read text only
};

inline constexpr int32_t kAllLocked = 0x0FFFFFFF;
inline constexpr int32_t kPlayTimeMax = 0x0FFFFFFF;
inline constexpr size_t kSettingsBlockSize = 1199;

struct TScriptRunState {
  // --- the settings block: saved with a game (WriteSettingsBlock) ---
  int32_t PlayTime = 0;  // play-time counter (ms)
  int32_t LockWord = kAllLocked;
  int32_t CustomLockWord = kAllLocked;
  int32_t CustomCheckWord = 0;
  TPlayMode PlayMode = TPlayMode::Normal;
  int32_t CommandBudget = 10000;           // statements per frame (at least 1 runs)
  std::array<std::string, 4> SaveHeaders;  // at most 63 bytes each
  int32_t InputKindMask = kAllLocked;
  int32_t DrawMask = kAllLocked;
  std::array<std::string, 4> ScreenScripts;  // at most 127 bytes each
  std::string SceneReturnLabel;              // at most 127 bytes
  uint8_t SceneSkipAllowed = 0;
  uint8_t CursorVisible = 1;
  int32_t CursorHideTime = 10000;
  int32_t FocusWeightAlong = 0;
  int32_t FocusWeightAcross = 0;
  uint8_t FrameEventFlag = 0;  // a save holds the frame event label
  uint8_t FlashFlag = 0;       // a save holds the Flash player's state

  // --- run fields ---
  int32_t FrameCounter = 0;    // at most 0x0FFFFFFF
  int32_t HeldTime = 0;        // ms gathered while the interpreter does not run
  int32_t ExtraTime = 0;       // ms added to the next frame
  int32_t FrameWait = 0;       // frames in which no statement runs
  int32_t DiscardCounter = 0;  // the next frame runs with 0 ms
  int32_t FrameElapsed = 0;    // this frame's ms
  int32_t ClickCooldown = 0;   // 4 after a click, cleared when the click is used
  TWaitState FrameStartWaitState = TWaitState::Running;
  std::string SecondWaitMotion;  // pending motion of the second wait icon
  TRukSystemRequest PendingAction = TRukSystemRequest::None;
  std::string PendingActionLabel;
  std::string PendingActionValue;
  std::string FrameEventLabel;
  std::string VersionText;  // the game's version line in the system report
  // Scene skip: nothing in the engine starts one; a caller that does sets these.
  uint8_t SceneSkipActive = 0;
  uint8_t SceneSkipWithLoad = 0;
  std::string SceneSkipFile;
  std::string SceneSkipLabel;
  int32_t SceneSkipLine = 0;

  void Clear() { *this = TScriptRunState(); }
};

// The settings block, little-endian, as a save file stores it (texts a
// length byte and the characters, padded). The object-lookup switch is the
// interpreter's (offset 939).
void WriteSettingsBlock(const TScriptRunState& state, int32_t objectLookup, uint8_t (&block)[kSettingsBlockSize]);
// Every field from a stored block; a text length past its field is cut to
// the field and an unknown mode reads as normal.
void ReadSettingsBlock(const uint8_t (&block)[kSettingsBlockSize], TScriptRunState& state, int32_t& objectLookup);

}  // namespace vnrun
