// The simplest stepping of a script thread that the interpreter offers
// today. The run loop (wait states, clicks, frame events, play time) will
// replace it behind TThreadOps.
#include "foundation/error_log.h"
#include "foundation/written_files.h"
#include "script/ruk_script.h"
#include "shell/thread_ops.h"

namespace vnrun {

bool TThreadOps::SaveFileExists(TRukScript&, const std::string& file) {
  return !ReadPathFor("SaveData\\" + file).empty();
}

void TSimpleThreadOps::Frame(TRukScript& thread, int elapsed, bool /*acceptInput*/, bool run) {
  thread.RunState.PendingAction = TRukSystemRequest::None;
  thread.RunState.PendingActionLabel.clear();
  thread.RunState.PlayTime += elapsed;
  if (!run) return;
  TRukReader& reader = thread.Reader();
  for (int n = 0; n < kStatementBudget; ++n) {
    if (ScriptErrorFlag() || thread.TopRoutine().WaitState != wsRunning || reader.AtEnd()) break;
    if (thread.RunState.PendingAction != TRukSystemRequest::None) break;
    thread.ExecuteCommand(reader.NextStatement());
  }
}

bool TSimpleThreadOps::FireEvent(TRukScript& thread, const std::string& label, const std::string& second) {
  for (const std::string* l : {&label, &second}) {
    if (l->empty() || thread.Reader().FindLabel(*l) < 0) continue;
    thread.ExecuteLine("\\sub," + *l);
    return true;
  }
  return false;
}

void TSimpleThreadOps::CancelAutoSkip(TRukScript& thread, bool /*force*/) {
  thread.RunState.PlayMode = TPlayMode::Normal;
}

bool TSimpleThreadOps::Finished(TRukScript& thread) {
  return thread.Reader().AtEnd() && thread.TopRoutine().WaitState == wsRunning &&
         thread.RunState.PendingAction == TRukSystemRequest::None;
}

}  // namespace vnrun
