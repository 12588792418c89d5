// The game-pad dialog on the scripted host: config_pad.txt read into the
// combos and the track bars and written back (other lines kept), the
// uniqueness of a button, the two resets and their No.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>

#include "platform/scripted_dialog_host.h"
#include "shell/pad_config.h"
#include "shell/pad_menu.h"
#include "support/game_folder_scope.h"

namespace vnrun {
namespace {

// Fixture: each test gets its own game folder from TGameFolderScope, and a scripted dialog host
// whose queued form actions and message-box answers drive TPadMenu::Execute in the order they were
// pushed.
class PadMenu : public ::testing::Test, public test::TGameFolderScope {
 protected:
  // config_pad.txt lives under GameData/System in the test's folder, and every helper below reads
  // or writes this one path.
  std::string PadPath() const { return folder_.Path() + "/GameData/System/config_pad.txt"; }
  // Creates the System folder first, since the ofstream cannot open a file in a missing directory;
  // binary mode keeps the \r\n endings exactly as the test wrote them.
  void WritePad(const std::string& text) {
    std::filesystem::create_directories(folder_.Path() + "/GameData/System");
    std::ofstream(PadPath(), std::ios::binary) << text;
  }
  // Reads the whole file back byte for byte; when the file does not exist, the unopened stream
  // yields nothing and the result is an empty string.
  std::string ReadPad() const {
    std::ifstream in(PadPath(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Splits the file into a TStringList so that tests can look up name=value lines with Value and
  // IndexOf.
  TStringList PadLines() const {
    TStringList lines;
    lines.SetText(ReadPad());
    return lines;
  }
  // Selected item of ComboBox<combo>: item N means button N and 0 means none; combos 1 to 5 are
  // the mouse rows and 6 to 11 the shortcut rows.
  int Item(TPadMenu& menu, int combo) { return menu.Form().Control("ComboBox" + std::to_string(combo)).ItemIndex; }

  // One host per test, shared by every menu built in it; Push queues form actions and PushButton
  // queues message-box answers (0 Yes, 1 No), consumed in order.
  TScriptedDialogHost host_;
};

// The bars map 0..Max onto 0..1000 pix/sec for Speed and 0..100 for DeadZone, with rounding both
// ways; for example Max 3 and Speed=500 give position round(1.5)=2, which shows and stores as
// 2*1000/3=667, so the stored value is the snapped one, not the file's 500.
TEST_F(PadMenu, FillsAndStoresTheSlidersOnAnyScale) {
  const struct {
    int Max;
    const char* File;
    int Speed, DeadZone;                   // positions filled
    const char *SpeedLabel, *ZoneLabel;    // as the labels show them (ASCII part)
    const char *SpeedStored, *ZoneStored;  // written back untouched
  } cases[] = {
      {10, "", 4, 1, "(400pix/sec)", "10 ", "400", "10"},  // the defaults
      {10, "Speed=650\r\nDeadZone=34\r\n", 7, 3, "(700pix/sec)", "30 ", "700", "30"},
      {20, "Speed=400\r\nDeadZone=10\r\n", 8, 2, "(400pix/sec)", "10 ", "400", "10"},
      {20, "Speed=abc\r\nDeadZone=\r\n", 8, 2, "(400pix/sec)", "10 ", "400", "10"},       // no numbers: defaults
      {10, "Speed=99999\r\nDeadZone=-5\r\n", 10, 0, "(1000pix/sec)", "0 ", "1000", "0"},  // taken to the bar
      {3, "Speed=500\r\nDeadZone=50\r\n", 2, 2, "(667pix/sec)", "67 ", "667", "67"},
  };
  // A fresh menu per case keeps the previous case's Max and positions out; Max is set before Fill
  // because Fill converts against it.
  for (const auto& c : cases) {
    TPadMenu menu(host_);
    menu.Form().Control("TrackBar1").Max = c.Max;
    menu.Form().Control("TrackBar2").Max = c.Max;
    TStringList lines;
    lines.SetText(c.File);
    menu.Fill(lines);
    EXPECT_EQ(menu.Form().Control("TrackBar1").Position, c.Speed) << c.File << " max " << c.Max;
    EXPECT_EQ(menu.Form().Control("TrackBar2").Position, c.DeadZone) << c.File << " max " << c.Max;
    EXPECT_EQ(menu.Form().Control("SpeedLabel").Caption, c.SpeedLabel) << c.File;
    // rfind at 0 is a prefix test, so only the label's leading ASCII part is compared.
    EXPECT_EQ(menu.Form().Control("DeadZoneLabel").Caption.rfind(c.ZoneLabel, 0), 0u) << c.File;
    menu.Store(lines);
    EXPECT_EQ(lines.Value("Speed"), c.SpeedStored) << c.File;
    EXPECT_EQ(lines.Value("DeadZone"), c.ZoneStored) << c.File;
  }
}

// Each mouse row owns one code (row 1 is -1, row 2 is -2, row 3 is -3, row 4 is -6, row 5 is -7)
// and takes the first ButtonN whose value is exactly that code; text, a leading space or an
// unlisted button leaves the row on 0.
TEST_F(PadMenu, ReadsEachMouseRowFromTheFirstButtonWithItsCode) {
  TPadMenu menu(host_);
  TStringList lines;
  lines.SetText(
      "Button1=0\r\nButton2=-2\r\nButton5=-1\r\nButton7=-1\r\nbutton9=-6\r\nButton3=x\r\nButton4= -3\r\n"
      "Button17=-7\r\n");
  menu.Fill(lines);
  EXPECT_EQ(Item(menu, 1), 5);  // left click: the first of 5 and 7
  EXPECT_EQ(Item(menu, 2), 2);
  EXPECT_EQ(Item(menu, 3), 0);  // " -3" is not the code
  EXPECT_EQ(Item(menu, 4), 9);  // names in any case
  EXPECT_EQ(Item(menu, 5), 0);  // no button 17
  // The shortcut rows are not filled from the Button lines, so they stay on none.
  for (int i = 6; i <= 11; ++i) EXPECT_EQ(Item(menu, i), 0);
}

// A button holds one code, so giving button 3 to wheel up (code -6) clears row 3, which held it
// with -3, while row 1 keeps button 1; after OK the file has Button3=-6 and no line Button3=-3.
TEST_F(PadMenu, AButtonChosenForWheelUpLeavesEveryOtherRow) {
  WritePad("Button1=-1\r\nButton3=-3\r\n");
  host_.Push(FormChoose("ComboBox4", 3));  // wheel up: "ボタン３"
  // Button1 is OK: it closes the form and writes the file.
  host_.Push(FormPress("Button1"));
  TPadMenu menu(host_);
  EXPECT_EQ(menu.Execute(), TFormResult::Ok);
  EXPECT_EQ(Item(menu, 3), 0);
  EXPECT_EQ(Item(menu, 4), 3);
  EXPECT_EQ(Item(menu, 1), 1);
  const TStringList lines = PadLines();
  EXPECT_EQ(lines.Value("Button3"), "-6");
  EXPECT_EQ(lines.Value("Button1"), "-1");
  EXPECT_EQ(lines.IndexOf("Button3=-3"), -1);
}

// With all five mouse rows on none, OK writes Button1 to Button16 as 0, including buttons the file
// lacked, and fills the missing Speed and DeadZone with their defaults, 400 and 10.
TEST_F(PadMenu, EveryMouseRowOnNoneWritesSixteenZeros) {
  WritePad("Button1=-1\r\nButton2=-2\r\nButton16=-7\r\n");
  for (int i = 1; i <= 5; ++i) host_.Push(FormChoose("ComboBox" + std::to_string(i), 0));
  host_.Push(FormPress("Button1"));
  TPadMenu menu(host_);
  EXPECT_EQ(menu.Execute(), TFormResult::Ok);
  const TStringList lines = PadLines();
  for (int n = 1; n <= 16; ++n) EXPECT_EQ(lines.Value("Button" + std::to_string(n)), "0") << n;
  EXPECT_EQ(lines.Value("Speed"), "400");
  EXPECT_EQ(lines.Value("DeadZone"), "10");
}

// Without a file, OK still creates one: the 18 lines fit sixteen Button lines plus Speed and
// DeadZone, as the previous test writes.
TEST_F(PadMenu, ForeignLinesSurviveAndAMissingFileIsCreated) {
  {
    TPadMenu menu(host_);
    host_.Push(FormPress("Button1"));
    EXPECT_EQ(menu.Execute(), TFormResult::Ok);
    EXPECT_TRUE(menu.Written());
    EXPECT_EQ(PadLines().Count(), 18u);
  }
  // Lines the menu does not own: a non-ASCII comment, an unknown key, a bare name, a lone '=', a
  // key with spaces and Button20, which is past the sixteen; each must come back unchanged and in
  // its place.
  const std::string foreign[] = {
      "; \x83Q\x81[\x83\x80\x83p\x83h", "Vibration=1", "Button1", "=", "  Speed =9", "Button20=-1"};
  std::string text = "Button1=-1\r\n";
  for (const std::string& line : foreign) text += line + "\r\n";
  WritePad(text);
  // Row 2 on item 4 gives Button4 the code -2, which is appended after the foreign lines.
  host_.Push(FormChoose("ComboBox2", 4));
  host_.Push(FormPress("Button1"));
  TPadMenu menu(host_);
  menu.Execute();
  const TStringList lines = PadLines();
  ASSERT_GE(lines.Count(), 7u);
  EXPECT_EQ(lines[0], "Button1=-1");
  for (size_t i = 0; i < std::size(foreign); ++i) EXPECT_EQ(lines[i + 1], foreign[i]);
  EXPECT_EQ(lines.Value("Button4"), "-2");
}

// The pad path is first a symlink to a file outside the folder, then a FIFO; in both cases Execute
// must return Ok without reading through the link, writing its target or blocking when it opens
// the file.
TEST_F(PadMenu, APlantedLinkOrFifoIsNeitherFollowedNorWaitedOn) {
  std::filesystem::create_directories(folder_.Path() + "/GameData/System");
  test::TTempFolder outside;
  const std::string target = outside.Path() + "/victim.txt";
  std::ofstream(target, std::ios::binary) << "Button1=-1\r\nkeep me\r\n";
  std::filesystem::create_symlink(target, PadPath());
  host_.Push(FormPress("Button1"));
  TPadMenu menu(host_);
  EXPECT_EQ(menu.Execute(), TFormResult::Ok);
  EXPECT_EQ(Item(menu, 1), 0);  // the link's target was not read
  // symlink_status looks at the path itself: a regular file there means the link was replaced
  // rather than written through.
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(PadPath())));
  std::ifstream victim(target, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "Button1=-1\r\nkeep me\r\n");

  std::filesystem::remove(PadPath());
  // A FIFO without a writer would block an ordinary open; the second Execute returns, and the file
  // it writes holds the default Speed.
  ASSERT_EQ(::mkfifo(PadPath().c_str(), 0600), 0);
  host_.Push(FormPress("Button1"));
  EXPECT_EQ(menu.Execute(), TFormResult::Ok);
  EXPECT_EQ(PadLines().Value("Speed"), "400");
}

// Button2 is Cancel: the choice on combo 1 is dropped and no file is created.
TEST_F(PadMenu, CancelWritesNothing) {
  host_.Push(FormChoose("ComboBox1", 2));
  host_.Push(FormPress("Button2"));
  TPadMenu menu(host_);
  EXPECT_EQ(menu.Execute(), TFormResult::Cancel);
  EXPECT_FALSE(std::filesystem::exists(PadPath()));
}

// Button3 is the mouse reset, which asks first; answering No keeps everything as filled, and 900
// and 70 sit at 9 and 7 on the default scale of 10.
TEST_F(PadMenu, TheMouseResetMovesOnlyOnYes) {
  WritePad("Button4=-1\r\nButton9=-6\r\nSpeed=900\r\nDeadZone=70\r\n");
  TPadMenu menu(host_);
  host_.Push(FormPress("Button3"));
  host_.PushButton(1);  // No
  host_.Push(FormPress("Button2"));
  menu.Execute();
  EXPECT_EQ(Item(menu, 1), 4);
  EXPECT_EQ(Item(menu, 4), 9);
  EXPECT_EQ(menu.Form().Control("TrackBar1").Position, 9);
  EXPECT_EQ(menu.Form().Control("TrackBar2").Position, 7);

  // Yes sets the rows to buttons 1, 2, 3, none, none and the bars to 4 and 1 (400 and 10); on OK,
  // Button9, which held -6, is written as 0.
  host_.Push(FormPress("Button3"));
  host_.PushButton(0);  // Yes
  host_.Push(FormPress("Button1"));
  menu.Execute();
  const int expected[] = {1, 2, 3, 0, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Item(menu, i + 1), expected[i]) << i;
  EXPECT_EQ(menu.Form().Control("TrackBar1").Position, 4);
  EXPECT_EQ(menu.Form().Control("TrackBar2").Position, 1);
  const TStringList lines = PadLines();
  EXPECT_EQ(lines.Value("Button1"), "-1");
  EXPECT_EQ(lines.Value("Button3"), "-3");
  EXPECT_EQ(lines.Value("Button9"), "0");
  EXPECT_EQ(lines.Value("Speed"), "400");
  EXPECT_EQ(lines.Value("DeadZone"), "10");
}

// The shortcut rows show none and are disabled, so the host refuses the choice on combo 6 and left
// click keeps button 2; Button4, the shortcut reset, still shows its one question, and after Yes
// the file keeps Button2=-1.
TEST_F(PadMenu, TheShortcutsAreShownOnNoneAndCannotBeChosen) {
  WritePad("Button2=-1\r\n");
  TPadMenu menu(host_);
  host_.Push(FormChoose("ComboBox6", 2));  // refused: it would wipe left click
  host_.Push(FormPress("Button4"));
  host_.PushButton(0);
  host_.Push(FormPress("Button1"));
  menu.Execute();
  EXPECT_EQ(host_.RefusedActs(), 1);
  EXPECT_EQ(Item(menu, 1), 2);
  for (int i = 6; i <= 11; ++i) {
    EXPECT_EQ(Item(menu, i), 0);
    EXPECT_FALSE(menu.Form().Control("ComboBox" + std::to_string(i)).Enabled);
  }
  EXPECT_EQ(PadLines().Value("Button2"), "-1");
  ASSERT_EQ(host_.Shown().size(), 1u);  // the shortcut reset still asks
}

}  // namespace
}  // namespace vnrun
