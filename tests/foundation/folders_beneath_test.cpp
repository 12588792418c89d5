// Both ways of staying beneath a base: the kernel's openat2 and the walk by
// hand of kernels without it must give the same answers for every kind of
// link a hostile folder can hold.
#include "foundation/folders_beneath.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/pack_builder.h"

using namespace vnrun;
namespace fs = std::filesystem;

namespace {

class FoldersBeneath : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // true forces the walk by hand and false allows openat2, and TearDown puts it back to false
    // for the tests that follow.
    ForceBeneathFallbackForTests(GetParam());
    fs::create_directories(base_ / "inside/deep");
    fs::create_directories(outside_.Path());
    outside_.WriteFile("secret.txt", "secret");
    base_.WriteFile("inside/target.txt", "target");
    base_.WriteFile("file.txt", "file");
    // The links built next are: relative links that stay inside (one of them climbs and comes
    // back), relative links that climb out, an absolute link that points inside, an absolute link
    // that points outside, a /proc link, a two-link loop, and file links inside and out.
    fs::create_directory_symlink("inside", base_ / "rel_in");
    fs::create_directory_symlink("inside/../inside", base_ / "rel_climb_in");
    fs::create_directory_symlink("../inside/deep", base_ / "inside/up_in");
    fs::create_directory_symlink(fs::relative(outside_.Path(), base_.Path()), base_ / "rel_out");
    fs::create_directory_symlink(fs::relative(outside_.Path(), base_ / "inside"), base_ / "inside/up_out");
    // This link points inside but uses an absolute path, and the cases expect Leaves for it, so an
    // absolute target is refused even when it lands inside.
    fs::create_directory_symlink(base_ / "inside", base_ / "abs_in");
    fs::create_directory_symlink(outside_.Path(), base_ / "abs_out");
    fs::create_directory_symlink("/proc/self/cwd", base_ / "proc");
    // The two links point at each other, so resolving never ends, and the cases expect Failed
    // rather than Leaves.
    fs::create_symlink("loop_b", base_ / "loop_a");
    fs::create_symlink("loop_a", base_ / "loop_b");
    fs::create_symlink("inside/target.txt", base_ / "file_in");
    fs::create_symlink(fs::relative(outside_ / "secret.txt", base_.Path()), base_ / "file_out");
    // Every call resolves against this handle, and O_DIRECTORY makes the open fail unless the base
    // is a folder.
    baseFd_.Reset(::open(base_.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(baseFd_);
  }
  void TearDown() override { ForceBeneathFallbackForTests(false); }

  // Comparing inode numbers shows which folder or file a handle reached without rebuilding its
  // path; a failed fstat or stat gives 0.
  static ino_t InodeOf(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? st.st_ino : 0;
  }
  static ino_t InodeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  }

  test::TTempFolder base_;
  test::TTempFolder outside_;
  TUniqueFd baseFd_;
};

TEST_P(FoldersBeneath, FoldersInsideAreReachedAndLinksOutAreRefused) {
  struct TCase {
    const char* relative;
    TBeneath expected;
    const char* reaches;  // the folder reached, relative to the base
  };
  const TCase cases[] = {
      {"", TBeneath::Ok, "."},
      {"inside/deep", TBeneath::Ok, "inside/deep"},
      {"rel_in/deep", TBeneath::Ok, "inside/deep"},
      {"rel_climb_in", TBeneath::Ok, "inside"},
      {"inside/up_in", TBeneath::Ok, "inside/deep"},
      {"inside/deep/../..", TBeneath::Ok, "."},
      {"rel_out", TBeneath::Leaves, nullptr},
      {"inside/up_out", TBeneath::Leaves, nullptr},
      {"abs_in", TBeneath::Leaves, nullptr},
      {"abs_out", TBeneath::Leaves, nullptr},
      {"proc", TBeneath::Leaves, nullptr},
      {"..", TBeneath::Leaves, nullptr},
      {"inside/../..", TBeneath::Leaves, nullptr},
      {"loop_a", TBeneath::Failed, nullptr},
      {"file.txt", TBeneath::Failed, nullptr},
      {"missing/deeper", TBeneath::Missing, nullptr},
  };
  for (const TCase& c : cases) {
    TUniqueFd folder;
    EXPECT_EQ(OpenFolderBeneath(baseFd_.Get(), c.relative, false, folder), c.expected) << c.relative;
    if (c.reaches) {
      EXPECT_EQ(InodeOf(folder.Get()), InodeOf(base_ / c.reaches)) << c.relative;
    } else {
      // On any result but Ok the output handle must be left empty.
      EXPECT_FALSE(folder) << c.relative;
    }
  }
}

TEST_P(FoldersBeneath, FilesFollowOnlyLinksThatStayInside) {
  TUniqueFd file;
  ASSERT_EQ(OpenFileBeneath(baseFd_.Get(), "file_in", O_RDONLY, file), TBeneath::Ok);
  EXPECT_EQ(InodeOf(file.Get()), InodeOf(base_ / "inside/target.txt"));
  EXPECT_EQ(OpenFileBeneath(baseFd_.Get(), "rel_in/target.txt", O_RDONLY, file), TBeneath::Ok);
  for (const char* refused : {"file_out", "rel_out/secret.txt", "abs_in/target.txt", "inside/up_out/secret.txt"}) {
    EXPECT_EQ(OpenFileBeneath(baseFd_.Get(), refused, O_RDONLY, file), TBeneath::Leaves) << refused;
    EXPECT_FALSE(file);
  }
  // With O_NOFOLLOW a link as the last part gives Failed instead of being followed.
  EXPECT_EQ(OpenFileBeneath(baseFd_.Get(), "file_in", O_RDONLY | O_NOFOLLOW, file), TBeneath::Failed);
  EXPECT_EQ(OpenFileBeneath(baseFd_.Get(), "inside/none.txt", O_RDONLY, file), TBeneath::Missing);
}

TEST_P(FoldersBeneath, MissingFoldersAreMadeInsideOnly) {
  TUniqueFd folder;
  // With create set, both missing levels are made under the folder the link reaches, which is
  // base/inside.
  ASSERT_EQ(OpenFolderBeneath(baseFd_.Get(), "rel_in/new/newer", true, folder), TBeneath::Ok);
  EXPECT_TRUE(fs::is_directory(base_ / "inside/new/newer"));
  EXPECT_EQ(InodeOf(folder.Get()), InodeOf(base_ / "inside/new/newer"));

  EXPECT_EQ(OpenFolderBeneath(baseFd_.Get(), "rel_out/new", true, folder), TBeneath::Leaves);
  EXPECT_EQ(OpenFolderBeneath(baseFd_.Get(), "abs_out/new", true, folder), TBeneath::Leaves);
  // The refused creations made nothing outside the base.
  EXPECT_FALSE(fs::exists(outside_ / "new"));
  // A dangling link inside: the folder it names is made where it points.
  fs::create_directory_symlink("inside/later", base_ / "dangling");
  ASSERT_EQ(OpenFolderBeneath(baseFd_.Get(), "dangling/x", true, folder), TBeneath::Ok);
  EXPECT_TRUE(fs::is_directory(base_ / "inside/later/x"));
}

INSTANTIATE_TEST_SUITE_P(KernelAndByHand, FoldersBeneath, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("ByHand") : std::string("Kernel");
                         });

}  // namespace
