/*
 * Checks the script-facing file helpers against a temporary game folder. TRukPath cleans script
 * paths, keeps them inside the game folder, logs one warning per bad form to the shared script
 * error log, and searches its folder list through callbacks. TRukStringList and TRukPath keep
 * case-insensitive unique lists that save to and load from streams. TFileIOLib reads key=value
 * lines from loose or packed files, and NewUniqueIdString gives distinct ids. Tests call
 * ResetErrorLogState between cases so warning counts start from zero.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "foundation/error_log.h"
#include "foundation/file_io_lib.h"
#include "foundation/game_file.h"
#include "foundation/loose_files.h"
#include "foundation/ruk_path.h"
#include "foundation/ruk_string_list.h"
#include "foundation/stream.h"
#include "foundation/written_files.h"
#include "support/game_folder_scope.h"
#include "support/pack_builder.h"

using namespace vnrun;

namespace {

class ScriptPathTest : public ::testing::Test, public test::TGameFolderScope {
 protected:
  // Another name for the scope's folder_, which is where game files are written.
  test::TTempFolder& game_ = folder_;
  // The expected log line: the [ERROR]: prefix, the warning text, then the path as the script gave
  // it.
  static std::string Warning(const char* head, const std::string& path) {
    return std::string("[ERROR]:") + head + path;
  }
};

TEST_F(ScriptPathTest, EachBadFormLogsItsWarning) {
  TRukPath path;
  const std::string given = "\\img\\\\bg/a.png";
  // One path holds a leading backslash, a doubled backslash and a slash, so all three warnings are
  // logged in that order and one cleaned path is returned.
  EXPECT_EQ(path.NormalizeScriptPath(given, true), "img\\bg\\a.png");
  const TStringList log = ScriptErrorList();
  ASSERT_EQ(log.Count(), 3u);
  EXPECT_EQ(log[0], Warning(kPathLeadingBackslashWarning, given));
  EXPECT_EQ(log[1], Warning(kPathDoubleBackslashWarning, given));
  EXPECT_EQ(log[2], Warning(kPathSlashWarning, given));

  ResetErrorLogState();
  // Passing false, or setting quiet, cleans the path the same way but logs nothing.
  EXPECT_EQ(path.NormalizeScriptPath(given, false), "img\\bg\\a.png");
  path.SetQuiet(true);
  EXPECT_EQ(path.NormalizeScriptPath(given, true), "img\\bg\\a.png");
  EXPECT_EQ(ScriptErrorCount(), 0u);
}

TEST_F(ScriptPathTest, PathsAreCleanedAndNeverLeaveTheGameFolder) {
  struct {
    const char* in;
    const char* out;
    size_t warnings;
  } cases[] = {
      {"img\\bg.png", "img\\bg.png", 0},
      {"img\\", "img\\", 0},
      {"a\\b\\..\\c.txt", "a\\c.txt", 0},
      {"a\\..\\..\\c.txt", "", 1},
      {"..\\save.dat", "", 1},
      {"a/../../x", "", 2},
      {"/etc/passwd", "etc\\passwd", 1},
      {"\\\\server\\x.txt", "server\\x.txt", 1},
      {"C:\\Windows\\win.ini", "", 1},
      {"c:boot.ini", "", 1},
      {"a..b\\c", "a..b\\c", 0},
      // 表 ends in the byte of "\": neither a doubled nor a leading separator.
      {"\x95\x5c\\x.txt", "\x95\x5c\\x.txt", 0},
      {"\x95\x5c\\..\\x.txt", "x.txt", 0},
      // The empty part before ".." is what it cancels.
      {"\\..\\x.txt", "x.txt", 0},
      {"a\\\\..\\b.txt", "a\\b.txt", 0},
  };
  TRukPath path;
  // The cases show these rules: a ".." that climbs above the folder gives an empty path, and so
  // does a drive letter. Leading separators are dropped with one warning. Dots inside a name are
  // kept. "a/../../x" logs both the slash warning and the outside warning.
  for (const auto& c : cases) {
    ResetErrorLogState();
    EXPECT_EQ(path.NormalizeScriptPath(c.in, true), c.out) << c.in;
    EXPECT_EQ(ScriptErrorCount(), c.warnings) << c.in;
  }
  ResetErrorLogState();
  path.NormalizeScriptPath("..\\x", true);
  // The outside warning carries the path as given, before any cleaning.
  EXPECT_EQ(ScriptErrorList()[0], Warning(kPathOutsideWarning, "..\\x"));
}

TEST_F(ScriptPathTest, FindFileOrderAndNotification) {
  std::set<std::string> existing = {"base\\a.png", "a.png", "f2\\a.png", "f1\\b.png"};
  TRukPath path;
  std::string notified;
  path.AddDirectory("f1");
  path.AddDirectory("F2\\");
  // No exists callback is set yet, so nothing can be found.
  EXPECT_EQ(path.FindFile("a.png", true, true), "");  // no exists callback yet
  path.SetExistsCallback([&](const std::string& p) { return existing.count(p) > 0; });
  path.SetFoundCallback([&](const std::string& p) { notified = p; });
  path.SetBasePathCallback([] { return std::string("base\\"); });

  // The base path is tried first; with false as the second argument, the found callback is not
  // called.
  EXPECT_EQ(path.FindFile("a.png", false, true), "base\\a.png");
  EXPECT_EQ(notified, "");
  existing.erase("base\\a.png");
  // Without base\a.png the bare name is tried next, and the found callback receives it.
  EXPECT_EQ(path.FindFile("a.png", true, true), "a.png");
  EXPECT_EQ(notified, "a.png");
  existing.erase("a.png");
  existing.insert("F2\\a.png");
  existing.erase("f2\\a.png");
  EXPECT_EQ(path.FindFile("a.png", true, true), "F2\\a.png");
  EXPECT_EQ(path.FindFile("b.png", true, true), "f1\\b.png");
  EXPECT_EQ(ScriptErrorCount(), 0u);

  EXPECT_EQ(path.FindFile("none.png", true, true), "");
  ASSERT_EQ(ScriptErrorCount(), 1u);
  EXPECT_EQ(ScriptErrorList()[0], Warning(kFileNotFoundWarning, "none.png"));
  // A miss logs kFileNotFoundWarning only when the third argument is true; a miss with false, or
  // an empty name, logs nothing.
  EXPECT_EQ(path.FindFile("none.png", true, false), "");
  EXPECT_EQ(path.FindFile("", true, true), "");
  EXPECT_EQ(ScriptErrorCount(), 1u);
}

TEST(RukStringList, UniqueWithoutRegardToCaseAndSavedAsAList) {
  TRukStringList list;
  EXPECT_EQ(list.Add("Alpha"), 0);
  // The same text in other case returns the existing index 0.
  EXPECT_EQ(list.Add("ALPHA"), 0);
  // ア (83 41) and ャ (83 61) differ only in a trail byte: two strings.
  EXPECT_EQ(list.Add("\x83\x41"), 1);
  EXPECT_EQ(list.Add("\x83\x61"), 2);
  EXPECT_EQ(list.IndexOf("alpha"), 0);
  // Remove matches without case, so it drops Alpha.
  list.Remove("aLPHA");
  EXPECT_EQ(list.Count(), 2u);
  EXPECT_EQ(list.IndexOf("Alpha"), -1);

  TMemoryStream s;
  list.SaveToStream(s);
  // A 4-byte count, then for each string a 2-byte length and its 2 bytes: 4 + 2 * (2 + 2) = 12.
  EXPECT_EQ(s.Size(), 4 + 2 * (2 + 2));
  s.SetPosition(0);
  TRukStringList back;
  back.Add("old");
  // Loading replaces "old" instead of appending to it.
  back.LoadFromStream(s);
  ASSERT_EQ(back.Count(), 2u);
  EXPECT_EQ(back[1], "\x83\x61");
}

TEST(RukStringList, BadStreamsThrowAndKeepTheList) {
  TRukPath path;
  path.AddDirectory("keep");
  path.SetFlag(7);
  struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"count past the end", std::string("\xff\xff\xff\x7f", 4)},
      {"string cut short", std::string("\x01\x00\x00\x00\x05\x00"
                                       "ab",
                                       8)},
      {"flag byte missing", std::string("\x01\x00\x00\x00\x01\x00x", 7)},
  };
  // Each stream throws EStreamError and leaves the one folder and flag 7 untouched. The last case
  // shows that a saved TRukPath is its list followed by a flag byte.
  for (const auto& c : cases) {
    TMemoryStream s(c.bytes.data(), c.bytes.size());
    EXPECT_THROW(path.LoadFromStream(s), EStreamError) << c.what;
    ASSERT_EQ(path.Count(), 1u) << c.what;
    EXPECT_EQ(path.Flag(), 7) << c.what;
  }
}

TEST(RukPath, FoldersEndInABackslashAndSaveTheirFlag) {
  TRukPath path;
  EXPECT_EQ(path.AddDirectory("Img"), 0);
  EXPECT_EQ(path.AddDirectory("IMG\\"), 0);
  EXPECT_EQ(path.Add("\x95\x5c"), 1);  // 表: its last byte is no separator
  EXPECT_EQ(path[0], "Img\\");
  EXPECT_EQ(path[1], "\x95\x5c\\");
  // A trailing lone lead byte is dropped before the backslash is added.
  EXPECT_EQ(path.AddDirectory("ab\x95"), 2);  // a cut-off character is dropped, not joined to the "\"
  EXPECT_EQ(path[2], "ab\\");
  path.SetFlag(1);
  TMemoryStream s;
  path.SaveToStream(s);
  s.SetPosition(0);
  TRukPath back;
  back.LoadFromStream(s);
  EXPECT_EQ(back.Count(), 3u);
  EXPECT_EQ(back.Flag(), 1);
  // Clear resets the flag along with the list.
  back.Clear();
  EXPECT_EQ(back.Flag(), 0);
  EXPECT_EQ(back.Count(), 0u);
}

TEST_F(ScriptPathTest, FileIOReadsLinesAndReopensOnLoad) {
  game_.WriteFile("data/list.txt", "name=Alice\r\nage=17\r\nname=Bob\r\n");
  TFileIOLib file;
  // Open resolves a backslash path in any case against the game folder.
  ASSERT_TRUE(file.Open("Data\\LIST.txt"));
  EXPECT_EQ(file.GetValue("NAME"), "Alice");
  EXPECT_EQ(file.GetValue("none"), "");
  // Line numbers start at 0; an index past the end or a negative one gives an empty string.
  EXPECT_EQ(file.GetLine(1), "age=17");
  EXPECT_EQ(file.GetLine(3), "");
  EXPECT_EQ(file.GetLine(-1), "");

  TMemoryStream s;
  file.SaveToStream(s);
  // Only the name given to Open is saved: a 2-byte length and its 13 bytes. Loading opens the file
  // again, which is why three lines come back.
  EXPECT_EQ(s.Size(), 2 + 13);
  s.SetPosition(0);
  TFileIOLib back;
  back.LoadFromStream(s);
  EXPECT_EQ(back.Lines().Count(), 3u);

  std::filesystem::remove(game_ / "data/list.txt");
  ForgetFolderListings();
  s.SetPosition(0);
  // After the file is removed and ForgetFolderListings is called, loading gives no lines instead
  // of throwing.
  back.LoadFromStream(s);
  EXPECT_EQ(back.Lines().Count(), 0u);

  // A missing file leaves no lines and no name, and logs nothing.
  EXPECT_FALSE(file.Open("data\\none.txt"));
  EXPECT_EQ(file.Lines().Count(), 0u);
  EXPECT_EQ(file.FileName(), "");
  EXPECT_EQ(ScriptErrorCount(), 0u);

  game_.WriteFile("secret.txt", "x=1\r\n");
  // A path that climbs out of the game folder fails and logs one warning, even though secret.txt
  // exists.
  EXPECT_FALSE(file.Open("data\\..\\..\\secret.txt"));
  EXPECT_EQ(ScriptErrorCount(), 1u);
}

TEST_F(ScriptPathTest, FileIOOpensPackedFiles) {
  test::BuildPack(game_ / "GameData", "data0.pack", {{"etc\\table.txt", "k=v\r\n"}});
  // Once the pack set is open, the same Open finds files packed under GameData.
  ASSERT_TRUE(OpenPackSet("GameData\\"));
  TFileIOLib file;
  ASSERT_TRUE(file.Open("etc\\table.txt"));
  EXPECT_EQ(file.GetValue("k"), "v");
}

TEST(UniqueId, TenThousandDistinctIdentities) {
  std::set<std::string> seen;
  for (int i = 0; i < 10000; ++i) {
    const std::string id = NewUniqueIdString();
    // Each id is 32 uppercase hex characters, and all 10000 must differ.
    ASSERT_EQ(id.size(), 32u);
    ASSERT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 10000u);
}

}  // namespace
