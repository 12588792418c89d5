// The fields of an interpreter that the run loop and the frame loop serve:
// the play-time counter, the auto/skip mode, the pending system action with
// its label, the frame wait and the discard counter, the frame event label.
#pragma once

#include <cstdint>
#include <string>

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

struct TScriptRunState {
  int32_t PlayTime = 0;  // play-time counter (ms)
  TPlayMode PlayMode = TPlayMode::Normal;
  TRukSystemRequest PendingAction = TRukSystemRequest::None;
  std::string PendingActionLabel;
  int32_t FrameWait = 0;
  int32_t DiscardCounter = 0;
  std::string FrameEventLabel;

  void Clear() { *this = TScriptRunState(); }
};

}  // namespace vnrun
