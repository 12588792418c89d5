/*
 * Runs the start-up steps in order and turns the first failed step into its message.
 * StartUpFailureSource picks either a literal text or a message-table key for each step, and
 * StartUpFailureText resolves that into the text shown. RunStartUp walks steps
 * 1..kStartUpStepCount through TStartUpStages and stops at the first quit or failure. A failure is
 * echoed to standard error and, when a dialog host is given, also shown in a message dialog.
 */
#include "shell/start_up.h"

#include <cstdio>

#include "foundation/error_log.h"
#include "foundation/sjis_utf8.h"
#include "screen/small_dialogs.h"
#include "shell/shell_messages.h"

namespace vnrun {

// The first switch holds the literal texts, and literal stays true only when the function returns
// from there. Every other step leaves with literal false, including the steps that have no key.
const char* StartUpFailureSource(TStartUpStep step, bool& literal) {
  literal = true;
  switch (step) {
    case TStartUpStep::CheckMmx:
      return shell_msg::kNoMmx;
    case TStartUpStep::OpenPacks:
      return shell_msg::kNoPacks;
    case TStartUpStep::LoadGameSettings:
      return shell_msg::kNoGameDat;
    default:
      break;
  }
  literal = false;
  switch (step) {
    case TStartUpStep::LoadSystemInfo:
      return "SystemInfoDLLERROR";
    case TStartUpStep::LoadVorbis:
      return "OggVorbisDLLERROR";
    case TStartUpStep::LoadRegExp:
      return "BREGEXPDLLERROR";
    case TStartUpStep::StartDisplay:
      return "DirectDrawERROR";
    case TStartUpStep::StartSound:
      return "DirectSoundERROR";
    case TStartUpStep::SetupSystem:
      return "EngineSetupERROR";
    default:
      return "";
  }
}

std::string StartUpFailureText(TStartUpStep step) {
  bool literal;
  const char* source = StartUpFailureSource(step, literal);
  // A literal is returned as it stands, without a table lookup. So is the empty source of a step
  // without a key.
  if (literal || !*source) return source;
  std::string text = MessageText(source);
  return text.empty() ? std::string(source) : text;
}

TStartUpResult RunStartUp(TStartUpStages& stages, TDialogHost* dialogs) {
  TStartUpResult result;
  // The cast relies on the enumerators running from 1 to 22 without gaps, with kStartUpStepCount
  // equal to the last one.
  for (int i = 1; i <= kStartUpStepCount; ++i) {
    const auto step = static_cast<TStartUpStep>(i);
    bool quit = false;
    const bool ok = stages.Run(step, quit);
    // Quit is checked before ok, so a step that sets quit ends start-up with no message and no
    // dialog, even if it also returned false.
    if (quit) {
      result.Quit = true;
      result.FailedStep = step;
      return result;
    }
    if (ok) continue;
    result.FailedStep = step;
    result.Message = StartUpFailureText(step);
    // Called again only to learn literal, which decides the caption of the dialog's button.
    bool literal;
    StartUpFailureSource(step, literal);
    // The player at a terminal reads it too, in one line.
    std::string oneLine = SJISToUTF8(result.Message);
    // Each "%%%n" becomes a single space, so "A%%%nB" prints as "A B".
    for (size_t p; (p = oneLine.find("%%%n")) != std::string::npos;) oneLine.replace(p, 4, " ");
    std::fprintf(stderr, "vnrun: %s\n", oneLine.c_str());
    // An empty message (from a step without a key) is still echoed to standard error, but no
    // dialog opens.
    if (dialogs && !result.Message.empty()) {
      const std::string ok = literal ? std::string("OK") : MessageText("OK");
      ShowMessageDialog(*dialogs, "", result.Message, ok);
    }
    return result;
  }
  result.Started = true;
  return result;
}

}  // namespace vnrun
