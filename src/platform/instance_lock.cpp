#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace vnrun {

namespace {

std::string LockFolder() {
  // The runtime folder is private to the user and cleared at log-out; the
  // temporary folder is the fall-back where a session has none.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st;
  if (runtime && *runtime == '/' && ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) return runtime;
  std::error_code ec;
  std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  return ec ? std::string("/tmp") : temp.string();
}

uint64_t Fnv1a64(const std::string& text) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

}  // namespace

std::string InstanceLockPath(const std::string& key) {
  char name[48];
  std::snprintf(name, sizeof name, "vnrun-%016llx.lock", static_cast<unsigned long long>(Fnv1a64(key)));
  return LockFolder() + "/" + name;
}

TInstanceLock::~TInstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

TInstanceLockResult TInstanceLock::Acquire(const std::string& key, std::unique_ptr<TInstanceLock>& lock,
                                           std::string* error) {
  lock.reset();
  const std::string path = InstanceLockPath(key);
  // O_NOFOLLOW: in a shared temporary folder a planted link must not make us
  // create or lock a file elsewhere.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    if (error) *error = path + ": " + std::strerror(errno);
    return TInstanceLockResult::Unavailable;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int e = errno;
    ::close(fd);
    if (e == EWOULDBLOCK) return TInstanceLockResult::Busy;
    if (error) *error = path + ": " + std::strerror(e);
    return TInstanceLockResult::Unavailable;
  }
  lock.reset(new TInstanceLock(fd, path));
  return TInstanceLockResult::Acquired;
}

}  // namespace vnrun
