/*
 * Supplies the engine with the shell's per-thread game parts. System keys come from the run-loop
 * services, and each script gets its own text-input dialog, which is saved and loaded with it.
 */
#include "shell/shell_game_parts.h"

#include "shell/shell_run_loop_services.h"
#include "shell/text_dialog.h"

namespace vnrun {

TShellGameParts::TShellGameParts(TEngine& engine, TShellRunLoopServices& services)
    : TEngineGameParts(engine), services_(services) {}

TShellGameParts::~TShellGameParts() = default;

TRukTextDialog& TShellGameParts::TextDialog(TRukScript& script) {
  // operator[] adds a null entry for a new script; the dialog is built on that first call and kept
  // as long as this object lives.
  std::unique_ptr<TRukTextDialog>& dialog = dialogs_[&script];
  if (!dialog) dialog = std::make_unique<TRukTextDialog>();
  return *dialog;
}

TRukSystemKey* TShellGameParts::SystemKeys(TRukScript& script) { return &services_.SystemKeys(script); }

void TShellGameParts::SaveTextDialog(TRukScript& script, TStream& out) { TextDialog(script).SaveToStream(out); }

void TShellGameParts::LoadTextDialog(TRukScript& script, TStream& in) { TextDialog(script).LoadFromStream(in); }

}  // namespace vnrun
