// The save and load screens in play: slots chosen with clicks, saving and
// loading through the system object, the overwrite and delete questions,
// swapping slots, the newest-save mark, the slot texts, and the quick
// buttons, which save or load as their names say on either screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "foundation/error_log.h"
#include "foundation/stream.h"
#include "screen/ruk_fileselect.h"
#include "screen/ruk_save_data.h"
#include "screen_rig.h"

namespace vnrun {
namespace {

using S = TRukSystemState;
using test::kF3;
using test::kF4;

// Given to GSystemData().CodeKey in Start and to every TRukSaveData built in WriteSave, so saves
// written by the test and saves made by the game use the same key and can be read by each other.
constexpr int32_t kSeed = 0x1234;
// The colours that markAt checks: the slot button's *Enable state is drawn green, and the
// newest-save mark is drawn red.
constexpr uint32_t kSlotGreen = 0x00A000, kMarkRed = 0xE00000;

// Each test calls Start once and then drives the screens by keys and by clicks on action names;
// Spot is the one place that maps an action's index to its position, for both the layout and the
// clicks.
class FileScreen : public test::ScreenRig {
 protected:
  // The message table is global, so the texts set in Start are cleared here and do not leak into
  // the next test.
  ~FileScreen() override { GMessageTable().Clear(); }

  // A layout of 40 x 20 buttons in rows of six, one per action, and the
  // extra lines.
  static std::string Layout(const std::vector<std::string>& actions, const std::string& extra) {
    // Each button i gets its action, button.b, the position from Spot(i) at depth 0 and a 40 x 20
    // text box; ButtonCount must equal the number of entries.
    std::string text = extra + "ButtonCount=" + std::to_string(actions.size()) + "\r\n";
    for (size_t i = 0; i < actions.size(); ++i) {
      const auto [x, y] = Spot(i);
      const std::string b = "btn[" + std::to_string(i) + "].";
      text += b + "Action=" + actions[i] + "\r\n" + b + "Filename=button.b\r\n" + b + "Position=" + std::to_string(x) +
              "," + std::to_string(y) + ",0\r\n" + b + "TextSize=0,0,40,20\r\n";
    }
    return text;
  }
  // Six columns 50 apart and rows 30 apart, starting at (10, 10); for example, i = 7 gives column
  // 1 and row 1, which is (60, 40).
  static std::pair<int, int> Spot(size_t i) {
    return {10 + 50 * static_cast<int>(i % 6), 10 + 30 * static_cast<int>(i / 6)};
  }

  void Start(const std::string& save, const std::string& load, std::vector<test::TPackFile> files = {}) {
    // The key must be set before Play, because the game reads and writes its saves with it.
    GSystemData().CodeKey = kSeed;
    // The tests compare dialog texts with these values, for example "Overwrite?" in the overwrite
    // test.
    GMessageTable().SetText(
        "OK=OK\r\nOVERSAVE_Text=Overwrite?\r\nOVERSAVE_Yes=Yes\r\nOVERSAVE_No=No\r\nNOSELECT_Text=Choose a slot\r\n"
        "NOFILEOPEN_Text=Nothing there\r\nDELETE_Text=Delete?\r\nDELETE_Yes=Yes\r\nDELETE_No=No\r\n"
        "NOFILEDELETE_Text=Nothing to delete\r\nDeleteSaveFileError=Cannot delete\r\nSwapSaveFileError=Cannot "
        "swap\r\n");
    files.push_back({"System\\FileSelect\\SaveLayout.dat", save});
    files.push_back({"System\\FileSelect\\LoadLayout.dat", load});
    files.push_back({"System\\FileSelect\\button.b", test::ColourStates(40, 20, {{"*Enable", kSlotGreen}})});
    files.push_back({"System\\FileSelect\\new.b", test::ColourStates(10, 10, {{"Motion0", kMarkRed}})});
    // The script declares the int variable score, which the tests set before a save and read after
    // a load.
    Play(files, "\\gvar,int,score");
  }
  // Opens the screen with its key; the actions are clicked by name.
  void OpenScreen(int key, TRukSystemState state) {
    // The assert returns from this function at once on the wrong state; the one frame lets the
    // screen draw before anything is clicked.
    Key(key);
    ASSERT_EQ(System().State(), state);
    Frames(1);
  }
  void Press(const std::vector<std::string>& actions, const std::string& action) {
    for (size_t i = 0; i < actions.size(); ++i)
      if (actions[i] == action) {
        const auto [x, y] = Spot(i);
        // This is the centre of the 40 x 20 button at Spot(i). The frame that follows lets the
        // screen act on the click.
        Click(x + 20, y + 10);
        Frames(1);
        return;
      }
    // An unknown action fails the test but lets it go on.
    ADD_FAILURE() << action;
  }
  TRukFileselect& Screen() { return *System().FileSelect(); }
  std::string Disk(const std::string& file) {
    auto bytes = ReadWholeFile(folder_ / ("SaveData/" + file));
    // A missing file gives an empty string, so the tests use empty() to mean "deleted" or "moved
    // away".
    return bytes ? std::string(reinterpret_cast<const char*>(bytes->Memory()), bytes->Data().size()) : std::string();
  }
  // A save whose header holds the date and the first text.
  void WriteSave(const std::string& file, double date, const std::string& text = "t") {
    // The date sets how new a save is: the tests give newer saves larger numbers, so 45002 is the
    // newest of three.
    TRukSaveData save(kSeed);
    save.SetHeaderAt(date, text, "", "", "", "");
    TMemoryStream data;
    data.WriteBytes("data");
    save.SetData(data);
    ASSERT_TRUE(save.SaveToFile("SaveData\\" + file, true, false));
  }
};

// Twelve actions fill two rows of six. With PageDataCount=4, data0 to data3 are the four slots of
// the page being shown.
const std::vector<std::string> kSlots = {"data0", "data1", "data2",  "data3",  "open",      "delete",
                                         "page0", "page1", "select", "cancel", "quickload", "selectcancel"};

TEST_F(FileScreen, ASlotChosenTwiceIsSavedAndLoadedThroughTheSystemObject) {
  const std::string layout = Layout(kSlots, "PageDataCount=4\r\n");
  Start(layout, layout);
  Game().ExecuteCommand("\\cal,score=7");
  OpenScreen(kF3, S::Save);
  // The first press only selects the slot; a second press on the same slot saves into it and
  // returns to the game.
  Press(kSlots, "data1");
  EXPECT_EQ(Screen().SelectedNumber(), 1);
  Press(kSlots, "data1");
  EXPECT_EQ(System().State(), S::Game);
  EXPECT_FALSE(Disk("SaveData1.svd").empty());
  EXPECT_EQ(ops_.LastWaitIconMotion, "*OnSave");
  EXPECT_TRUE(dialogs_.Shown().empty()) << "an empty slot is saved without asking";

  Game().ExecuteCommand("\\cal,score=0");
  OpenScreen(kF4, S::Load);
  Press(kSlots, "data1");
  Press(kSlots, "open");
  EXPECT_EQ(System().State(), S::Game);
  EXPECT_EQ(ops_.LastWaitIconMotion, "*OnLoad");
  EXPECT_EQ(Int("score"), 7);
}

TEST_F(FileScreen, NoToTheOverwriteQuestionKeepsTheSaveAndTheScreen) {
  const std::string layout = Layout(kSlots, "PageDataCount=4\r\n");
  Start(layout, layout);
  WriteSave("SaveData0.svd", 45000);
  const std::string before = Disk("SaveData0.svd");
  OpenScreen(kF3, S::Save);
  Press(kSlots, "data0");
  // The answer is queued before the press that asks the question. Button 1 is No, which leaves the
  // slot unselected (-1) and the screen open.
  dialogs_.PushButton(1);  // No
  Press(kSlots, "open");
  ASSERT_EQ(dialogs_.Shown().size(), 1u);
  EXPECT_EQ(dialogs_.Shown()[0].Text, "Overwrite?");
  EXPECT_EQ(System().State(), S::Save);
  EXPECT_EQ(Screen().SelectedNumber(), -1);
  EXPECT_EQ(Disk("SaveData0.svd"), before);
  Frames(3);
  EXPECT_EQ(System().State(), S::Save);
}

}  // namespace
}  // namespace vnrun

namespace vnrun {
namespace {

// Six actions in one row and no page buttons, so data0 to data3 are slots 0 to 3.
const std::vector<std::string> kSwapping = {"data0", "data1", "data2", "data3", "open", "delete"};

TEST_F(FileScreen, TheNewestMarkFollowsSavesDeletesAndSwaps) {
  const std::string layout = Layout(kSwapping, "mode=0\r\nPageDataCount=4\r\nnewimg.filename=new.b\r\n");
  Start(layout, layout);
  WriteSave("SaveData0.svd", 45000);
  WriteSave("SaveData1.svd", 45001);
  WriteSave("SaveData2.svd", 45002);
  auto markAt = [this](size_t slot) {
    const auto [x, y] = Spot(slot);
    // The mark image must sit at the slot's position, with red inside the 10 x 10 mark and the
    // green button showing beyond it.
    return Screen().NewestShown() && Screen().NewestImage()->X() == x && Screen().NewestImage()->Y() == y &&
           Shown(x + 5, y + 5) == kMarkRed && Shown(x + 30, y + 15) == kSlotGreen;
  };
  OpenScreen(kF3, S::Save);
  EXPECT_TRUE(markAt(2));

  // Slot 2 chosen, then slot 0: the two saves change places.
  Press(kSwapping, "data2");
  Press(kSwapping, "data0");
  EXPECT_EQ(Screen().SelectedNumber(), -1);
  EXPECT_EQ(Screen().FindNewestSaveFile(), "SaveData0.svd");
  Frames(1);
  EXPECT_TRUE(markAt(0));

  // The newest deleted: the mark goes to the next newest.
  dialogs_.PushButton(0);
  Press(kSwapping, "data0");
  Press(kSwapping, "delete");
  EXPECT_TRUE(Disk("SaveData0.svd").empty());
  Frames(1);
  EXPECT_TRUE(markAt(1));

  // A save made now is the newest when the screen opens again; deleting it
  // forgets it as the file saved last.
  Press(kSwapping, "data3");
  Press(kSwapping, "open");
  ASSERT_EQ(System().State(), S::Game);
  OpenScreen(kF3, S::Save);
  EXPECT_EQ(Screen().LastSaved(), "SaveData3.svd");
  Frames(1);
  EXPECT_TRUE(markAt(3));
  dialogs_.PushButton(0);
  Press(kSwapping, "data3");
  Press(kSwapping, "delete");
  EXPECT_EQ(Screen().LastSaved(), "");
}

TEST_F(FileScreen, ChoosingASaveThenAnEmptySlotMovesTheSave) {
  const std::string layout = Layout(kSwapping, "mode=0\r\nPageDataCount=4\r\n");
  Start(layout, layout);
  WriteSave("SaveData1.svd", 45001);
  const std::string save = Disk("SaveData1.svd");
  OpenScreen(kF3, S::Save);
  Press(kSwapping, "data1");
  Press(kSwapping, "data3");
  // The target slot was empty, so the save is moved there rather than swapped.
  EXPECT_TRUE(Disk("SaveData1.svd").empty());
  EXPECT_EQ(Disk("SaveData3.svd"), save);
}

TEST_F(FileScreen, AQuickLoadOnTheSaveScreenLoadsTheQuickSave) {
  const std::vector<std::string> actions = {"quickload", "quicksave"};
  const std::string layout = Layout(actions, "PageDataCount=4\r\n");
  Start(layout, layout);
  Game().ExecuteCommand("\\cal,score=5");
  // The save is made straight through the game, so score 5 is what the quick load must bring back.
  ASSERT_TRUE(Game().SaveGame("QuickSaveData.svd", true));
  const std::string quick = Disk("QuickSaveData.svd");
  Game().ExecuteCommand("\\cal,score=9");
  OpenScreen(kF3, S::Save);
  Press(actions, "quickload");
  EXPECT_EQ(System().State(), S::Game);
  EXPECT_EQ(Disk("QuickSaveData.svd"), quick) << "the quick save is not written over";
  EXPECT_EQ(Int("score"), 5);
  EXPECT_EQ(ops_.LastWaitIconMotion, "*OnQuickLoad");
  // And a quick save on the load screen saves.
  Game().ExecuteCommand("\\cal,score=11");
  OpenScreen(kF4, S::Load);
  Press(actions, "quicksave");
  EXPECT_EQ(ops_.LastWaitIconMotion, "*OnQuickSave");
  Game().ExecuteCommand("\\cal,score=0");
  ASSERT_TRUE(Game().LoadGame("QuickSaveData.svd"));
  EXPECT_EQ(Int("score"), 11);
}

TEST_F(FileScreen, SlotTextsThumbnailsAndTheEmptySlotPicture) {
  std::vector<std::string> actions = kSlots;
  // %%%no shows the slot number plus one; the *Exists texts label the slot buttons and the *Select
  // texts label the select button.
  const std::string extra =
      "PageDataCount=4\r\nFileExistsText=%%%no:%%%name0\r\nFileEmptyExistsText=%%%no:-\r\n"
      "FileSelectText=at %%%no\r\nFileEmptySelectText=free %%%no\r\nNoData=empty\r\nImageCount=2\r\n"
      "img[0].Action=data0\r\nimg[0].Filename=thumb.b\r\nimg[0].Position=200,150,0\r\n"
      "img[1].Action=data1\r\nimg[1].Filename=thumb.b\r\nimg[1].Position=260,150,0\r\n";
  // The picture of bank entry 0 at its size.
  test::TBFile thumb;
  // A 40 x 40 picture with one motion and one layer, holding two frames at times 0 and 1000.
  thumb.width = thumb.height = 40;
  test::TBMotion motion;
  test::TBLayer layer;
  for (int32_t t : {0, 1000}) {
    test::TBFrame f;
    f.time = t;
    f.kind = 2;
    layer.frames.push_back(f);
  }
  motion.layers.push_back(layer);
  thumb.motions.push_back(motion);
  Start(Layout(actions, extra), Layout(actions, extra),
        {{"System\\FileSelect\\thumb.b", test::WriteABMP(thumb)},
         {"System\\FileSelect\\empty.bmp", test::MakeTestBmp(8, 8, 0xFF0000C0)}});
  WriteSave("SaveData5.svd", 45000, "hello");
  // This file cannot be read as a save, so its slot (6) shows the empty-slot text.
  folder_.WriteFile("SaveData/SaveData6.svd", "not a save");
  // Slot 4 saved through the screen: its thumbnail is the game's picture.
  OpenScreen(kF3, S::Save);
  // Page 1 shows slots 4 to 7, so data0 here is slot 4.
  Press(actions, "page1");
  EXPECT_EQ(Screen().Page(), 1);
  Press(actions, "data0");
  Press(actions, "data0");
  ASSERT_EQ(System().State(), S::Game);
  OpenScreen(kF3, S::Save);
  Press(actions, "page1");
  auto text = [this](size_t i) { return Screen().Items().Buttons()[i]->Text(); };
  auto has = [](const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; };
  // Button 1 is data1, which is slot 5 on page 1 and is shown as 6. Button 2 is slot 6, and button
  // 3 is slot 7, which has no file.
  EXPECT_TRUE(has(text(1), "6:hello")) << text(1);
  EXPECT_TRUE(has(text(2), "7:-")) << "an unreadable save is an empty slot: " << text(2);
  EXPECT_TRUE(has(text(3), "8:-")) << text(3);
  Press(actions, "data1");
  // Button 8 is the select action; selecting slot 5 shows "at 6".
  EXPECT_TRUE(has(text(8), "at 6")) << text(8);
  Frames(1);
  // The thumbnail of slot 4, in 15 bits.
  EXPECT_TRUE(Near(Shown(205, 155), test::ScreenRig::kBack, 8)) << std::hex << Shown(205, 155);
  Press(actions, "page0");
  Frames(1);
  // On page 0, img[1] follows data1, which is slot 1 and empty, so the empty-slot picture is drawn
  // in its place.
  EXPECT_EQ(Shown(262, 152), 0x0000C0u) << "the empty slot's picture";
}

}  // namespace
}  // namespace vnrun
