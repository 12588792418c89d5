// The dialog objects of the scripts over the shell's forms and a scripted
// dialog host: each form shows the script's caption, texts and buttons, the
// answers reach the result arrays, and the input state is empty after every
// dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/sjis_utf8.h"
#include "headless_system.h"
#include "objects/kinds/list_object.h"
#include "objects/object_manager.h"
#include "objects/object_space.h"
#include "platform/virtual_keys.h"
#include "screen/input_device.h"
#include "shell/dialog_forms.h"
#include "shell/text_dialog.h"

namespace vnrun {
namespace {

// Converts a UTF-8 literal to the Shift JIS bytes the game stores, so that expectations compare
// like with like.
std::string SJ(const char* utf8) { return UTF8ToSJIS(utf8); }

class ScriptDialogs : public ::testing::Test, public test::THeadlessSystem<> {
 protected:
  void SetUp() override {
    GSystemData().ScreenWidth = 320;
    GSystemData().ScreenHeight = 240;
    // Both are set before Start, which builds the system.
    withInput_ = true;
    input_.SetWindowActive(true);
    Start({{"StartUp.s", "@@reset\r\n@@top\r\n"}});
    ASSERT_FALSE(HasFatalFailure());
    dialogs_.SetApplicationTitle("Title");
    // Declares ds, d and l, the names the statements select with \scp; the list lookup finds l as
    // "0_l,0".
    Game().ExecuteLine("\\gvar,dlgs,ds\\gvar,dlg,d\\gvar,list,l");
    engine_.Input->Update();  // the window's activation: keys are ignored for a while
  }
  // A key held before each dialog, which the dialog's end must clear.
  void Run(const std::string& statements) {
    // The key is fed and the clock moved 300 ms before Update, so the key registers past the
    // activation pause. The ASSERT only leaves Run, so a failed hold skips the statements.
    TWindowEvent key;
    key.Kind = TWindowEventKind::KeyDown;
    key.Key = 'A';
    input_.Feed(key);
    clock_.Advance(300);
    engine_.Input->Update();
    ASSERT_TRUE(engine_.Input->Check('A' | 0x40000));
    Game().ExecuteLine(statements);
    // The statements alone must clear the held key. The release is fed afterwards, so the next Run
    // starts from an unheld key.
    EXPECT_FALSE(engine_.Input->Check('A' | 0x40000)) << statements;
    key.Kind = TWindowEventKind::KeyUp;
    input_.Feed(key);
  }
  int32_t Int(int i = 0) { return Game().EvalInt("ResultInt[" + std::to_string(i) + "]"); }
  std::string Str(int i = 0) {
    TReturnValue v;
    Game().EvalArgument("ResultStr[" + std::to_string(i) + "]", v);
    return v.Text();
  }
  const TDialogSpec& Last() {
    // An empty spec stands in when nothing was shown, so tests compare against defaults rather
    // than indexing an empty list.
    static const TDialogSpec kNone;
    return dialogs_.Shown().empty() ? kNone : dialogs_.Shown().back();
  }
  std::vector<std::string> Buttons() {
    std::vector<std::string> out;
    // Only visible buttons are listed, so a button hidden by an empty caption drops out.
    for (const TDialogButton& b : Last().Buttons)
      if (b.Visible) out.push_back(b.Caption);
    return out;
  }
  TStringList& List() {
    // The cast assumes that "0_l,0" names an existing string list object.
    return static_cast<TRukObjectDataStringList*>(ObjectManagerOf(Game())->Find("0_l,0"))->Lines();
  }
};

TEST_F(ScriptDialogs, MessageBoxes) {
  // Answers are queued on the host before the statement that shows the dialog.
  dialogs_.PushButton(0);
  Run("\\scp,ds\\d1,\"text\",\"\",\"Fine\"");
  EXPECT_EQ(Last().Caption, "Title") << "an empty caption takes the application title";
  EXPECT_EQ(Last().Text, "text");
  EXPECT_EQ(Buttons(), (std::vector<std::string>{"Fine"}));

  // pressed is the button index the host answers with, and -1 means a close without a button. The
  // first button answers 1, the second 0 and the third -1.
  const struct {
    const char* statement;
    int pressed;
    int answer;
    std::vector<std::string> buttons;
  } cases[] = {
      {"\\d2,\"q\",\"Cap\",\"Y\",\"N\"", 0, 1, {"Y", "N"}},
      {"\\d2,\"q\",\"Cap\",\"Y\",\"N\"", 1, 0, {"Y", "N"}},
      {"\\d3,\"q\",\"Cap\",\"Y\",\"N\",\"C\"", 0, 1, {"Y", "N", "C"}},
      {"\\d3,\"q\",\"Cap\",\"Y\",\"N\",\"C\"", 1, 0, {"Y", "N", "C"}},
      {"\\d3,\"q\",\"Cap\",\"Y\",\"N\",\"C\"", 2, -1, {"Y", "N", "C"}},
      {"\\d,\"q\",\"Cap\",\"Y\",\"N\"", 1, 0, {"Y", "N"}},
      {"\\d,\"q\",\"Cap\",\"Y\",\"N\"", 0, 1, {"Y", "N"}},
      // With an empty second button: one button, and the answer is 1
      // however the box closed.
      {"\\d,\"q\",\"Cap\",\"Only\",\"\"", -1, 1, {"Only"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statement);
    dialogs_.PushButton(c.pressed);
    Run(std::string("\\scp,ds") + c.statement);
    EXPECT_EQ(Int(), c.answer);
    EXPECT_EQ(Last().Caption, "Cap");
    EXPECT_EQ(Last().Text, "q");
    EXPECT_EQ(Buttons(), c.buttons);
  }
  // No queued answer is left over.
  EXPECT_EQ(dialogs_.Pending(), 0u);
}

TEST_F(ScriptDialogs, TextEntryWithOneOrTwoButtons) {
  dialogs_.Push(TypeAndPress("新しい", 1));  // the second button: cancelled
  Run("\\scp,ds\\t,\"old\",\"Cap\",\"Prompt\",\"OK\",\"Back\"");
  EXPECT_EQ(Last().EditText, "old");
  EXPECT_EQ(Last().Prompt, "Prompt");
  EXPECT_EQ(Buttons(), (std::vector<std::string>{"OK", "Back"}));
  EXPECT_EQ(Int(), 0);
  EXPECT_EQ(Str(), SJ("新しい")) << "the edit box's text in both cases";

  dialogs_.Push(TypeAndPress("x", 0));
  Run("\\scp,ds\\t,\"\",\"\",\"\",\"OK\",\"Back\"");
  EXPECT_EQ(Int(), 1);
  EXPECT_EQ(Str(), "x");

  // One button text: that is the only button, and the answer is 1 whatever
  // closed the form.
  dialogs_.Push(TypeAndPress("y", -1));
  Run("\\scp,ds\\t,\"\",\"\",\"\",\"Done\"");
  EXPECT_EQ(Buttons(), (std::vector<std::string>{"Done"}));
  EXPECT_EQ(Last().Caption, "Title");
  EXPECT_EQ(Int(), 1);
  EXPECT_EQ(Str(), "y");

  // The edit box holds 65,535 bytes: a longer text is cut at a whole
  // character.
  Game().SetGameStr("ResultStr", 1, std::string(65534, 'x') + SJ("表示"));
  dialogs_.PushButton(1);
  Run("\\scp,ds\\t,ResultStr[1],\"\",\"\",\"OK\"");
  EXPECT_EQ(Last().EditText, std::string(65534, 'x'));
}

TEST_F(ScriptDialogs, MemoOverAListObject) {
  List().SetText("one\r\ntwo");
  dialogs_.Push(TypeAndPress("uno\ndos\ntres", 2));  // edited, then cancelled (copy, OK, cancel)
  // The 1 after the button texts is the editable flag that the next case turns off.
  Run("\\scp,ds\\sl,\"0_l,0\",\"Cap\",\"Frame\",\"Copy\",\"OK\",\"Cancel\",1,10,10");
  EXPECT_EQ(Last().EditText, "one\r\ntwo");
  EXPECT_EQ(Last().Prompt, "Frame");
  EXPECT_EQ(Int(), 0);
  // The typed newlines split the text into three lines.
  EXPECT_EQ(List().Lines(), (std::vector<std::string>{"uno", "dos", "tres"})) << "confirmed or not";

  // Not editable: the list stays; a hidden button has no text.
  dialogs_.Push(TypeAndPress("changed", 1));
  Run("\\scp,ds\\sl,\"0_l,0\",\"\",\"\",\"\",\"OK\",\"\",0");
  EXPECT_EQ(Buttons(), (std::vector<std::string>{"OK"}));
  EXPECT_EQ(Int(), 1);
  // These are still the three lines from the previous case.
  EXPECT_EQ(List().Count(), 3u);

  // Another object's name shows an empty memo and takes nothing back.
  dialogs_.Push(TypeAndPress("text", 1));
  Run("\\scp,ds\\sl,\"0_ds,0\",\"\",\"\",\"\",\"OK\",\"\",1");
  EXPECT_EQ(Last().EditText, "");
  EXPECT_EQ(List().Count(), 3u);
}

TEST_F(ScriptDialogs, FontSlotDialog) {
  dialogs_.PushButton(1);  // cancelled
  Run("\\scp,ds\\f,0,\"Fonts\",\"Apply\",\"Back\",\"sample\",24,24");
  ASSERT_EQ(dialogs_.ShownFonts().size(), 1u);
  EXPECT_EQ(dialogs_.ShownFonts()[0].Caption, "Fonts");
  EXPECT_EQ(dialogs_.ShownFonts()[0].ConfirmText, "Apply");
  EXPECT_EQ(dialogs_.ShownFonts()[0].CancelText, "Back");
  EXPECT_EQ(Int(), 0);
  dialogs_.PushButton(0);
  // With an empty caption and texts, zeros and empty trailing arguments, the caption falls back to
  // the application title.
  Run("\\scp,ds\\f,0,\"\",\"\",\"\",\"\",0,0,,");
  EXPECT_EQ(dialogs_.ShownFonts()[1].Caption, "Title");
  EXPECT_EQ(Int(), 1);
}

TEST_F(ScriptDialogs, FileAndColourDialogs) {
  test::TTempFolder files;
  files.WriteFile("save.dat", "x");
  const std::string folder = files.Path();
  // The open answer edits FileName and then takes the OKButton press step from a second answer, so
  // the form is filled before it is confirmed.
  TScriptedAnswer open = FormEdit("FileName", "save.dat");
  open.Form.push_back(FormPress("OKButton").Form[0]);
  dialogs_.Push(open);
  Run("\\scp,ds\\o,\"\",\"Pick\",\"" + folder + "\",\"\",\"Data|*.dat\"");
  EXPECT_EQ(dialogs_.ShownForms().back(), "Pick");
  EXPECT_EQ(Int(), 1);
  // The result joins the folder and the chosen name with a slash.
  EXPECT_EQ(Str(), folder + "/save.dat");

  dialogs_.Push(FormPress("CancelButton"));
  Run("\\scp,ds\\s,\"new\",\"\",\"" + folder + "\",\"dat\",\"\"");
  EXPECT_EQ(Int(), 0);
  EXPECT_EQ(Str(), "");

  TScriptedAnswer pick = FormColor("Color", 0x0A0B0C);
  pick.Form.push_back(FormPress("OKButton").Form[0]);
  dialogs_.Push(pick);
  Run("\\scp,ds\\c,$FF8000");
  EXPECT_EQ(Int(0), 1);
  EXPECT_EQ(Int(1), 0x0A0B0C);
  // The text form is a $ followed by six lowercase hex digits.
  EXPECT_EQ(Str(), "$0a0b0c");
  dialogs_.Push(FormPress("CancelButton"));
  Run("\\scp,ds\\c,$FF8000");
  EXPECT_EQ(Int(0), 0);
  EXPECT_EQ(Int(1), 0xFF8000) << "cancelled: the starting colour";
  EXPECT_EQ(Str(), "$ff8000");
}

TEST(FontPreview, SampleOnTheBackColourInABlackFrame) {
  TFontPreviewRequest request;
  request.Sample = "0";
  request.CellWidth = request.CellHeight = 16;
  request.BackColor = 0x888888;
  request.TextColor = 0xFFFFFF;
  const TFontPreview p = DrawFontPreview(request);
  ASSERT_GE(p.Width, 3);
  ASSERT_GE(p.Height, 3);
  // Each pixel is one 32-bit value with full alpha in the top byte.
  ASSERT_EQ(p.Pixels.size(), static_cast<size_t>(p.Width) * static_cast<size_t>(p.Height));
  EXPECT_EQ(p.Pixels[0], 0xFF000000u);
  EXPECT_EQ(p.Pixels.back(), 0xFF000000u);
  // Index Width + 1 is row 1, column 1, the first pixel inside the one-pixel frame.
  EXPECT_EQ(p.Pixels[static_cast<size_t>(p.Width) + 1], 0xFF888888u) << "inside the frame, the margin";
}

TEST_F(ScriptDialogs, ThreadTextDialog) {
  // \t sets the caption and \p the starting text, as the checks below show; \l,8 gives the limit
  // behind the hint.
  Game().ExecuteLine("\\scp,d\\t,\"Name\"\\c,\"Your name?\"\\p,\"Taro\"\\l,8");
  dialogs_.Push(TypeAndPress("Hanako", 0));
  Run("\\scp,d\\e");
  EXPECT_EQ(Last().Caption, "Name");
  EXPECT_EQ(Last().EditText, "Taro");
  EXPECT_FALSE(Last().Hint.empty()) << "the limit is shown";
  EXPECT_EQ(Int(), 1);
  EXPECT_EQ(Str(), "Hanako");
  EXPECT_EQ(Game().RunState.FrameWait, 2) << "the run loop waits two frames";

  dialogs_.Push(TypeAndPress("Jiro", 1));
  Run("\\scp,d\\e");
  EXPECT_EQ(Int(), 0);
  EXPECT_EQ(Str(), "") << "cancelled: an empty text";

  // \i: the defaults, and an empty text.
  dialogs_.PushButton(1);
  // \i resets the dialog before \e shows it.
  Run("\\scp,d\\i\\e");
  EXPECT_EQ(Last().Caption, SJ("テキスト入力ダイアログ"));
  EXPECT_EQ(Last().EditText, "");

  // With the object-lookup switch set, the child thread's \dlg is the root's.
  TRukScript& child = *system_->SystemThread();
  // The child is the system thread. After \srct,1 its \scp,d reaches the root's d, so the text it
  // sets shows in the root's dialog.
  child.ExecuteLine("\\srct,1\\scp,d\\p,\"from child\"");
  dialogs_.PushButton(0);
  Run("\\scp,d\\e");
  EXPECT_EQ(Str(), "from child");
}

}  // namespace
}  // namespace vnrun
