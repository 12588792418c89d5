// Where files a script names for writing may land: the table of names a
// hostile game might try, against a game folder, a home with its user
// folders, and a place outside both.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/sjis_utf8.h"
#include "objects/script_output.h"
#include "platform/user_folders.h"
#include "support/env_scope.h"
#include "support/game_folder_scope.h"

namespace vnrun {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

using test::TEnvScope;

class ScriptOutput : public test::TGameFolderScope, public ::testing::Test {
 protected:
  // The fixture's home lies inside outside_, apart from the game folder, and HOME, XDG_CONFIG_HOME
  // and XDG_DATA_HOME are pointed into it, so the user folders resolve under a known tree.
  ScriptOutput()
      : home_(outside_ / "home"),
        homeScope_("HOME", home_),
        configScope_("XDG_CONFIG_HOME", home_ + "/.config"),
        dataScope_("XDG_DATA_HOME", home_ + "/.local/share") {
    // The config folder must exist before user-dirs.dirs is written into it; the file names only
    // documents (under $HOME) and pictures (an absolute path elsewhere), so every other user
    // folder has to fall back to a default.
    fs::create_directories(home_ + "/.config");
    // The documents folder is renamed, as a Japanese desktop does.
    outside_.WriteFile("home/.config/user-dirs.dirs",
                       "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/文書\"\n"
                       "XDG_PICTURES_DIR=\"/nowhere/else\"\n");
    // Documents, Desktop and the game's SaveData are created so the table below can expect writes
    // there to succeed.
    fs::create_directories(home_ + "/文書");
    fs::create_directories(home_ + "/Desktop");
    fs::create_directories(folder_ / "SaveData");
  }
  // Game names are Shift-JIS.
  static std::string Sjis(const std::string& utf8) { return UTF8ToSJIS(utf8); }

  // outside_ is declared before home_, so it exists when the constructor builds home_ from it;
  // reordering these fields breaks that.
  test::TTempFolder outside_;
  std::string home_;
  TEnvScope homeScope_, configScope_, dataScope_;
};

// Desktop and Videos are not in user-dirs.dirs and fall back to home_ plus their usual name.
// Pictures is taken as written even though it lies outside home_.
TEST_F(ScriptOutput, UserFoldersComeFromUserDirsElseFromHome) {
  EXPECT_EQ(UserFolderPath(TUserFolder::Documents), home_ + "/文書");
  EXPECT_EQ(UserFolderPath(TUserFolder::Pictures), "/nowhere/else");
  EXPECT_EQ(UserFolderPath(TUserFolder::Desktop), home_ + "/Desktop");
  EXPECT_EQ(UserFolderPath(TUserFolder::Videos), home_ + "/Videos");
  EXPECT_EQ(UserFolderPath(TUserFolder::DataHome), home_ + "/.local/share");
  EXPECT_EQ(UserFolderPath(TUserFolder::Home), home_);
}

// Both separators are accepted, and an absolute name is allowed when it lands in the game folder
// or in a user folder. Any ".." that leaves those folders is refused, and so are home_ itself and
// the empty name.
TEST_F(ScriptOutput, NamesLandInsideTheAllowedFoldersOnly) {
  const std::string game = folder_.Path();
  struct TCase {
    std::string name;      // UTF-8 here, Shift-JIS to the call
    std::string expected;  // the file written, empty when refused
  } cases[] = {
      {"list.txt", game + "/list.txt"},
      {"SaveData\\out.txt", game + "/SaveData/out.txt"},
      {"new\\folder\\out.txt", game + "/new/folder/out.txt"},
      {game + "\\abs.txt", game + "/abs.txt"},
      {game + "/SaveData/abs2.txt", game + "/SaveData/abs2.txt"},
      {home_ + "\\文書\\メモ.txt", home_ + "/文書/メモ.txt"},
      {home_ + "/Desktop/note.txt", home_ + "/Desktop/note.txt"},
      {"..\\escape.txt", ""},
      {"SaveData\\..\\..\\escape.txt", ""},
      {game + "/../escape.txt", ""},
      {home_ + "/文書/../.bashrc", ""},
      {home_ + "/.bashrc", ""},
      {outside_ / "elsewhere.txt", ""},
      {"/etc/vnrun-test", ""},
      {"", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ScriptOutputPath(Sjis(c.name)), c.expected);
    // The write succeeds exactly when the path resolves, and the CR LF comes back byte for byte.
    EXPECT_EQ(WriteScriptOutputFile(Sjis(c.name), "line\r\n"), !c.expected.empty());
    if (!c.expected.empty()) {
      EXPECT_EQ(Slurp(c.expected), "line\r\n");
    }
  }
  // Besides the empty answers, the refused names must have left no file where they pointed.
  EXPECT_FALSE(fs::exists(outside_ / "escape.txt"));
  EXPECT_FALSE(fs::exists(outside_ / "elsewhere.txt"));
  EXPECT_FALSE(fs::exists(home_ + "/.bashrc"));
}

// A directory link and a file link are planted inside the game folder, both pointing into
// outside_.
TEST_F(ScriptOutput, LinksPlantedInTheGameFolderAreNotFollowed) {
  outside_.WriteFile("victim.txt", "precious");
  fs::create_directories(outside_ / "victims");
  fs::create_directory_symlink(outside_ / "victims", folder_ / "out");
  fs::create_symlink(outside_ / "victim.txt", folder_ / "SaveData/planted.txt");

  // The relative and the absolute name both pass through the directory link, and both are refused.
  EXPECT_FALSE(WriteScriptOutputFile("out\\x.txt", "bytes"));
  EXPECT_FALSE(WriteScriptOutputFile(Sjis(folder_.Path() + "/out/x.txt"), "bytes"));
  EXPECT_TRUE(fs::is_empty(outside_ / "victims"));
  // A link where the file itself goes is replaced by the file, never written
  // through.
  EXPECT_TRUE(WriteScriptOutputFile("SaveData\\planted.txt", "new"));
  // The file link was replaced rather than followed: the target keeps its text and the name now
  // holds a plain file.
  EXPECT_EQ(Slurp(outside_ / "victim.txt"), "precious");
  EXPECT_FALSE(fs::is_symlink(folder_ / "SaveData/planted.txt"));
  EXPECT_EQ(Slurp(folder_ / "SaveData/planted.txt"), "new");
}

// The write runs in a forked child, so the file-size limit and the ignored SIGXFSZ touch only that
// child. With the signal ignored, a 1 << 20 byte write past the 4096-byte limit fails instead of
// killing the process.
TEST_F(ScriptOutput, AFailedWriteLeavesTheOldFileWhole) {
  const std::string target = home_ + "/文書/keep.txt";
  outside_.WriteFile("home/文書/keep.txt", "old");
  // A file-size limit makes the write fail part way, whoever runs the test.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::_exit(WriteScriptOutputFile(Sjis(target), std::string(1 << 20, 'x')) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // WIFEXITED rules out a death by signal. Exit code 1 means the call itself reported failure.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_EQ(Slurp(target), "old");
}

}  // namespace
}  // namespace vnrun
