// The single-instance guard: exclusive flocks on lock files named after the
// game folder, one by its canonical path and one by its device and inode (so
// a bind mount of the same folder is the same game). The files live in
// $XDG_RUNTIME_DIR when that is a folder of this user's, else in a per-user
// folder of mode 0700 under the temporary folder, never in a folder another
// user can write to. The locks live as long as the object (and end with the
// process, so a crash never leaves a stale lock behind).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace vnrun {

enum class TInstanceLockResult {
  Acquired,
  Busy,         // another process holds the lock for this game
  Unavailable,  // no lock file could be made (the error says why)
};

class TInstanceLock {
 public:
  ~TInstanceLock();
  TInstanceLock(const TInstanceLock&) = delete;
  TInstanceLock& operator=(const TInstanceLock&) = delete;

  // Takes the locks for the game folder (its canonical path). lock receives
  // them only when the answer is Acquired; error a reason otherwise.
  static TInstanceLockResult Acquire(const std::string& gameFolder, std::unique_ptr<TInstanceLock>& lock,
                                     std::string* error);

  const std::vector<std::string>& Paths() const { return paths_; }

 private:
  TInstanceLock() = default;
  std::vector<int> fds_;
  std::vector<std::string> paths_;
};

// The folder lock files go to; empty, with error set, when none is safe:
// $XDG_RUNTIME_DIR when it is a folder owned by this user, else
// "<temporary folder>/vnrun-<uid>", made with mode 0700 when missing and
// refused when it is a link, not a folder, owned by someone else or
// writable by others.
std::string InstanceLockFolder(std::string* error);

}  // namespace vnrun
