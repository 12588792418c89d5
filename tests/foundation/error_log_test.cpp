/*
 * Tests the error log and the message table. Each ErrorLog call sets the script error flag and
 * adds a line with the "[ERROR]:" prefix to an in-memory list. The same line, ended by CRLF, is
 * appended to ERRORLOG.txt in the current write location. The fixture points the game folder at a
 * temporary folder and makes it the write location. It resets the global log state before and
 * after each test, so the lines, the flag and the file never carry over from one test to the next.
 */
#include <gtest/gtest.h>

#include "foundation/error_log.h"
#include "foundation/loose_files.h"
#include "foundation/stream.h"
#include "foundation/written_files.h"
#include "support/pack_builder.h"

using namespace vnrun;

namespace {

std::string FileBytes(const std::string& path) {
  auto m = ReadWholeFile(path);
  return m ? std::string(reinterpret_cast<const char*>(m->Memory()), static_cast<size_t>(m->Size())) : "<missing>";
}

class ErrorLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetGameFolder(game_.Path());
    // Passing true makes the game folder the write location, and TearDown passes nullopt to drop
    // the override again.
    SetWriteLocationForTests(true);
    ResetErrorLogState();
  }
  void TearDown() override {
    ResetErrorLogState();
    SetWriteLocationForTests(std::nullopt);
  }
  test::TTempFolder game_;
};

TEST_F(ErrorLogTest, LinesGoToListAndFileAndANewRunRewritesTheFile) {
  ErrorLog("x");
  ErrorLog("y");
  EXPECT_TRUE(ScriptErrorFlag());
  // The file holds each line followed by CRLF, while the list entries below carry no line end.
  EXPECT_EQ(FileBytes(game_ / "ERRORLOG.txt"), "[ERROR]:x\r\n[ERROR]:y\r\n");
  ASSERT_EQ(ScriptErrorCount(), 2u);
  EXPECT_EQ(ScriptErrorList()[1], "[ERROR]:y");

  // A reset of the game (or a new run) starts the file afresh.
  ClearErrorLog();
  ErrorLog("z");
  // Only the line written after ClearErrorLog remains, so the file was truncated rather than
  // appended to.
  EXPECT_EQ(FileBytes(game_ / "ERRORLOG.txt"), "[ERROR]:z\r\n");
}

TEST_F(ErrorLogTest, ShiftJisTextIsWrittenByteForByte) {
  const std::string text = "\x95\x5c\x8e\xa6\x83\x47\x83\x89\x81\x5b";  // 表示エラー
  ErrorLog(text);
  // The bytes reach the file exactly as given, with no conversion of the text's encoding.
  EXPECT_EQ(FileBytes(game_ / "ERRORLOG.txt"), "[ERROR]:" + text + "\r\n");
}

TEST_F(ErrorLogTest, AReadOnlyGameFolderSendsTheLogToTheUserFolder) {
  test::TTempFolder user;
  SetWriteLocationForTests(false, user.Path());
  ErrorLog("x");
  EXPECT_EQ(FileBytes(user / "ERRORLOG.txt"), "[ERROR]:x\r\n");
  EXPECT_EQ(FileBytes(game_ / "ERRORLOG.txt"), "<missing>");
}

TEST_F(ErrorLogTest, AnUnwritableLogKeepsTheLineInTheList) {
  // A folder where the file should be makes every open fail.
  test::TTempFolder blocked;
  blocked.WriteFile("ERRORLOG.txt/keep", "");
  SetGameFolder(blocked.Path());
  ErrorLog("x");
  // The write to the file failed, yet the line was still counted in the list.
  EXPECT_EQ(ScriptErrorCount(), 1u);
  // Pointing back at game_ lets TearDown and later tests work on a folder that can be written.
  SetGameFolder(game_.Path());
}

TEST(MessageTable, LoadsFromStreamsAndAnswersMissingKeysWithNothing) {
  ResetErrorLogState();
  // This key is added before the load and has vanished afterwards, which shows that loading
  // replaces the table's contents instead of merging into them.
  GMessageTable().Add("old=gone");
  const std::string text = "EXIT_Text=Quit?\r\nDirectDrawERROR=no display\r\n";
  TMemoryStream m(text.data(), text.size());
  m.SetPosition(0);
  LoadStringsFromStream(GMessageTable(), &m);
  // The lookup "exit_text" finds the key "EXIT_Text", so keys compare without regard to case.
  EXPECT_EQ(MessageText("exit_text"), "Quit?");
  EXPECT_EQ(MessageText("old"), "");
  EXPECT_EQ(MessageText("NoSuchKey"), "");

  LoadStringsFromStream(GMessageTable(), nullptr);  // no stream: the table stays
  // Two entries are the two lines of the loaded text, so "old" stayed removed and the null stream
  // changed nothing.
  EXPECT_EQ(GMessageTable().Count(), 2u);
  ResetErrorLogState();
}

}  // namespace
