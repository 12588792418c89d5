// The built-in screens' port over the game thread: its lock word and mode
// queries (through the frame loop's thread operations), its variables and
// statements, its frame drawn again as it stands, its system keys and the
// layout names its script set; and the engine's devices from the context.
#pragma once

#include "screen/screen_port.h"

namespace vnrun {

struct TEngine;
class TRukScript;
class TShellRunLoopServices;
class TThreadOps;

class TThreadScreenPort final : public TScreenPort {
 public:
  TThreadScreenPort(TEngine& engine, TRukScript& thread, TThreadOps& ops, TShellRunLoopServices& services);

  TSystemData& Settings() override;
  int32_t& AutoPlayTimer() override;
  TSound* Sound() override;
  TInput* Input() override;
  TRukLogData* Backlog() override;
  TDialogHost* Dialogs() override;
  TARGB8888CellDraw* CellDraw() override;
  int32_t LockWord() override;
  bool CanSkip() override;
  bool CanAuto() override;
  bool CanLogSkip() override;
  bool CanSceneReturn() override;
  bool CanSceneSkip() override;
  void ExecuteLine(std::string_view statements) override;
  bool ReadVariable(std::string_view name, int32_t& value) override;
  void WriteVariable(std::string_view name, int32_t value) override;
  const TARGB8888* RedrawFrame() override;
  const TRukSystemKey* SystemKeys() override;
  std::string ScreenScript(int index) override;

 private:
  TEngine& engine_;
  TRukScript& thread_;
  TThreadOps& ops_;
  TShellRunLoopServices& services_;
};

}  // namespace vnrun
