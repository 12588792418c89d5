/*
 * Adapts the frame loop's thread operations to the script interpreter. Nearly every method hands
 * its call straight to the TRukScript thread, so the loop drives frames, play modes, scene returns
 * and saves through one interface. FireEvent checks the reader for either label first, so it can
 * tell the caller whether a hook ran. Finished combines the reader's end, the top routine's wait
 * state and the pending system request. Save files are looked up and deleted under the SaveData
 * folder.
 */
#include "shell/run_loop_ops.h"

#include "foundation/written_files.h"
#include "script/ruk_script.h"

namespace vnrun {

bool TThreadOps::SaveFileExists(TRukScript&, const std::string& file) {
  return !ReadPathFor("SaveData\\" + file).empty();
}

void TRunLoopThreadOps::Frame(TRukScript& thread, int elapsed, bool acceptInput, bool run) {
  thread.Frame(elapsed, acceptInput, run);
}

bool TRunLoopThreadOps::FireEvent(TRukScript& thread, const std::string& label, const std::string& second) {
  // The interpreter treats a missing label as no error; the frame loop
  // still wants to know whether a hook ran.
  const TRukReader& reader = thread.Reader();
  const bool found =
      (!label.empty() && reader.FindLabel(label) >= 0) || (!second.empty() && reader.FindLabel(second) >= 0);
  // Both labels go to the thread as given, so it picks which one runs; with neither found nothing
  // is fired and false is returned.
  if (found) thread.FireEvent(label, second, {});
  return found;
}

void TRunLoopThreadOps::CancelAutoSkip(TRukScript& thread, bool force) { thread.CancelAutoSkip(force); }
bool TRunLoopThreadOps::CanView(TRukScript& thread) { return thread.CanView(); }
bool TRunLoopThreadOps::CanSkip(TRukScript& thread) { return thread.CanSkip(); }
bool TRunLoopThreadOps::CanAuto(TRukScript& thread) { return thread.CanAuto(); }
bool TRunLoopThreadOps::CanLogSkip(TRukScript& thread) { return thread.CanLogSkip(); }
bool TRunLoopThreadOps::CanSceneReturn(TRukScript& thread) { return thread.CanSceneReturn(); }
bool TRunLoopThreadOps::CanSceneSkip(TRukScript& thread) { return thread.CanSceneSkip(); }
void TRunLoopThreadOps::SceneReturn(TRukScript& thread) { thread.SceneReturn(); }

void TRunLoopThreadOps::SetWaitIconMotion(TRukScript& thread, const std::string& motion) {
  // The base behaviour runs first, and the motion is then also kept in the run state as
  // SecondWaitMotion.
  TThreadOps::SetWaitIconMotion(thread, motion);
  thread.RunState.SecondWaitMotion = motion;
}

bool TRunLoopThreadOps::SaveGame(TRukScript& thread, const std::string& file, bool compress) {
  return thread.SaveGame(file, compress);
}

void TRunLoopThreadOps::LoadGame(TRukScript& thread, const std::string& file) { thread.LoadGame(file); }

void TRunLoopThreadOps::DeleteSaveFile(TRukScript&, const std::string& file) { DeleteWrittenFile("SaveData\\" + file); }

bool TRunLoopThreadOps::Finished(TRukScript& thread) {
  // All three must hold: the reader is at its end, the top routine is running, and no system
  // request is pending. A script at its end that still waits is not finished.
  return thread.Reader().AtEnd() && thread.TopRoutine().WaitState == TWaitState::Running &&
         thread.RunState.PendingAction == TRukSystemRequest::None;
}

}  // namespace vnrun
