// The misc object's commands in a game folder of the test's own, with a home
// whose user folders the test writes, the desktop's opener replaced by one
// that records what it is handed, and a place outside both that hostile
// names aim at.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/error_log.h"
#include "foundation/loose_files.h"
#include "foundation/sjis_utf8.h"
#include "foundation/text_convert.h"
#include "objects/libraries/system_info.h"
#include "platform/desktop_opener.h"
#include "script_runner.h"
#include "support/env_scope.h"

namespace vnrun {
namespace {

namespace fs = std::filesystem;
using test::Lines;
using test::TEnvScope;
using test::TScriptRunner;

// Reads the whole file as bytes; a file that cannot be opened yields an empty string, so a missing
// copy fails the comparison instead of throwing.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Members are built in declaration order: outside_, then home_ and the three environment scopes,
// then run_. The runner therefore starts with HOME and both XDG folders already pointing into the
// test's own home.
class MiscCommands : public ::testing::Test {
 protected:
  MiscCommands()
      : home_(outside_ / "home"),
        homeScope_("HOME", home_),
        configScope_("XDG_CONFIG_HOME", home_ + "/.config"),
        dataScope_("XDG_DATA_HOME", home_ + "/.local/share") {
    // The documents folder renamed, as a Japanese desktop does.
    outside_.WriteFile("home/.config/user-dirs.dirs",
                       "XDG_DOCUMENTS_DIR=\"$HOME/文書\"\nXDG_DESKTOP_DIR=\"/nowhere/desk\"\n");
    // The renamed documents folder must exist, since the file-exists and copy-out tests write into
    // it.
    fs::create_directories(home_ + "/文書");
    // The recording opener is set before any statement runs, so no test reaches the real desktop
    // opener.
    run_.Engine().Opener = &opener_;
    // Every test's statements run after this one, which the fixture issues once with the misc
    // object's name.
    run_.Game().ExecuteCommand("\\scp,misc");
  }

  // One statement (its backslashes stay inside it), given in UTF-8; the
  // error list starts empty.
  void Misc(const std::string& utf8) {
    // Clearing the log first lets each check of Errors() see only what this one statement logged.
    ResetErrorLogState();
    // Statements are written in UTF-8 here but handed to the game as Shift-JIS.
    run_.Game().ExecuteCommand(UTF8ToSJIS(utf8));
  }
  int32_t Answer() { return run_.Int("ResultInt[0]"); }
  // String answers come back as Shift-JIS and are turned into UTF-8 so they can be compared with
  // the UTF-8 literals.
  std::string Text() { return SJISToUTF8(run_.Str("ResultStr[0]")); }
  std::string Game() const { return run_.Folder().Path(); }

  test::TTempFolder outside_;
  std::string home_;
  TEnvScope homeScope_, configScope_, dataScope_;
  // data.txt's "payload" is the content the copy-out test expects in every file it writes.
  TScriptRunner run_{std::vector<test::TPackFile>{{"StartUp.s", Lines({"@@top"})}, {"data.txt", "payload"}}};
  TRecordingOpener opener_;
};

TEST_F(MiscCommands, TextsIdentitiesAndTheClock) {
  Misc("\\crc,\"abc\"");
  EXPECT_EQ(Text(), CRC16Hex("abc"));

  // The seed is fixed: what a game encoded reads back in any later run.
  Misc("\\code,\"セーブ01\",1");
  // The encoded text is checked against a fixed value and then decoded with mode 0, which must
  // give back the original UTF-8 text.
  const std::string encoded = Text();
  EXPECT_EQ(encoded, "5528B5F855DAAE5D");
  Misc("\\code,\"" + encoded + "\",0");
  EXPECT_EQ(Text(), "セーブ01");

  Misc("\\id");
  const std::string first = Text();
  EXPECT_EQ(first.size(), 32u);
  // An id is 32 digits, all uppercase hexadecimal.
  EXPECT_EQ(first.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  Misc("\\id");
  EXPECT_NE(Text(), first);

  Misc("\\tgt");
  // The unsigned difference tolerates the counter wrapping between the two reads (before
  // 4294967295, after 5 gives 6). A clock that went back wraps to a huge difference and fails.
  const auto before = static_cast<uint32_t>(Answer());
  Misc("\\tgt");
  EXPECT_LE(static_cast<uint32_t>(Answer()) - before, 1000u);  // moved on, or not yet, never back
}

TEST_F(MiscCommands, FileNamePartsTakeBothSeparators) {
  struct TCase {
    std::string path, name, extension, folder, changed;  // changed: with ".png"
  } cases[] = {
      {"C:\\Game\\bg\\001.bmp", "001.bmp", ".bmp", "C:\\Game\\bg\\", "C:\\Game\\bg\\001.png"},
      {"/home/a/b.c/readme", "readme", "", "/home/a/b.c/", "/home/a/b.c/readme.png"},
      {"mixed/dir\\x.tar.gz", "x.tar.gz", ".gz", "mixed/dir\\", "mixed/dir\\x.tar.png"},
      // 表 ends in the byte of "\": it separates nothing.
      {"表\\表.txt", "表.txt", ".txt", "表\\", "表\\表.png"},
      {"表", "表", "", "", "表.png"},
      {"", "", "", "", ".png"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.path);
    // Braces hand the path over unquoted, so its backslashes reach the command unchanged. With
    // "mixed/dir\x.tar.gz", the last separator of either kind ends the folder, and the last dot in
    // the name starts the extension. That gives ".gz" and "x.tar.png".
    Misc("\\efn,{" + c.path + "}");
    EXPECT_EQ(Text(), c.name);
    Misc("\\efe,{" + c.path + "}");
    EXPECT_EQ(Text(), c.extension);
    Misc("\\exp,{" + c.path + "}");
    EXPECT_EQ(Text(), c.folder);
    Misc("\\cfe,{" + c.path + "},\".png\"");
    EXPECT_EQ(Text(), c.changed);
  }
}

TEST_F(MiscCommands, FoldersFilesPacksAndSystemInformation) {
  Misc("\\gcd");
  // The game folder is answered with a trailing backslash, like every folder answer in these
  // tests.
  EXPECT_EQ(Text(), Game() + "\\");

  std::ofstream(Game() + "/ReadMe.TXT") << "hello";
  fs::create_directories(Game() + "/manual");
  fs::create_directories(outside_ / "secret");
  std::ofstream(outside_ / "secret/key") << "x";
  fs::create_symlink(outside_ / "secret/key", Game() + "/planted");
  std::ofstream(home_ + "/文書/save.txt") << "x";
  // A map visits its keys in sorted order, not written order; each lookup stands alone, so the
  // order does not matter.
  const std::map<std::string, int> exists = {
      {"readme.txt", 1},
      {"README.txt", 1},
      {Game() + "\\readme.txt", 1},
      {Game() + "/manual", 0},  // a folder is no file
      {"missing.txt", 0},
      {"planted", 0},  // a link leading out
      {"..\\" + fs::path(outside_.Path()).filename().string() + "\\secret\\key", 0},
      {outside_ / "secret/key", 0},
      {home_ + "\\文書\\save.txt", 1},
      {home_ + "/.config/user-dirs.dirs", 0},
      {"/etc/passwd", 0},
      {"", 0},
  };
  for (const auto& [path, answer] : exists) {
    SCOPED_TRACE(path);
    Misc("\\gfe,{" + path + "}");
    EXPECT_EQ(Answer(), answer);
  }

  // Slot 0 answers 1. Every other slot tried, including negative ones, answers 0.
  Misc("\\glpk,0");
  EXPECT_EQ(Answer(), 1);
  for (const char* slot : {"1", "15", "16", "-1"}) {
    Misc(std::string("\\glpk,") + slot);
    EXPECT_EQ(Answer(), 0) << slot;
  }

  class TStandIn : public TSystemInfoProvider {
    bool Get(std::string_view query, std::string& answer) override {
      // Only two queries get an answer; anything else reports failure, which must come back as
      // empty text.
      if (query != "mem,total" && query != "OS,Name") return false;
      answer = query == "OS,Name" ? "Linux" : "3221225472";
      return true;
    }
  };
  InstallSystemInfoProvider(std::make_unique<TStandIn>());
  Misc("\\info,\"mem,total\"");
  EXPECT_EQ(Text(), "3072");
  Misc("\\info,\"OS,Name\"");
  EXPECT_EQ(Text(), "Linux");
  Misc("\\info,\"no,such\"");
  EXPECT_EQ(Text(), "");
  FreeSystemInfoDLL();
  // An unanswered query yields empty text and logs no error.
  EXPECT_TRUE(run_.Errors().empty());
}

TEST_F(MiscCommands, SpecialFoldersComeFromUserDirsElseFromHome) {
  // Documents and desktop come from user-dirs.dirs, with $HOME expanded. The other folders come
  // from fixed names under home. Numbers that have no folder give empty text.
  const std::map<int, std::string> answers = {
      {0x05, home_ + "/文書\\"},
      {0x00, "/nowhere/desk\\"},
      {0x10, "/nowhere/desk\\"},
      {0x0D, home_ + "/Music\\"},
      {0x0E, home_ + "/Videos\\"},
      {0x27, home_ + "/Pictures\\"},
      {0x1A, home_ + "/.local/share\\"},
      {0x1C, home_ + "/.local/share\\"},
      {0x28, home_ + "\\"},
      {0x02, ""},
      {0x99, ""},
      {-1, ""},
  };
  for (const auto& [csidl, answer] : answers) {
    Misc("\\gsf," + std::to_string(csidl));
    EXPECT_EQ(Text(), answer) << csidl;
  }
  // The answer is Shift-JIS.
  Misc("\\gsf,5");
  // The raw result is compared with the Shift-JIS bytes, proving that the conversion happens
  // before the answer is stored.
  EXPECT_EQ(run_.Str("ResultStr[0]"), UTF8ToSJIS(home_ + "/文書\\"));

  // Without user-dirs.dirs, documents and desktop fall back to fixed names under home.
  fs::remove(home_ + "/.config/user-dirs.dirs");
  Misc("\\gsf,5");
  EXPECT_EQ(Text(), home_ + "/Documents\\");
  Misc("\\gsf,0");
  EXPECT_EQ(Text(), home_ + "/Desktop\\");
}

TEST_F(MiscCommands, OpenHandsTheDesktopAddressesAndDocumentsOnly) {
  std::ofstream(Game() + "/readme.txt") << "hello";
  fs::create_directories(Game() + "/Manual");
  std::ofstream(Game() + "/tool.sh") << "#!/bin/sh\n";
  fs::permissions(Game() + "/tool.sh", fs::perms::owner_exec, fs::perm_options::add);
  std::ofstream(Game() + "/launch.desktop") << "[Desktop Entry]\nExec=sh\n";
  std::ofstream(Game() + "/Setup.EXE") << "MZ";
  fs::create_directory_symlink("/etc", Game() + "/out");
  fs::create_symlink(Game() + "/readme.txt", Game() + "/inner.txt");
  fs::create_symlink("/bin/sh", Game() + "/shell.txt");
  // Documents reach the opener as canonical paths, so names given in another case or through an
  // inner link resolve to this same string.
  const std::string readme = fs::canonical(Game() + "/readme.txt").string();

  struct TCase {
    std::string target;  // as the script gives it (UTF-8 here)
    std::string opened;  // what the opener gets, empty when refused
  } cases[] = {
      {"https://example.com/a?b=c", "https://example.com/a?b=c"},
      {"HTTP://example.com", "HTTP://example.com"},
      {"mailto:author@example.com", "mailto:author@example.com"},
      {"mailto:author@example.com?attach=/etc/passwd", ""},
      {"file:///etc/passwd", ""},
      {"javascript:alert(1)", ""},
      {"readme.txt", readme},
      {"README.TXT", readme},
      {Game() + "\\readme.txt", readme},
      {"manual", fs::canonical(Game() + "/Manual").string()},
      {Game() + "\\", fs::canonical(Game()).string()},
      {"inner.txt", readme},
      {"tool.sh", ""},
      {"launch.desktop", ""},
      {"setup.exe", ""},
      {"shell.txt", ""},
      {"out", ""},
      {"out\\passwd", ""},
      {"..\\..\\etc\\passwd", ""},
      {"/etc/passwd", ""},
      {"/bin/sh", ""},
      {"--help", ""},
      {"", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.target);
    // Calls are cleared per case so that a refused target is judged only on its own attempt.
    opener_.Calls.clear();
    // Refusals are reported on standard error, not in the error log, so stderr is captured around
    // each statement.
    testing::internal::CaptureStderr();
    // The "--new-window" parameter is passed every time; a successful open must still record only
    // the target.
    Misc("\\exct,{" + c.target + "},\"--new-window\"");
    const std::string stderrText = testing::internal::GetCapturedStderr();
    if (c.opened.empty()) {
      EXPECT_TRUE(opener_.Calls.empty());
      EXPECT_NE(stderrText.find("not opened"), std::string::npos);
    } else {
      // One target: the parameters are dropped.
      EXPECT_EQ(opener_.Calls, std::vector<std::string>{c.opened});
      EXPECT_EQ(stderrText, "");
    }
  }
  EXPECT_TRUE(run_.Errors().empty());

  // An opener that fails is one line on standard error.
  TRecordingOpener failing("no opener here");
  // Swapping the opener shows that its failure text is copied into the one stderr line.
  run_.Engine().Opener = &failing;
  testing::internal::CaptureStderr();
  Misc("\\exct,\"https://example.com\"");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "vnrun: \\exct: https://example.com not opened: no opener here\n");
  EXPECT_TRUE(run_.Errors().empty());
}

TEST_F(MiscCommands, CopyOutWritesInsideTheAllowedFoldersOnly) {
  fs::create_directories(outside_ / "victims");
  // A folder link inside the game leading outside; a write through it must be refused.
  fs::create_directory_symlink(outside_ / "victims", Game() + "/linked");
  const std::string docs = home_ + "/文書";
  struct TCase {
    std::string path;     // as the script gives it (UTF-8 here)
    std::string written;  // the file written, empty when refused
  } cases[] = {
      {"out\\copy.txt", Game() + "/out/copy.txt"},
      {Game() + "\\abs.txt", Game() + "/abs.txt"},
      {docs + "\\コピー.txt", docs + "/コピー.txt"},
      {"..\\escape.txt", ""},
      {outside_ / "elsewhere.txt", ""},
      {"linked\\x.txt", ""},
      {home_ + "/.bashrc", ""},
      {"", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.path);
    testing::internal::CaptureStderr();
    Misc("\\ptof,\"data.txt\",{" + c.path + "}");
    const std::string stderrText = testing::internal::GetCapturedStderr();
    // Refused and accepted writes alike leave the error log empty; refusals go only to stderr as
    // "not written".
    EXPECT_TRUE(run_.Errors().empty());
    if (c.written.empty()) {
      EXPECT_NE(stderrText.find("not written"), std::string::npos);
    } else {
      // The out folder did not exist beforehand, so an accepted write creates the folders it
      // names.
      EXPECT_EQ(Slurp(c.written), "payload");
    }
  }
  // Checks the outside places directly, in case a refused write still left a file behind.
  EXPECT_FALSE(fs::exists(outside_ / "escape.txt"));
  EXPECT_FALSE(fs::exists(outside_ / "elsewhere.txt"));
  EXPECT_TRUE(fs::is_empty(outside_ / "victims"));
  EXPECT_FALSE(fs::exists(home_ + "/.bashrc"));

  // A source missing from the pack is a script error: one Shift-JIS entry is logged and no file is
  // created.
  Misc("\\ptof,\"nothing.txt\",\"out.txt\"");
  ASSERT_EQ(run_.Errors().size(), 1u);
  EXPECT_EQ(run_.Errors()[0], UTF8ToSJIS("\\fout:指定されたファイルが見つかりません"));
  EXPECT_FALSE(fs::exists(Game() + "/out.txt"));
}

}  // namespace
}  // namespace vnrun
