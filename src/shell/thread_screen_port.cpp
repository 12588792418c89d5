/*
 * Gives the screens access to one script thread. Settings, sound, input, backlog and dialogs come
 * from the engine. The permission checks forward to TThreadOps, variables go through the thread's
 * calculator, and graphics and system keys come from the services for this thread. The port holds
 * references only, so the engine, thread, ops and services must outlive it.
 */
#include "shell/thread_screen_port.h"

#include "graphics/ruk_graphic.h"
#include "objects/engine.h"
#include "script/calculator.h"
#include "script/ruk_script.h"
#include "shell/shell_run_loop_services.h"
#include "shell/thread_ops.h"

namespace vnrun {

// The screens' lock constants must equal the interpreter's bits, because LockWord passes the
// thread's word on unconverted.
static_assert(screenlock::kScreen == lockbit::kScreen && screenlock::kSave == lockbit::kSave &&
                  screenlock::kLoad == lockbit::kLoad && screenlock::kConfig == lockbit::kConfig &&
                  screenlock::kLog == lockbit::kLog && screenlock::kView == lockbit::kView &&
                  screenlock::kReset == lockbit::kReset,
              "the screens read the interpreter's lock bits");

TThreadScreenPort::TThreadScreenPort(TEngine& engine, TRukScript& thread, TThreadOps& ops,
                                     TShellRunLoopServices& services)
    : engine_(engine), thread_(thread), ops_(ops), services_(services) {}

TSystemData& TThreadScreenPort::Settings() { return engine_.Settings; }
int32_t& TThreadScreenPort::AutoPlayTimer() { return engine_.AutoPlayTimer; }
TSound* TThreadScreenPort::Sound() { return engine_.Sound; }
TInput* TThreadScreenPort::Input() { return engine_.Input; }
TRukLogData* TThreadScreenPort::Backlog() { return engine_.Backlog; }
TDialogHost* TThreadScreenPort::Dialogs() { return engine_.Dialogs; }
TARGB8888CellDraw* TThreadScreenPort::CellDraw() { return &services_.Graphic(thread_).CellDraw(); }

int32_t TThreadScreenPort::LockWord() { return thread_.RunState.LockWord; }
bool TThreadScreenPort::CanSkip() { return ops_.CanSkip(thread_); }
bool TThreadScreenPort::CanAuto() { return ops_.CanAuto(thread_); }
bool TThreadScreenPort::CanLogSkip() { return ops_.CanLogSkip(thread_); }
bool TThreadScreenPort::CanSceneReturn() { return ops_.CanSceneReturn(thread_); }
bool TThreadScreenPort::CanSceneSkip() { return ops_.CanSceneSkip(thread_); }

void TThreadScreenPort::ExecuteLine(std::string_view statements) { thread_.ExecuteLine(statements); }

bool TThreadScreenPort::ReadVariable(std::string_view name, int32_t& value) {
  TRukCalculation& calc = thread_.Calculator();
  // A layout may name a variable the game never declared: that locks the
  // button, it is no script error.
  const bool showErrors = calc.ShowErrors();
  calc.SetShowErrors(false);
  // When the name has no scope, value is left as the caller set it and false is returned.
  const bool found = calc.FindScope(name, thread_.Level()) != TScope::None;
  if (found) {
    TReturnValue v;
    calc.GetValue(name, thread_.Level(), v);
    value = v.Int;
  }
  calc.SetShowErrors(showErrors);
  return found;
}

void TThreadScreenPort::WriteVariable(std::string_view name, int32_t value) {
  // Unlike ReadVariable, this leaves error display as it is.
  thread_.Calculator().SetVariableInt(name, thread_.Level(), value);
}

const TARGB8888* TThreadScreenPort::RedrawFrame() {
  TRukGraphic& graphic = services_.Graphic(thread_);
  // Invalidating every cell makes the redraw repaint the whole screen buffer, not only the changed
  // cells.
  graphic.CellDraw().InvalidateAll();
  thread_.Redraw(false, true, TRukGraphic::kOverAll);
  return &graphic.GetScreenBuffer();
}

const TRukSystemKey* TThreadScreenPort::SystemKeys() { return &services_.SystemKeys(thread_); }

std::string TThreadScreenPort::ScreenScript(int index) {
  // Only indices 0 to 3 name a screen script; any other index gives an empty string.
  return index >= 0 && index < 4 ? thread_.RunState.ScreenScripts[static_cast<size_t>(index)] : std::string();
}

}  // namespace vnrun
