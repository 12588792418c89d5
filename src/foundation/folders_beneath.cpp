#include "foundation/folders_beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <deque>
#include <string>
#include <vector>

namespace vnrun {

TUniqueFd& TUniqueFd::operator=(TUniqueFd&& other) noexcept {
  if (this != &other) {
    Reset(other.fd_);
    other.fd_ = -1;
  }
  return *this;
}

void TUniqueFd::Reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

namespace {

std::atomic<bool> gForceFallback{false};
std::atomic<bool> gKernelLacksOpenat2{false};

// The kernel's own bound on the links one lookup follows.
constexpr int kMaxLinks = 40;
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

TBeneath FromErrno(int e) {
  switch (e) {
    case ENOENT:
      return TBeneath::Missing;
    case EXDEV:
      return TBeneath::Leaves;
    default:
      return TBeneath::Failed;
  }
}

// openat2 confined beneath dirFd; -1 with errno ENOSYS where the kernel (or
// a sandbox's system-call filter) does not offer it.
int OpenBeneathByKernel(int dirFd, const std::string& path, int flags) {
  if (gForceFallback.load(std::memory_order_relaxed) || gKernelLacksOpenat2.load(std::memory_order_relaxed)) {
    errno = ENOSYS;
    return -1;
  }
  open_how how{};
  how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  long fd;
  do fd = ::syscall(SYS_openat2, dirFd, path.c_str(), &how, sizeof how);
  while (fd < 0 && errno == EINTR);
  // Some sandboxes answer EPERM for system calls they do not know.
  if (fd < 0 && (errno == ENOSYS || errno == EPERM)) {
    gKernelLacksOpenat2.store(true, std::memory_order_relaxed);
    errno = ENOSYS;
  }
  return static_cast<int>(fd);
}

void Split(std::string_view path, std::deque<std::string>& into, bool front) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > start) parts.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  if (front)
    into.insert(into.begin(), parts.begin(), parts.end());
  else
    into.insert(into.end(), parts.begin(), parts.end());
}

// The walk by hand: one open folder per level below the base, so ".." goes
// back to the folder the walk came from and never above the base; every link
// met is read and its target walked in its place.
class THandWalk {
 public:
  explicit THandWalk(int baseFd) {
    levels_.emplace_back(::fcntl(baseFd, F_DUPFD_CLOEXEC, 0));
    if (!levels_.back()) failed_ = true;
  }

  // Walks relative; the last component is opened with fileFlags as a file
  // when fileFlags >= 0, else the whole path is taken as folders.
  TBeneath Walk(std::string_view relative, bool create, int fileFlags, TUniqueFd& out) {
    if (failed_) return TBeneath::Failed;
    std::deque<std::string> pending;
    Split(relative, pending, false);
    bool lastWasFolder = true;
    while (!pending.empty()) {
      std::string part = std::move(pending.front());
      pending.pop_front();
      lastWasFolder = true;
      if (part == ".") continue;
      if (part == "..") {
        if (levels_.size() == 1) return TBeneath::Leaves;
        levels_.pop_back();
        continue;
      }
      struct stat st {};
      if (::fstatat(Top(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return FromErrno(errno);
        if (fileFlags >= 0 && pending.empty()) {
          // A file to create, or a missing one.
          lastWasFolder = false;
          return OpenFile(part, fileFlags, out);
        }
        if (!create) return TBeneath::Missing;
        if (::mkdirat(Top(), part.c_str(), 0755) != 0 && errno != EEXIST) return FromErrno(errno);
        if (::fstatat(Top(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return FromErrno(errno);
      }
      if (S_ISLNK(st.st_mode)) {
        if (fileFlags >= 0 && pending.empty() && (fileFlags & O_NOFOLLOW)) return TBeneath::Failed;
        TBeneath expanded = Expand(part, pending);
        if (expanded != TBeneath::Ok) return expanded;
        continue;
      }
      if (fileFlags >= 0 && pending.empty()) {
        lastWasFolder = false;
        return OpenFile(part, fileFlags, out);
      }
      if (!S_ISDIR(st.st_mode)) return TBeneath::Failed;
      TUniqueFd next(::openat(Top(), part.c_str(), kFolderFlags | O_NOFOLLOW));
      // A link swapped in since the stat fails here: never followed.
      if (!next) return errno == ENOENT ? TBeneath::Missing : TBeneath::Failed;
      levels_.push_back(std::move(next));
    }
    if (fileFlags >= 0 && lastWasFolder) {
      // The path named a folder ("x/.." or a link to one): open it as the
      // caller asked, who will find it is not a file.
      out.Reset(::openat(Top(), ".", fileFlags | O_CLOEXEC));
      return out ? TBeneath::Ok : FromErrno(errno);
    }
    out = std::move(levels_.back());
    return TBeneath::Ok;
  }

 private:
  int Top() const { return levels_.back().Get(); }

  TBeneath OpenFile(const std::string& part, int flags, TUniqueFd& out) {
    out.Reset(::openat(Top(), part.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0644));
    return out ? TBeneath::Ok : FromErrno(errno);
  }

  // Puts the target of the link part in front of the components still to
  // walk.
  TBeneath Expand(const std::string& part, std::deque<std::string>& pending) {
    if (++links_ > kMaxLinks) return TBeneath::Failed;
    std::string target(4096, '\0');
    const ssize_t n = ::readlinkat(Top(), part.c_str(), target.data(), target.size());
    if (n < 0) return FromErrno(errno);
    if (static_cast<size_t>(n) >= target.size()) return TBeneath::Failed;
    target.resize(static_cast<size_t>(n));
    if (target.empty()) return TBeneath::Missing;
    if (target[0] == '/') return TBeneath::Leaves;
    Split(target, pending, true);
    return TBeneath::Ok;
  }

  std::vector<TUniqueFd> levels_;
  int links_ = 0;
  bool failed_ = false;
};

std::string PathOrDot(std::string_view relative) { return relative.empty() ? std::string(".") : std::string(relative); }

}  // namespace

TBeneath OpenFolderBeneath(int baseFd, std::string_view relative, bool create, TUniqueFd& folder) {
  folder.Reset();
  const int fd = OpenBeneathByKernel(baseFd, PathOrDot(relative), kFolderFlags);
  if (fd >= 0) {
    folder.Reset(fd);
    return TBeneath::Ok;
  }
  // Missing folders are made by the hand walk, which creates each one
  // inside the folder it has just opened.
  if (errno != ENOSYS && !(errno == ENOENT && create)) return FromErrno(errno);
  return THandWalk(baseFd).Walk(relative, create, -1, folder);
}

TBeneath OpenFileBeneath(int baseFd, std::string_view relative, int flags, TUniqueFd& file) {
  file.Reset();
  if (relative.empty()) return TBeneath::Missing;
  const int fd = OpenBeneathByKernel(baseFd, std::string(relative), flags);
  if (fd >= 0) {
    file.Reset(fd);
    return TBeneath::Ok;
  }
  if (errno != ENOSYS) return FromErrno(errno);
  return THandWalk(baseFd).Walk(relative, false, flags, file);
}

void ForceBeneathFallbackForTests(bool on) { gForceFallback.store(on, std::memory_order_relaxed); }

}  // namespace vnrun
