// The system menu in play: opened by a system key through the real frame
// loop, answering clicks, keys and its mute times with the result codes the
// system object serves, locking its buttons from the thread's state, and
// composing its frame over the tinted picture of the game.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "foundation/written_files.h"
#include "screen/input_device.h"
#include "screen/ruk_menu.h"
#include "screen_rig.h"

namespace vnrun {
namespace {

using S = TRukSystemState;
using test::kF1;

constexpr uint32_t kGreen = 0x00C000, kRed = 0xC00000, kGrey = 0x808080, kYellow = 0xC0C000;

// A 40 x 20 button: green enabled, red locked, grey checked.
std::string ButtonPicture() {
  return test::ColourStates(40, 20,
                            {{"*Enable", kGreen}, {"*OnLock", kRed}, {"*OnCheck", kGrey}, {"*OnClick", kYellow}});
}

// btn[i] at (x, y) with the action; hit areas are in screen coordinates.
std::string ButtonLines(int i, const std::string& action, int x, int y) {
  const std::string b = "btn[" + std::to_string(i) + "].";
  return b + "Action=" + action + "\r\n" + b + "Filename=button.b\r\n" + b + "Position=" + std::to_string(x) + "," +
         std::to_string(y) + ",0\r\n" + b + "HitSize=" + std::to_string(x) + "," + std::to_string(y) + "," +
         std::to_string(x + 40) + "," + std::to_string(y + 20) + "\r\n";
}

class MenuScreen : public test::ScreenRig {
 protected:
  // A menu of the layout lines (and its buttons), opened with F1.
  void Open(const std::string& layout, const std::string& lines = {}) {
    Play({{"System\\Menu\\Layout.dat", layout}, {"System\\Menu\\button.b", ButtonPicture()}}, lines);
    ASSERT_FALSE(HasFatalFailure());
    Key(kF1);
    ASSERT_EQ(System().State(), S::Menu);
    Frames(1);  // the menu opens in its state's first frame
  }
  TRukMenu& Menu() { return *System().Menu(); }
};

TEST_F(MenuScreen, EscClosesTheMenuOnlyAfterTheOpeningMuteTime) {
  // No buttons at all: the keys still close it.
  Open("BeginMuteTime=200\r\n");
  Key(vk::Escape);
  EXPECT_EQ(System().State(), S::Menu) << "within the mute time";
  Frames(10);
  Key(vk::Escape);
  Frames(1);
  EXPECT_EQ(System().State(), S::Game);
  // A right click and the key bound to the menu close it too.
  for (int close : {0, 1}) {
    Key(kF1);
    ASSERT_EQ(System().State(), S::Menu);
    Frames(10);
    if (close == 0)
      Click(5, 5, 2);
    else
      Key(kF1);
    Frames(1);
    EXPECT_EQ(System().State(), S::Game) << close;
  }
}

TEST_F(MenuScreen, AClickedSaveAnswersAfterItsClickMuteTime) {
  Open("ClickMuteTime=300\r\nButtonCount=1\r\n" + ButtonLines(0, "SAVE", 100, 100));
  Move(110, 110);
  Button(1, true);
  Button(1, false);  // the click: 300 ms of mute from this frame on
  int frames = 0;
  while (System().State() == S::Menu && frames < 40) {
    Frames(1);
    ++frames;
  }
  // 20 ms a frame: the result comes when the 300 ms have run out.
  EXPECT_EQ(frames, 15);
  EXPECT_EQ(System().State(), S::Save);
}

}  // namespace
}  // namespace vnrun

namespace vnrun {
namespace {

// Which of the thread's answers refuses an action.
enum class TCan { None, Skip, Auto, LogSkip, SceneReturn, SceneSkip };

TEST_F(MenuScreen, EachActionIsLockedByItsBitItsQueryOrItsMissingFile) {
  const struct {
    const char* action;
    int32_t bit;  // the lock bit that refuses it
    TCan can;     // the query that refuses it
    bool file;    // needs a save to load
  } rows[] = {
      {"cancel", 0, TCan::None, false},
      {"load", lockbit::kLoad, TCan::None, false},
      {"save", lockbit::kSave, TCan::None, false},
      {"log", lockbit::kLog, TCan::None, false},
      {"text", 0, TCan::None, false},
      {"view", lockbit::kView, TCan::None, false},
      {"skip", 0, TCan::Skip, false},
      {"auto", 0, TCan::Auto, false},
      {"logskip", 0, TCan::LogSkip, false},
      {"screen", lockbit::kScreen, TCan::None, false},
      {"config", lockbit::kConfig, TCan::None, false},
      {"exit", lockbit::kReset, TCan::None, false},
      {"reset", lockbit::kReset, TCan::None, false},
      {"quicksave", lockbit::kSave, TCan::None, false},
      {"quickload", lockbit::kLoad, TCan::None, true},
      {"selectload", lockbit::kLoad, TCan::None, true},
      {"scenereturn", 0, TCan::SceneReturn, false},
      {"sceneskipload", 0, TCan::SceneSkip, false},
      {"sceneskipnoload", 0, TCan::SceneSkip, false},
      {"script:\\cal,flag=1", 0, TCan::None, false},
      {"value:flag", 0, TCan::None, false},
  };
  std::string layout = "ButtonCount=" + std::to_string(std::size(rows) + 2) + "\r\n";
  const int n = static_cast<int>(std::size(rows));
  for (int i = 0; i < n; ++i) layout += ButtonLines(i, rows[i].action, 0, 0);
  // Always locked: a script without statements, a variable the game lacks.
  layout += ButtonLines(n, "script", 0, 0) + ButtonLines(n + 1, "value:nothing", 0, 0);
  Open(layout, "\\gvar,int,flag");
  folder_.WriteFile("SaveData/QuickSaveData.svd", "x");
  folder_.WriteFile("SaveData/SelectSaveData.svd", "x");
  ops_.Skip = ops_.Auto = ops_.LogSkip = ops_.SceneReturn = ops_.SceneSkip = true;

  auto check = [&](const std::string& what, auto lockedFor) {
    Menu().Open();
    const auto& buttons = Menu().Items().Buttons();
    for (size_t r = 0; r < std::size(rows); ++r)
      EXPECT_EQ(buttons[r]->Locked(), lockedFor(rows[r])) << rows[r].action << " with " << what;
    EXPECT_TRUE(buttons[std::size(rows)]->Locked()) << what;
    EXPECT_TRUE(buttons[std::size(rows) + 1]->Locked()) << what;
  };
  check("nothing refused", [](const auto&) { return false; });
  for (int32_t bit : {lockbit::kScreen, lockbit::kSave, lockbit::kLoad, lockbit::kConfig, lockbit::kLog, lockbit::kView,
                      lockbit::kReset}) {
    Game().RunState.LockWord = bit;
    check("lock bit " + std::to_string(bit), [bit](const auto& row) { return row.bit == bit; });
  }
  Game().RunState.LockWord = 0;
  const struct {
    TCan can;
    std::optional<bool> test::TFixedOps::*answer;
  } queries[] = {{TCan::Skip, &test::TFixedOps::Skip},
                 {TCan::Auto, &test::TFixedOps::Auto},
                 {TCan::LogSkip, &test::TFixedOps::LogSkip},
                 {TCan::SceneReturn, &test::TFixedOps::SceneReturn},
                 {TCan::SceneSkip, &test::TFixedOps::SceneSkip}};
  for (const auto& q : queries) {
    ops_.*q.answer = false;
    check("a query refusing", [&q](const auto& row) { return row.can == q.can; });
    ops_.*q.answer = true;
  }
  std::filesystem::remove(folder_ / "SaveData/QuickSaveData.svd");
  std::filesystem::remove(folder_ / "SaveData/SelectSaveData.svd");
  check("no saves", [](const auto& row) { return row.file; });
}

}  // namespace
}  // namespace vnrun

namespace vnrun {
namespace {

TEST_F(MenuScreen, ValueAndScriptButtonsActAndKeepTheMenuOpen) {
  Play({{"System\\Menu\\Layout.dat", "ButtonCount=2\r\n" + ButtonLines(0, "Value:Flag", 0, 0) +
                                         ButtonLines(1, "script:\\cal,counter=counter+1", 0, 40)},
        {"System\\Menu\\Other.dat", "ButtonCount=0\r\n"},
        {"System\\Menu\\button.b", ButtonPicture()}},
       "\\gvar,int,flag,counter");
  Key(kF1);
  Frames(1);
  TButtonLib& value = *Menu().Items().Buttons()[0];
  EXPECT_FALSE(value.Checked());
  for (int expected : {1, 0}) {
    Click(10, 10);
    Frames(1);
    EXPECT_EQ(Int("flag"), expected);
    EXPECT_EQ(value.Checked(), expected == 1);
  }
  Click(10, 50);
  Frames(1);
  EXPECT_EQ(Int("counter"), 1);
  EXPECT_EQ(System().State(), S::Menu);

  // A variable set on: the button opens checked. The same layout is not read
  // again; the one the script names is.
  Key(vk::Escape);
  Frames(1);
  ASSERT_EQ(System().State(), S::Game);
  Game().ExecuteCommand("\\cal,flag=1");
  Key(kF1);
  Frames(1);
  EXPECT_TRUE(value.Checked());
  EXPECT_EQ(Menu().LayoutLoads(), 1);
  Key(vk::Escape);
  Frames(1);
  Game().ExecuteLine("\\scp,sys\\mf,{other.dat}");
  Key(kF1);
  Frames(1);
  EXPECT_EQ(Menu().LayoutLoads(), 2);
  EXPECT_EQ(Menu().LayoutFile(), "system\\menu\\other.dat");
  EXPECT_TRUE(Menu().Items().Buttons().empty());
}

TEST_F(MenuScreen, TheFrameIsTheTintedGameWithTheButtonsInTheirStates) {
  Open(
      "BlendColor=$80000000\r\nButtonCount=2\r\n" + ButtonLines(0, "save", 100, 100) + ButtonLines(1, "load", 200, 100),
      "\\scp,sys\\lk,4");
  Frames(1);
  const uint32_t half = 0x19334C;  // the game's picture under half black
  for (uint32_t c : {Shown(10, 10), Shown(300, 200)}) {
    EXPECT_NEAR(static_cast<int>(c >> 16), static_cast<int>(half >> 16), 2);
    EXPECT_NEAR(static_cast<int>(c >> 8 & 255), static_cast<int>(half >> 8 & 255), 2);
    EXPECT_NEAR(static_cast<int>(c & 255), static_cast<int>(half & 255), 2);
  }
  EXPECT_EQ(Shown(110, 110), kGreen);
  EXPECT_EQ(Shown(210, 110), kRed) << "loading is locked";
  Key(vk::Escape);
  Frames(2);
  EXPECT_EQ(Shown(110, 110), test::ScreenRig::kBack);
}

// Without the quick-save layout the menu's quick save runs the game's own
// label on the system thread.
TEST_F(MenuScreen, AQuickSaveWithoutTheQuickLayoutRunsItsLabel) {
  Play({{"System\\Menu\\Layout.dat", "ButtonCount=1\r\n" + ButtonLines(0, "quicksave", 0, 0)},
        {"System\\Menu\\button.b", ButtonPicture()},
        {"SysStartUp.s", "@@QUICKSAVE\r\n\\gvar,int,saved\\cal,saved=1\r\n\\clk\r\n"}});
  Key(kF1);
  Frames(1);
  Click(10, 10);
  Frames(2);
  EXPECT_EQ(System().State(), S::SystemEvent);
  EXPECT_EQ(System().SystemThread()->EvalInt("saved"), 1);
}

}  // namespace
}  // namespace vnrun
