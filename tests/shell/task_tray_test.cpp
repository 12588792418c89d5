// The tray's modes with a platform icon and a task-bar button behind it:
// what shows while restored and minimised, what the icon's clicks do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/tray_icon.h"
#include "shell/task_tray.h"

using namespace vnrun;

namespace {

struct TRig {
  TNullTrayIcon icon;
  bool taskbar = true;
  int restores = 0;
  int others = 0;
  std::vector<std::pair<int, int>> menus;
  TTaskTrayPorts Ports() {
    TTaskTrayPorts p;
    p.Icon = &icon;
    p.TaskbarButton = [this](bool shown) { taskbar = shown; };
    p.Restore = [this] { ++restores; };
    p.PopupMenu = [this](int x, int y) { menus.emplace_back(x, y); };
    p.Menu = {{"\x95\x5c\x8e\xa6", [this] { ++restores; }}, {"Other", [this] { ++others; }}};
    return p;
  }
};

TEST(TaskTrayModes, IconAndTaskbarButtonFollowTheModeAndTheMinimiseState) {
  const struct {
    int Mode;
    bool IconRestored, IconMinimised, TaskbarMinimised;
  } rows[] = {
      {0, false, false, true},
      {1, true, true, true},
      {2, true, true, false},
      {3, false, true, false},
  };
  for (const auto& row : rows) {
    TRig rig;
    TTaskTray tray("Game", {}, rig.Ports());
    tray.Poll(false);
    tray.SetMode(row.Mode);
    EXPECT_EQ(rig.icon.Wanted(), row.IconRestored) << row.Mode;
    EXPECT_TRUE(rig.taskbar) << row.Mode;
    tray.Poll(true);
    EXPECT_EQ(rig.icon.Wanted(), row.IconMinimised) << row.Mode;
    EXPECT_EQ(rig.taskbar, row.TaskbarMinimised) << row.Mode;
    tray.Poll(false);
    EXPECT_EQ(rig.icon.Wanted(), row.IconRestored) << row.Mode;
    EXPECT_TRUE(rig.taskbar) << row.Mode;
  }
}

TEST(TaskTrayModes, AWindowMinimisedBeforeTheFirstPollIsReported) {
  TRig rig;
  std::vector<bool> events;
  TTaskTray tray(
      "Game", [&events](bool minimised) { events.push_back(minimised); }, rig.Ports());
  tray.SetMode(3);
  tray.Poll(true);
  tray.Poll(true);
  EXPECT_EQ(events, std::vector<bool>{true});
  EXPECT_TRUE(rig.icon.Wanted());
  EXPECT_FALSE(rig.taskbar);
}

TEST(TaskTrayModes, AModeChangeWhileMinimisedBringsTheTaskbarButtonBack) {
  TRig rig;
  TTaskTray tray("Game", {}, rig.Ports());
  tray.SetMode(2);
  tray.Poll(false);  // the tray starts out counting the window minimised
  tray.Poll(true);
  EXPECT_FALSE(rig.taskbar);
  tray.SetMode(0);
  EXPECT_TRUE(rig.taskbar);
  EXPECT_FALSE(rig.icon.Wanted());
}

TEST(TaskTrayModes, TheIconCarriesTheTipInUtf8AndThePicture) {
  TRig rig;
  // "ゲーム" in Shift-JIS, and a two-pixel picture.
  TTaskTray tray("\x83\x51\x81\x5B\x83\x80", {}, rig.Ports());
  tray.SetPicture({2, 1, {0xFF112233u, 0x80445566u}});
  tray.SetMode(1);
  EXPECT_EQ(rig.icon.Tip(), "ゲーム");
  EXPECT_EQ(rig.icon.Picture().Width, 2);
  EXPECT_EQ(rig.icon.Picture().Pixels, (std::vector<uint32_t>{0xFF112233u, 0x80445566u}));
  // Adding an icon that is up does not put it up again.
  tray.Poll(true);
  EXPECT_EQ(rig.icon.ShowCount(), 1);
}

TEST(TaskTrayModes, ClicksRestoreOrOpenTheMenuAndTheIconGoesWithTheTray) {
  TRig rig;
  {
    TTaskTray tray("Game", {}, rig.Ports());
    tray.SetMode(3);
    tray.Poll(false);
    tray.Poll(true);
    EXPECT_FALSE(rig.taskbar);
    // A left click: back on the task bar, then restored.
    rig.icon.Click();
    rig.icon.RightClick(40, 700);
    rig.icon.Dispatch();
    EXPECT_TRUE(rig.taskbar);
    EXPECT_EQ(rig.restores, 1);
    EXPECT_EQ(rig.menus, (std::vector<std::pair<int, int>>{{40, 700}}));
    // The menu a panel draws: captions in UTF-8, each item its action.
    EXPECT_EQ(rig.icon.Menu(), (std::vector<std::string>{"表示", "Other"}));
    for (int index : {1, 0, 2, -1}) rig.icon.ChooseMenuItem(index);
    rig.icon.Dispatch();
    EXPECT_EQ(rig.restores, 2);
    EXPECT_EQ(rig.others, 1);
  }
  EXPECT_FALSE(rig.icon.Wanted());
  // Nobody answers the icon once the tray is gone.
  rig.icon.Show("x", {});
  rig.icon.Click();
  rig.icon.Dispatch();
  EXPECT_EQ(rig.restores, 2);
}

}  // namespace
