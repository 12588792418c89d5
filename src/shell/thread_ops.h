// The operations of a script thread that the frame loop calls: its frame,
// its event labels, its auto/skip mode and its saves. In play they forward
// to the interpreter's run loop (TRunLoopThreadOps, run_loop_ops.h).
#pragma once

#include <string>

namespace vnrun {

class TRukScript;

class TThreadOps {
 public:
  virtual ~TThreadOps() = default;
  // One frame of the thread: time advances by elapsed; statements run only
  // when run is set. Clears the thread's pending system action first.
  virtual void Frame(TRukScript& thread, int elapsed, bool acceptInput, bool run) = 0;
  // Calls the first of the two labels the thread's scripts hold; false when
  // neither exists (no error).
  virtual bool FireEvent(TRukScript& thread, const std::string& label, const std::string& second) = 0;
  virtual void CancelAutoSkip(TRukScript& thread, bool force) = 0;
  virtual bool CanView(TRukScript&) { return true; }
  virtual bool CanSkip(TRukScript&) { return true; }
  virtual bool CanAuto(TRukScript&) { return true; }
  virtual bool CanLogSkip(TRukScript&) { return true; }
  virtual bool CanSceneReturn(TRukScript&) { return false; }
  virtual bool CanSceneSkip(TRukScript&) { return false; }
  virtual void SceneReturn(TRukScript&) {}
  virtual bool SaveGame(TRukScript&, const std::string& /*file*/, bool /*compress*/) { return false; }
  virtual void LoadGame(TRukScript&, const std::string& /*file*/) {}
  virtual bool SaveFileExists(TRukScript&, const std::string& file);
  virtual void DeleteSaveFile(TRukScript&, const std::string& /*file*/) {}
  // The motion the thread's second wait icon shows at its next animation step.
  virtual void SetWaitIconMotion(TRukScript&, const std::string& motion) { LastWaitIconMotion = motion; }
  // True when the thread has nothing left to run: its script ran off its
  // end and nothing waits (a headless run ends there).
  virtual bool Finished(TRukScript& thread) = 0;

  std::string LastWaitIconMotion;
};

}  // namespace vnrun
