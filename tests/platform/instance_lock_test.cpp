// The single-instance lock must not be blocked by another user, nor be
// fooled by a second path to the same game folder.
#include "platform/instance_lock.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "support/pack_builder.h"

using namespace vnrun;
namespace fs = std::filesystem;

namespace {

// Sets an environment variable for the test's lifetime.
class TEnvScope {
 public:
  TEnvScope(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~TEnvScope() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class InstanceLock : public ::testing::Test {
 protected:
  test::TTempFolder temp_;
  test::TTempFolder game_;
  TEnvScope tmpdir_{"TMPDIR", temp_.Path()};
  const std::string userFolder_ = temp_ / ("vnrun-" + std::to_string(::geteuid()));
};

TEST_F(InstanceLock, ASecondHolderIsBusyUntilTheFirstEnds) {
  TEnvScope runtime("XDG_RUNTIME_DIR", "");
  std::unique_ptr<TInstanceLock> first, second;
  std::string error;
  ASSERT_EQ(TInstanceLock::Acquire(game_.Path(), first, &error), TInstanceLockResult::Acquired) << error;
  EXPECT_EQ(TInstanceLock::Acquire(game_.Path(), second, &error), TInstanceLockResult::Busy);
  EXPECT_EQ(second, nullptr);
  // Made private to this user in the temporary folder.
  struct stat st {};
  ASSERT_EQ(::lstat(userFolder_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  for (const std::string& path : first->Paths()) EXPECT_EQ(fs::path(path).parent_path(), userFolder_);
  first.reset();
  EXPECT_EQ(TInstanceLock::Acquire(game_.Path(), second, &error), TInstanceLockResult::Acquired) << error;
}

TEST_F(InstanceLock, FoldersOthersControlAreRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "handing a folder to another user needs root";
  constexpr uid_t kOther = 54321;
  // A runtime folder that is not this user's: the lock goes to the private
  // folder instead.
  const std::string fake = temp_ / "runtime";
  fs::create_directory(fake);
  ASSERT_EQ(::chown(fake.c_str(), kOther, kOther), 0);
  std::string error;
  {
    TEnvScope runtime("XDG_RUNTIME_DIR", fake);
    std::unique_ptr<TInstanceLock> lock;
    ASSERT_EQ(TInstanceLock::Acquire(game_.Path(), lock, &error), TInstanceLockResult::Acquired) << error;
    EXPECT_TRUE(fs::is_empty(fake));
    EXPECT_EQ(fs::path(lock->Paths()[0]).parent_path(), userFolder_);
  }
  // The private folder's name taken first by someone else, by a link, or
  // left writable to others: no lock rather than one others can hold.
  TEnvScope runtime("XDG_RUNTIME_DIR", "");
  const auto plant = [&](const char* kind) {
    fs::remove_all(userFolder_);
    if (std::string(kind) == "link") {
      fs::create_directory_symlink(fake, userFolder_);
      return;
    }
    fs::create_directory(userFolder_);
    if (std::string(kind) == "other") {
      ASSERT_EQ(::chown(userFolder_.c_str(), kOther, kOther), 0);
    }
    if (std::string(kind) == "open") {
      ASSERT_EQ(::chmod(userFolder_.c_str(), 0777), 0);
    }
  };
  for (const char* kind : {"other", "link", "open"}) {
    plant(kind);
    std::unique_ptr<TInstanceLock> lock;
    error.clear();
    EXPECT_EQ(TInstanceLock::Acquire(game_.Path(), lock, &error), TInstanceLockResult::Unavailable) << kind;
    EXPECT_NE(error.find(userFolder_), std::string::npos) << kind << ": " << error;
  }
  EXPECT_TRUE(fs::is_empty(fake));
}

TEST_F(InstanceLock, ABindMountOfTheGameFolderIsTheSameGame) {
  TEnvScope runtime("XDG_RUNTIME_DIR", "");
  test::TTempFolder mountPoint;
  // In a mount namespace of its own, so the mount ends with the child.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(game_.Path().c_str(), mountPoint.Path().c_str(), nullptr, MS_BIND, nullptr) != 0)
      ::_exit(2);
    std::unique_ptr<TInstanceLock> first, second;
    const bool ok = TInstanceLock::Acquire(game_.Path(), first, nullptr) == TInstanceLockResult::Acquired &&
                    TInstanceLock::Acquire(mountPoint.Path(), second, nullptr) == TInstanceLockResult::Busy;
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no bind mount in a private mount namespace here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
