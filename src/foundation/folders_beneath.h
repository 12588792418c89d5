// Reaching folders and files beneath a base folder without ever leaving it.
//
// A game folder is untrusted: it arrives as an archive, and archives carry
// symbolic links. Everything the engine writes under the game folder is
// reached from an open descriptor of the base, one component at a time: a
// relative link that stays inside the base is followed; a link that climbs
// out of it, an absolute link (even one naming a place inside) and a /proc
// "magic" link are refused. The kernel does this itself with openat2
// (RESOLVE_BENEATH); where it lacks openat2 the same walk is done here with
// O_NOFOLLOW, expanding each link by hand.
#pragma once

#include <string_view>

namespace vnrun {

// An owned file descriptor.
class TUniqueFd {
 public:
  TUniqueFd() = default;
  explicit TUniqueFd(int fd) : fd_(fd) {}
  ~TUniqueFd() { Reset(); }
  TUniqueFd(TUniqueFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  TUniqueFd& operator=(TUniqueFd&& other) noexcept;
  TUniqueFd(const TUniqueFd&) = delete;
  TUniqueFd& operator=(const TUniqueFd&) = delete;

  int Get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void Reset(int fd = -1);
  // Hands the descriptor over to the caller.
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

enum class TBeneath {
  Ok,
  Missing,  // a component does not exist
  Leaves,   // the path would leave the base (a link out, an absolute or magic link)
  Failed,   // anything else: not a folder, a link loop, no permission
};

// Opens the folder at relative ('/'-separated; empty or "." is the base
// itself) beneath the open folder baseFd, for reading its entries and as the
// folder of *at() calls. With create, missing folders are made (mode 0755).
TBeneath OpenFolderBeneath(int baseFd, std::string_view relative, bool create, TUniqueFd& folder);
// Opens the file at relative beneath baseFd with flags (O_CLOEXEC is added);
// a link as the last component is followed under the same rule as folders.
TBeneath OpenFileBeneath(int baseFd, std::string_view relative, int flags, TUniqueFd& file);

// Tests: walk by hand as on a kernel without openat2 (true), or use openat2
// when the kernel has it (false, the default).
void ForceBeneathFallbackForTests(bool on);

}  // namespace vnrun
