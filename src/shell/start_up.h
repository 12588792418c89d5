// The start-up sequence of the main window: every subsystem comes up in a
// fixed order, and the first step that fails shows one message and ends the
// program. The steps themselves are the main window's (TStartUpStages), so
// the order and the messages are tested with stand-in steps.
#pragma once

#include <string>

namespace vnrun {

class TDialogHost;

enum class TStartUpStep {
  CheckMmx = 1,
  OpenPacks,
  LoadMessageTable,
  LoadGameSettings,
  LoadSystemInfo,
  LoadUserSettings,
  StartupMenu,
  SaveUserSettings,
  CrcSwitch,
  PreferredSize,
  WindowSize,
  LoadVorbis,
  LoadRegExp,
  LoadLineReplacer,
  SurfacePlacement,
  StartDisplay,
  StartSound,
  CreateDisplayPack,
  SetupSystem,
  CreateTray,
  ShowWindow,
  StartEngine,
};
inline constexpr int kStartUpStepCount = 22;

class TStartUpStages {
 public:
  virtual ~TStartUpStages() = default;
  // Runs one step; false when it failed. A step may end start-up without a
  // message (the start-up menu closed without starting): it then sets quit.
  virtual bool Run(TStartUpStep step, bool& quit) = 0;
};

// The failure message of a step: a literal text, or a key of the message
// table ("" for the steps that cannot fail). literal tells which.
const char* StartUpFailureSource(TStartUpStep step, bool& literal);
// The text shown: the literal, or the key's text in the message table; a
// key the table lacks shows the key's own name, so a failure is never
// silent.
std::string StartUpFailureText(TStartUpStep step);

struct TStartUpResult {
  bool Started = false;
  bool Quit = false;  // ended without a message
  TStartUpStep FailedStep = TStartUpStep::CheckMmx;
  std::string Message;  // Shift-JIS, as shown
};

// Runs every step in order; at the first failure shows its message through
// ShowMessageDialog (the application title as caption; the button "OK" for a
// literal text, else the table's "OK") and echoes it to standard error.
TStartUpResult RunStartUp(TStartUpStages& stages, TDialogHost* dialogs);

}  // namespace vnrun
