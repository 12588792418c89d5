// The thread operations the frame loop uses in play: each forwards to the
// interpreter's own run loop (frames, wait states, event labels, modes).
#pragma once

#include "shell/thread_ops.h"

namespace vnrun {

class TRunLoopThreadOps : public TThreadOps {
 public:
  void Frame(TRukScript& thread, int elapsed, bool acceptInput, bool run) override;
  bool FireEvent(TRukScript& thread, const std::string& label, const std::string& second) override;
  void CancelAutoSkip(TRukScript& thread, bool force) override;
  bool CanView(TRukScript& thread) override;
  bool CanSkip(TRukScript& thread) override;
  bool CanAuto(TRukScript& thread) override;
  bool CanLogSkip(TRukScript& thread) override;
  bool CanSceneReturn(TRukScript& thread) override;
  bool CanSceneSkip(TRukScript& thread) override;
  void SceneReturn(TRukScript& thread) override;
  void SetWaitIconMotion(TRukScript& thread, const std::string& motion) override;
  bool Finished(TRukScript& thread) override;
  bool SaveGame(TRukScript& thread, const std::string& file, bool compress) override;
  void LoadGame(TRukScript& thread, const std::string& file) override;
  void DeleteSaveFile(TRukScript& thread, const std::string& file) override;
};

}  // namespace vnrun
