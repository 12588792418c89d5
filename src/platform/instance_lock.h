// The single-instance guard: an exclusive flock on a lock file named after
// the game folder's canonical path, in $XDG_RUNTIME_DIR or else the temporary
// folder. The lock lives as long as the object (and ends with the process, so
// a crash never leaves a stale lock behind).
#pragma once

#include <memory>
#include <string>

namespace vnrun {

enum class TInstanceLockResult {
  Acquired,
  Busy,         // another process holds the lock for this game
  Unavailable,  // no lock file could be made (LastError says why)
};

class TInstanceLock {
 public:
  ~TInstanceLock();
  TInstanceLock(const TInstanceLock&) = delete;
  TInstanceLock& operator=(const TInstanceLock&) = delete;

  // Takes the lock for key (a canonical game folder). lock receives it only
  // when the answer is Acquired; error a reason otherwise.
  static TInstanceLockResult Acquire(const std::string& key, std::unique_ptr<TInstanceLock>& lock, std::string* error);

  const std::string& Path() const { return path_; }

 private:
  TInstanceLock(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  std::string path_;
};

// The lock file of a key: "<folder>/vnrun-<16 hex digits>.lock".
std::string InstanceLockPath(const std::string& key);

}  // namespace vnrun
