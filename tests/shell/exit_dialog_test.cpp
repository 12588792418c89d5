// The exit dialog's answers and hot keys through the scripted dialog host,
// and the tray icon's states.
#include <gtest/gtest.h>

#include <vector>

#include "foundation/error_log.h"
#include "foundation/sjis_utf8.h"
#include "platform/scripted_dialog_host.h"
#include "shell/exit_dialog.h"
#include "shell/task_tray.h"

using namespace vnrun;

namespace {

TScriptedAnswer Key(const std::string& sjis) {
  TScriptedAnswer a;
  a.Key = sjis;
  return a;
}

}  // namespace

TEST(ExitDialog, ButtonsAnswerQuitTitleAndCancel) {
  TScriptedDialogHost host;
  host.SetApplicationTitle("Game");
  const struct {
    int Button;
    int Result;
  } cases[] = {{0, kExitQuit}, {1, kExitToTitle}, {2, kExitCancel}, {-1, kExitCancel}};
  for (const auto& c : cases) {
    host.PushButton(c.Button);
    EXPECT_EQ(ShowExitDialog(host, "", "Quit?", "Quit(Q)", "Title(T)", "Cancel(C)"), c.Result) << c.Button;
  }
  // Enter presses the focused button: cancel.
  TScriptedAnswer enter;
  enter.Enter = true;
  host.Push(enter);
  EXPECT_EQ(ShowExitDialog(host, "", "Quit?", "", "", ""), kExitCancel);
  EXPECT_EQ(host.Pending(), 0u);

  // No text: quit at once, without a dialog.
  size_t shown = host.Shown().size();
  EXPECT_EQ(ShowExitDialog(host, "", "", "", "", ""), kExitQuit);
  EXPECT_EQ(host.Shown().size(), shown);
}

TEST(ExitDialog, TextsExpandAndDefault) {
  TScriptedDialogHost host;
  host.SetApplicationTitle(UTF8ToSJIS("物語"));
  TExitDialog dialog(host, "", "Leave %%%APP?%%%nSure?", "", "", "");
  const TDialogSpec& spec = dialog.Spec();
  EXPECT_EQ(spec.Caption, UTF8ToSJIS("物語"));
  // The exit dialog breaks lines with LF CR.
  EXPECT_EQ(spec.Text, UTF8ToSJIS("Leave 物語?") + "\n\rSure?");
  ASSERT_EQ(spec.Buttons.size(), 3u);
  EXPECT_EQ(spec.Buttons[0].Caption, "Yes");
  EXPECT_EQ(spec.Buttons[1].Caption, "No");
  EXPECT_EQ(spec.Buttons[2].Caption, "Cancel");
  EXPECT_EQ(spec.FocusButton, 2);

  // Captions expand too; the hot key comes from the caption as shown.
  TExitDialog expanded(host, "%%%app - exit", "x", "(%%%app)", "%%%n(t)", "");
  EXPECT_EQ(expanded.Spec().Caption, UTF8ToSJIS("物語 - exit"));
  EXPECT_EQ(expanded.Spec().Buttons[0].HotKey, UTF8ToSJIS("物"));
  EXPECT_EQ(expanded.Spec().Buttons[1].Caption, "\n\r(t)");
  EXPECT_EQ(expanded.Spec().Buttons[1].HotKey, "t");
  // The title is put in as it is, never expanded again.
  host.SetApplicationTitle("%%%n");
  EXPECT_EQ(ExpandExitDialogText(host, "%%%app%%%N"), "%%%n\n\r");
}

TEST(ExitDialog, HotKeysTestCancelThenQuitThenTitle) {
  TScriptedDialogHost host;
  host.SetApplicationTitle("Game");
  const std::string aa = UTF8ToSJIS("あ");
  const struct {
    const char* Quit;
    const char* Title;
    const char* Cancel;
    std::string Typed;
    int Result;
  } cases[] = {
      {"Quit(Q)", "Title(T)", "Cancel(C)", "c", kExitCancel},
      {"Quit(Q)", "Title(T)", "Cancel(C)", "C", kExitCancel},
      {"Quit(Q)", "Title(T)", "Cancel(C)", "q", kExitQuit},
      {"Quit(Q)", "Title(T)", "Cancel(C)", "t", kExitToTitle},
      // The same key on several buttons: cancel wins, then quit.
      {"Quit(X)", "Title(X)", "Cancel(X)", "x", kExitCancel},
      {"Quit(X)", "Title(X)", "Cancel(C)", "X", kExitQuit},
      {"Quit(A)", "Title(\x82\xA0)", "Cancel", aa, kExitToTitle},
  };
  for (const auto& c : cases) {
    host.Push(Key(c.Typed));
    EXPECT_EQ(ShowExitDialog(host, "", "Quit?", c.Quit, c.Title, c.Cancel), c.Result) << c.Typed;
    EXPECT_EQ(host.Pending(), 0u);
  }
  // A key that is no hot key does nothing; the next answer is taken.
  host.Push(Key("z"));
  host.PushButton(1);
  EXPECT_EQ(ShowExitDialog(host, "", "Quit?", "Quit(Q)", "Title(T)", "Cancel(C)"), kExitToTitle);
}

TEST(ExitDialog, AppCloseTextsComeFromTheMessageTable) {
  GMessageTable().Clear();
  GMessageTable().SetValue("APPCLOSE_Text", "End the game?");
  GMessageTable().SetValue("APPCLOSE_Exit", "End(E)");
  GMessageTable().SetValue("APPCLOSE_Reset", "Title(T)");
  GMessageTable().SetValue("APPCLOSE_Cancel", "Back(B)");
  TScriptedDialogHost host;
  host.SetApplicationTitle("Game");
  host.Push(Key("e"));
  EXPECT_EQ(ShowAppCloseDialog(host), kExitQuit);
  ASSERT_EQ(host.Shown().size(), 1u);
  EXPECT_EQ(host.Shown()[0].Caption, "Game");
  EXPECT_EQ(host.Shown()[0].Text, "End the game?");
  EXPECT_EQ(host.Shown()[0].Buttons[2].Caption, "Back(B)");
  // Without the question the window closes without asking.
  GMessageTable().Clear();
  EXPECT_EQ(ShowAppCloseDialog(host), kExitQuit);
  EXPECT_EQ(host.Shown().size(), 1u);
}

TEST(TaskTray, ModesFollowTheMinimiseState) {
  std::vector<bool> events;
  TTaskTray tray("Game", [&events](bool minimised) { events.push_back(minimised); });
  EXPECT_FALSE(tray.IconShown());
  EXPECT_TRUE(tray.LastMinimised());
  EXPECT_EQ(tray.Mode(), TTaskTrayMode::None);

  // The first poll of a restored window is a change (the state starts
  // minimised); an unchanged state does nothing.
  tray.Poll(false);
  tray.Poll(false);
  EXPECT_EQ(events, std::vector<bool>{false});
  EXPECT_FALSE(tray.IconShown());

  // Mode 3: minimising adds the icon, restoring removes it.
  tray.SetMode(3);
  EXPECT_FALSE(tray.IconShown());
  tray.Poll(true);
  EXPECT_TRUE(tray.IconShown());
  tray.Poll(false);
  EXPECT_FALSE(tray.IconShown());
  EXPECT_EQ(events, (std::vector<bool>{false, true, false}));

  // Modes 1 and 2: the icon restored and minimised.
  for (int mode : {1, 2}) {
    tray.SetMode(0);
    EXPECT_FALSE(tray.IconShown());
    tray.SetMode(mode);
    EXPECT_TRUE(tray.IconShown()) << mode;
    tray.Poll(true);
    EXPECT_TRUE(tray.IconShown()) << mode;
    tray.Poll(false);
    EXPECT_TRUE(tray.IconShown()) << mode;
  }
  // Mode 0: never an icon.
  tray.SetMode(0);
  tray.Poll(true);
  EXPECT_FALSE(tray.IconShown());

  // Only a change of mode acts: an icon removed by hand stays away.
  tray.SetMode(1);
  tray.RemoveIcon();
  tray.SetMode(1);
  EXPECT_FALSE(tray.IconShown());
  // Settings out of range: below 0 is mode 0, above 3 mode 3.
  tray.SetMode(-5);
  EXPECT_EQ(tray.Mode(), TTaskTrayMode::None);
  tray.SetMode(300);
  EXPECT_EQ(tray.Mode(), TTaskTrayMode::MinimisedOnly);
}

TEST(TaskTray, APollFromTheEventIsIgnoredAndTheTipIsCut) {
  TTaskTray* self = nullptr;
  int calls = 0;
  TTaskTray tray(std::string(62, 'a') + "\x95\x5c" + "b", [&](bool minimised) {
    ++calls;
    self->Poll(!minimised);
  });
  self = &tray;
  tray.Poll(false);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(tray.LastMinimised());
  // 63 bytes at most, never half a character.
  EXPECT_EQ(tray.Tip(), std::string(62, 'a'));
  EXPECT_EQ(TTaskTray("short").Tip(), "short");
}
