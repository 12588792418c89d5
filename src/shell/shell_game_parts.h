// The game parts the shell owns: each thread's system-key list (kept by the
// run-loop services) and its text-input dialog.
#pragma once

#include <map>
#include <memory>

#include "objects/game_parts.h"

namespace vnrun {

class TRukTextDialog;
class TShellRunLoopServices;

class TShellGameParts : public TEngineGameParts {
 public:
  TShellGameParts(TEngine& engine, TShellRunLoopServices& services);
  ~TShellGameParts() override;

  // The thread's text-input dialog (made on first use).
  TRukTextDialog& TextDialog(TRukScript& script);

  TRukSystemKey* SystemKeys(TRukScript& script) override;
  void SaveTextDialog(TRukScript& script, TStream& out) override;
  void LoadTextDialog(TRukScript& script, TStream& in) override;

 private:
  TShellRunLoopServices& services_;
  std::map<const TRukScript*, std::unique_ptr<TRukTextDialog>> dialogs_;
};

}  // namespace vnrun
