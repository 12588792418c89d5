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

// A folder only this user can write to: no link, a folder, owned by us, not
// writable by group or others.
bool PrivateFolder(const std::string& path, std::string* why) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    *why = path + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    *why = path + ": not a folder";
    return false;
  }
  if (st.st_uid != ::geteuid()) {
    *why = path + ": owned by another user";
    return false;
  }
  if ((st.st_mode & 0022) != 0) {
    *why = path + ": writable by other users";
    return false;
  }
  return true;
}

uint64_t Fnv1a64(const void* data, size_t size, uint64_t h = 0xcbf29ce484222325ull) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) {
    h ^= p[i];
    h *= 0x100000001b3ull;
  }
  return h;
}

std::string LockName(const char* kind, uint64_t key) {
  char name[48];
  std::snprintf(name, sizeof name, "vnrun-%s%016llx.lock", kind, static_cast<unsigned long long>(key));
  return name;
}

}  // namespace

std::string InstanceLockFolder(std::string* error) {
  std::string why;
  // The runtime folder is private to the user and cleared at log-out; it is
  // used only when it is what it claims to be.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
    if (PrivateFolder(runtime, &why)) return runtime;
    std::fprintf(stderr, "vnrun: XDG_RUNTIME_DIR is not used for the single-instance lock (%s)\n", why.c_str());
  }
  std::error_code ec;
  std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  const std::string folder = (ec ? std::string("/tmp") : temp.string()) + "/vnrun-" + std::to_string(::geteuid());
  // In a shared temporary folder another user may have made the name first:
  // then it is not ours, and no lock is better than one they can hold.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    if (error) *error = folder + ": " + std::strerror(errno);
    return {};
  }
  if (!PrivateFolder(folder, &why)) {
    if (error) *error = why;
    return {};
  }
  return folder;
}

TInstanceLock::~TInstanceLock() {
  for (int fd : fds_) ::close(fd);
}

TInstanceLockResult TInstanceLock::Acquire(const std::string& gameFolder, std::unique_ptr<TInstanceLock>& lock,
                                           std::string* error) {
  lock.reset();
  const std::string folder = InstanceLockFolder(error);
  if (folder.empty()) return TInstanceLockResult::Unavailable;
  std::unique_ptr<TInstanceLock> held(new TInstanceLock());
  held->paths_.push_back(folder + "/" + LockName("", Fnv1a64(gameFolder.data(), gameFolder.size())));
  // The same folder reached by another path (a bind mount) is the same game.
  if (struct stat st{}; ::stat(gameFolder.c_str(), &st) == 0) {
    const uint64_t dev = st.st_dev, ino = st.st_ino;
    held->paths_.push_back(folder + "/" + LockName("i", Fnv1a64(&ino, sizeof ino, Fnv1a64(&dev, sizeof dev))));
  }
  for (const std::string& path : held->paths_) {
    // O_NOFOLLOW: a link in the lock's place is never followed.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      if (error) *error = path + ": " + std::strerror(errno);
      return TInstanceLockResult::Unavailable;
    }
    held->fds_.push_back(fd);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int e = errno;
      if (e == EWOULDBLOCK) return TInstanceLockResult::Busy;
      if (error) *error = path + ": " + std::strerror(e);
      return TInstanceLockResult::Unavailable;
    }
  }
  lock = std::move(held);
  return TInstanceLockResult::Acquired;
}

}  // namespace vnrun
