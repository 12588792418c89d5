// The file and colour dialogs as forms over the scripted dialog host: the
// filter's types, the folder's entries, the checks of open and save, and
// names CP932 cannot write.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "foundation/sjis_utf8.h"
#include "platform/scripted_dialog_host.h"
#include "shell/color_dialog.h"
#include "shell/file_dialog.h"
#include "support/pack_builder.h"

namespace vnrun {
namespace {

namespace fs = std::filesystem;

std::string SJ(const std::string& utf8) { return UTF8ToSJIS(utf8); }

TScriptedAnswer Acts(std::vector<TScriptedAnswer> acts) {
  TScriptedAnswer all;
  for (TScriptedAnswer& a : acts)
    for (TFormAct& act : a.Form) all.Form.push_back(std::move(act));
  return all;
}

TEST(FileFilter, TypesAndPatterns) {
  const auto types = ParseFileFilter(SJ("テキスト (*.txt)|*.txt|画像|*.bmp; *.PNG|すべて|*.*|"));
  ASSERT_EQ(types.size(), 3u);
  EXPECT_EQ(types[0].Label, SJ("テキスト (*.txt)"));
  EXPECT_EQ(types[0].Patterns, (std::vector<std::string>{"*.txt"}));
  EXPECT_EQ(types[1].Patterns, (std::vector<std::string>{"*.bmp", "*.PNG"}));
  EXPECT_TRUE(ParseFileFilter("").empty());
  const auto labelOnly = ParseFileFilter("Only a label");
  ASSERT_EQ(labelOnly.size(), 1u);
  EXPECT_TRUE(labelOnly[0].Patterns.empty());
  // A '|' that is the second byte of a character does not split.
  const auto kanji = ParseFileFilter(SJ("ポ") + "|*.x");
  ASSERT_EQ(kanji.size(), 1u);

  const struct {
    std::string name, pattern;
    bool match;
  } cases[] = {
      {"a.TXT", "*.txt", true}, {"a.txt.bak", "*.txt", false}, {SJ("表.txt"), "*.txt", true},
      {"abc", "a?c", true},     {SJ("a表c"), "a?c", true},     {"noext", "*.*", true},
      {"x.dat", "*.d*", true},  {"x.da", "*.dat", false},      {SJ("表"), SJ("表"), true},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchesFilePattern(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
}

class FileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = folder_.Path();
    fs::create_directories(root_ + "/sub");
    for (const char* name : {"a.txt", "b.dat", "表示.txt", "🎉.txt", "sub/c.txt"})
      std::ofstream(root_ + "/" + name) << "x";
    before_ = fs::current_path();
  }
  void TearDown() override { EXPECT_EQ(fs::current_path(), before_) << "the current folder never changes"; }

  std::optional<std::string> Show(bool save, const std::string& name = {}, const std::string& ext = {}) {
    TFileDialogOptions options;
    options.Save = save;
    options.FileName = name;
    options.Folder = UTF8ToSJIS(root_);
    options.DefaultExtension = ext;
    options.Filter = "Text (*.txt)|*.txt|All (*.*)|*.*";
    return ShowFileDialog(host_, options);
  }
  std::string Path(const std::string& utf8) { return UTF8ToSJIS(root_ + "/" + utf8); }

  test::TTempFolder folder_;
  std::string root_;
  fs::path before_;
  TScriptedDialogHost host_;
};

TEST_F(FileDialogTest, OpenListsTheTypeAndChoosesAnExistingFile) {
  // Entries: ..\, sub\, a.txt, 表示.txt (b.dat is of another type, and 🎉
  // has no CP932 spelling).
  host_.Push(Acts({FormDoubleClick("FolderList", 4), FormDoubleClick("FolderList", 3)}));
  EXPECT_EQ(Show(false), Path("表示.txt"));
  EXPECT_EQ(host_.RefusedActs(), 1) << "there is no fifth line";
  EXPECT_EQ(host_.ShownForms().back(), SJ("開く"));

  host_.Push(Acts({FormChoose("FileType", 1), FormDoubleClick("FolderList", 3)}));
  EXPECT_EQ(Show(false), Path("b.dat"));

  // A sub-folder entered, and a name typed there.
  host_.Push(Acts({FormDoubleClick("FolderList", 1), FormEdit("FileName", "c.txt"), FormPress("OKButton")}));
  EXPECT_EQ(Show(false), Path("sub/c.txt"));

  // A missing file is refused with a message; the form stays for the cancel.
  host_.Push(Acts({FormEdit("FileName", "zz.txt"), FormPress("OKButton")}));
  host_.PushButton(0);
  host_.Push(FormPress("CancelButton"));
  EXPECT_EQ(Show(false), std::nullopt);
  EXPECT_NE(host_.Shown().back().Text.find(SJ("ファイルが見つかりません")), std::string::npos);
  EXPECT_EQ(host_.Pending(), 0u);
}

TEST_F(FileDialogTest, SaveAsksBeforeOverwritingAndAddsTheExtension) {
  host_.Push(Acts({FormPress("OKButton")}));
  host_.PushButton(1);  // no: the form stays
  host_.Push(Acts({FormPress("OKButton")}));
  host_.PushButton(0);  // yes
  EXPECT_EQ(Show(true, "a.txt"), Path("a.txt"));
  EXPECT_EQ(host_.ShownForms().back(), SJ("名前を付けて保存"));
  EXPECT_NE(host_.Shown().back().Text.find(SJ("上書きしますか")), std::string::npos);

  host_.Push(Acts({FormEdit("FileName", "new"), FormEnter("FileName")}));
  EXPECT_EQ(Show(true, "", "txt"), Path("new.txt"));
  EXPECT_FALSE(fs::exists(root_ + "/new.txt")) << "the dialog only chooses";
  // A starting name with a folder part starts in that folder.
  host_.Push(FormPress("OKButton"));
  EXPECT_EQ(Show(true, "sub\\d.txt"), Path("sub/d.txt"));
  // A missing folder is refused.
  host_.Push(Acts({FormEdit("FileName", "nowhere\\x.txt"), FormPress("OKButton")}));
  host_.PushButton(0);
  EXPECT_EQ(Show(true), std::nullopt);
  EXPECT_NE(host_.Shown().back().Text.find(SJ("パスが存在しません")), std::string::npos);
}

TEST(ColorDialog, AnswersThePickedColourOrNothing) {
  TScriptedDialogHost host;
  host.Push(Acts({FormColor("Color", 0x123456), FormPress("OKButton")}));
  EXPECT_EQ(ShowColorDialog(host, 0xABCDEF), 0x123456u);
  host.Push(Acts({FormColor("Color", 0x123456), FormPress("CancelButton")}));
  EXPECT_EQ(ShowColorDialog(host, 0xABCDEF), std::nullopt);
}

}  // namespace
}  // namespace vnrun
