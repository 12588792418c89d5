// The quick-save slots and the quick-load list on a temporary game folder:
// the slot a quick save takes, the list's order and lines, and choosing
// from it through the scripted dialog host.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>

#include "foundation/game_file.h"
#include "foundation/loose_files.h"
#include "foundation/stream.h"
#include "foundation/system_data.h"
#include "foundation/written_files.h"
#include "platform/scripted_dialog_host.h"
#include "screen/quick_load_form.h"
#include "screen/quick_save.h"
#include "screen/ruk_save_data.h"
#include "support/pack_builder.h"

using namespace vnrun;

namespace {

constexpr int32_t kSeed = 0x2468AC;

// 1 May 2024 and 3 February 2023, 00:00.
constexpr double kMay2024 = 45413.0;
constexpr double kFeb2023 = 44960.0;

class QuickLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetGameFolder(game_.Path());
    SetWriteLocationForTests(true);
    settings_.CodeKey = kSeed;
    settings_.QuickSaveCount = 8;
  }
  void TearDown() override {
    SetWriteLocationForTests(std::nullopt);
    ResetGameFileState();
  }

  void Save(int slot, double date, const std::string& name0 = "", const std::string& text = "", int32_t seed = kSeed) {
    TRukSaveData save(static_cast<uint32_t>(seed));
    save.SetHeaderAt(date, name0, "n1", "n2", "n3", text);
    TMemoryStream data;
    data.WriteI32(slot);
    save.SetData(data);
    ASSERT_TRUE(save.SaveToFile(QuickSaveFileName(slot), true, true));
  }
  void WriteLayout(const std::string& text) {
    game_.WriteFile("System/QuickSaveLoad/Layout.dat", text);
    ForgetFolderListings();
  }

  test::TTempFolder game_;
  TSystemData settings_;
};

TEST_F(QuickLoadTest, QuickSaveTakesTheFirstFreeSlotThenTheOldest) {
  EXPECT_EQ(QuickSaveFileName(3), "SaveData\\QuickSaveData3.svd");
  EXPECT_EQ(ChooseQuickSaveFile(settings_), "SaveData\\QuickSaveData0.svd");
  Save(0, 45000.0);
  Save(1, 45001.0);
  EXPECT_EQ(ChooseQuickSaveFile(settings_), "SaveData\\QuickSaveData2.svd");
  // A gap is filled before any slot is overwritten.
  for (int n = 3; n < 8; ++n) Save(n, 45000.0 + n);
  EXPECT_EQ(ChooseQuickSaveFile(settings_), "SaveData\\QuickSaveData2.svd");
  Save(2, 45002.0);
  // All eight used: the oldest; of equal times, the lower slot.
  Save(0, 45005.5);
  Save(4, 44999.0);
  Save(6, 44999.0);
  EXPECT_EQ(ChooseQuickSaveFile(settings_), "SaveData\\QuickSaveData4.svd");
  // A slot whose header does not read is never chosen while its file exists.
  game_.WriteFile("SaveData/QuickSaveData4.svd", "damaged");
  Save(6, 50000.0);
  ForgetFolderListings();
  EXPECT_EQ(ChooseQuickSaveFile(settings_), "SaveData\\QuickSaveData1.svd");
}

TEST_F(QuickLoadTest, NoUsableSlotGivesNoFile) {
  // A negative or zero count: no slot at all, not even slot 0.
  for (int count : {0, -1, -8}) {
    settings_.QuickSaveCount = count;
    EXPECT_EQ(ChooseQuickSaveFile(settings_), "") << count;
    EXPECT_EQ(TQuickLoadForm(settings_).Count(), 0) << count;
  }
  // Every slot exists but none reads: saves of another key, or damaged.
  settings_.QuickSaveCount = 2;
  Save(0, 45000.0, "", "", 0x111111);
  game_.WriteFile("SaveData/QuickSaveData1.svd", std::string(2000, 'x'));
  ForgetFolderListings();
  EXPECT_EQ(ChooseQuickSaveFile(settings_), "");
  // A huge count is bounded, and slot 0 is still free to take.
  settings_.QuickSaveCount = INT32_MAX;
  EXPECT_EQ(QuickSaveSlotCount(settings_), kMaxQuickSaveSlots);
}

TEST(QuickSaveLine, TemplatesExpand) {
  TQuickSaveHeader h;
  h.Time = 45413.0 + (13 * 3600 + 4 * 60 + 5) / 86400.0;  // 2024-05-01 13:04:05
  h.Names = {"Alice", "Bob", "%%%no", "\x95\x5c"};        // a name that looks like a placeholder
  h.Text = "last line";
  struct {
    const char* Template;
    const char* WithHeader;
    const char* Empty;
  } cases[] = {
      {"%%%no", "3", "3"},
      {"%%%NO. %%%4y/%%%MM/%%%dd", "3. 2024/05/01", "3. %%%4y/%%%MM/%%%dd"},
      {"%%%yy-%%%hh:%%%nn:%%%ss", "24-13:04:05", "%%%yy-%%%hh:%%%nn:%%%ss"},
      {"[%%%name0|%%%Name1|%%%name2|%%%name3]", "[Alice|Bob|%%%no|\x95\x5c]", "[%%%name0|%%%Name1|%%%name2|%%%name3]"},
      {"%%%name4 %%%text%%%", "%%%name4 last line%%%", "%%%name4 %%%text%%%"},
      {"\x95\x5c%%%no",
       "\x95\x5c"
       "3",
       "\x95\x5c"
       "3"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExpandQuickSaveLine(c.Template, 3, &h), c.WithHeader) << c.Template;
    EXPECT_EQ(ExpandQuickSaveLine(c.Template, 3, nullptr), c.Empty) << c.Template;
  }
}

TEST(QuickSaveLine, SaveTimesDecode) {
  struct {
    double Date;
    TSaveTime Time;
  } cases[] = {
      {0.0, {1899, 12, 30, 0, 0, 0}},
      {1.75, {1899, 12, 31, 18, 0, 0}},
      {60.0, {1900, 2, 28, 0, 0, 0}},
      {61.0, {1900, 3, 1, 0, 0, 0}},
      {36585.0, {2000, 2, 29, 0, 0, 0}},
      {45413.0 + 86399.9996 / 86400.0, {2024, 5, 2, 0, 0, 0}},  // rounds up to the next day
      {-1.25, {1899, 12, 29, 6, 0, 0}},
      {-693593.0, {1, 1, 1, 0, 0, 0}},
      {2958465.5, {9999, 12, 31, 12, 0, 0}},
      {2958466.0, {}},
      {-693594.0, {}},
      {1e300, {}},
      {std::numeric_limits<double>::quiet_NaN(), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeSaveTime(c.Date), c.Time) << c.Date;
}

TEST_F(QuickLoadTest, ListShowsTheNewestFirstAndNumbersInDisplayOrder) {
  WriteLayout(
      "FormCaption=Quick load\r\nOkButton=Load\r\nCancelButton=Back\r\n"
      "FileExistsText=%%%no %%%4y-%%%mm-%%%dd %%%name0 %%%text\r\nFileEmptyText=%%%no (empty) %%%name0\r\n");
  settings_.QuickSaveCount = 4;
  Save(0, kFeb2023, "old", "t0");
  Save(2, kMay2024, "new", "t2");
  game_.WriteFile("SaveData/QuickSaveData3.svd", "not a save");
  ForgetFolderListings();

  TQuickLoadForm form(settings_);
  EXPECT_EQ(form.Caption(), "Quick load");
  EXPECT_EQ(form.OkCaption(), "Load");
  EXPECT_EQ(form.CancelCaption(), "Back");
  ASSERT_EQ(form.Count(), 4);
  // Empty slots (the damaged one too) keep their order after the saves.
  const char* lines[] = {"1 2024-05-01 new t2", "2 2023-02-03 old t0", "3 (empty) %%%name0", "4 (empty) %%%name0"};
  const char* files[] = {"SaveData\\QuickSaveData2.svd", "SaveData\\QuickSaveData0.svd", "", ""};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(form.Line(i), lines[i]) << i;
    EXPECT_EQ(form.FileName(i), files[i]) << i;
  }
  EXPECT_EQ(form.Time(0), kMay2024);
  EXPECT_EQ(form.Time(2), 0.0);
  EXPECT_TRUE(form.OkEnabled(1));
  EXPECT_FALSE(form.OkEnabled(2));
  EXPECT_FALSE(form.OkEnabled(-1));
  EXPECT_FALSE(form.OkEnabled(4));
}

TEST_F(QuickLoadTest, ChoosingFromTheList) {
  WriteLayout("FormCaption=%%%app\nFileExistsText=%%%no %%%name0\nFileEmptyText=%%%no -\n");
  settings_.QuickSaveCount = 3;
  Save(1, kFeb2023, "b");
  Save(2, kMay2024, "c");
  TQuickLoadForm form(settings_);
  TScriptedDialogHost host;
  host.SetApplicationTitle("Game");

  // OK with an empty line selected is refused; the dialog stays until the
  // second line is picked.
  TScriptedAnswer empty, second;
  empty.Select = 2;
  empty.Button = 0;
  second.Select = 1;
  second.Button = 0;
  host.Push(empty);
  host.Push(second);
  EXPECT_EQ(form.ShowModal(host), "SaveData\\QuickSaveData1.svd");
  EXPECT_EQ(form.Result(), "SaveData\\QuickSaveData1.svd");
  EXPECT_EQ(host.Pending(), 0u);
  const TDialogSpec& shown = host.Shown().back();
  EXPECT_EQ(shown.Caption, "Game");
  EXPECT_EQ(shown.ListItems, (std::vector<std::string>{"1 c", "2 b", "3 -"}));
  ASSERT_EQ(shown.Buttons.size(), 2u);
  EXPECT_EQ(shown.Buttons[0].Caption, "OK");
  EXPECT_EQ(shown.Buttons[1].Caption, "Cancel");

  // A press beside every line deselects, so OK is refused; Cancel gives no
  // file, whatever line is selected.
  TScriptedAnswer beside, cancel;
  beside.Select = -1;
  beside.Button = 0;
  cancel.Select = 0;
  cancel.Button = 1;
  host.Push(beside);
  host.Push(cancel);
  EXPECT_EQ(form.ShowModal(host), "");
  EXPECT_EQ(host.Pending(), 0u);
  // Closed otherwise: no file.
  EXPECT_EQ(form.ShowModal(host), "");
  EXPECT_EQ(form.Result(), "");
}

TEST_F(QuickLoadTest, LayoutFromAPack) {
  // The layout is a game file: it is found in the packs as well.
  const std::string layout = "FileExistsText=%%%no: %%%text\r\nFileEmptyText=%%%no: none\r\n";
  ASSERT_FALSE(
      test::BuildPack(game_ / "GameData", "data0.pack", {{"System\\QuickSaveLoad\\Layout.dat", layout}}).empty());
  ASSERT_TRUE(OpenPackSet("GameData\\"));
  settings_.QuickSaveCount = 2;
  Save(1, kMay2024, "", "hello");
  TQuickLoadForm form(settings_);
  ASSERT_EQ(form.Count(), 2);
  EXPECT_EQ(form.Line(0), "1: hello");
  EXPECT_EQ(form.Line(1), "2: none");
  // Keys the layout lacks: the default button captions.
  EXPECT_EQ(form.OkCaption(), "OK");
  EXPECT_EQ(form.Caption(), "");
}

}  // namespace

namespace {

TEST_F(QuickLoadTest, TraceShowsTheLinesAndTheChoice) {
  WriteLayout("FormCaption=Quick load\nFileExistsText=%%%no %%%name0\nFileEmptyText=%%%no -\n");
  settings_.QuickSaveCount = 2;
  Save(1, kMay2024, "saved");
  setenv("VNRUN_DIALOG_TRACE", "1", 1);
  auto scripted = std::make_unique<TScriptedDialogHost>();
  TScriptedDialogHost* answers = scripted.get();
  std::unique_ptr<TDialogHost> host = WithDialogTraceIfRequested(std::move(scripted));
  unsetenv("VNRUN_DIALOG_TRACE");
  TScriptedAnswer pick;
  pick.Select = 0;
  pick.Button = 0;
  answers->Push(pick);
  TQuickLoadForm form(settings_);
  testing::internal::CaptureStderr();
  EXPECT_EQ(form.ShowModal(*host), "SaveData\\QuickSaveData1.svd");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "dialog: Quick load\n"
            "  - 1 saved\n"
            "  - 2 -\n"
            "  buttons: [OK] [Cancel]\n"
            "  answer: 0\n"
            "  selected: 0\n");
}

}  // namespace

namespace {

// The rule the menu, the save and load screens and the system buttons
// share: numbered slots with the quick-save layout, the one file without.
TEST_F(QuickLoadTest, TheQuickSaveLayoutChoosesBetweenSlotsAndTheOneFile) {
  const auto exists = [](const std::string& file) { return SaveDataFileExists(file); };
  EXPECT_FALSE(QuickSaveSlotsUsed());
  EXPECT_EQ(QuickSaveTarget(settings_), "QuickSaveData.svd");
  Save(2, kMay2024);
  EXPECT_FALSE(QuickLoadExists(settings_, exists)) << "a numbered slot without the layout";
  game_.WriteFile("SaveData/QuickSaveData.svd", "x");
  ForgetFolderListings();
  EXPECT_TRUE(QuickLoadExists(settings_, exists));

  WriteLayout("FileExistsText=%%%no\r\n");
  EXPECT_TRUE(QuickSaveSlotsUsed());
  EXPECT_EQ(QuickSaveTarget(settings_), "QuickSaveData0.svd");
  EXPECT_TRUE(QuickLoadExists(settings_, exists));
  std::filesystem::remove(game_.Path() + "/SaveData/QuickSaveData2.svd");
  ForgetFolderListings();
  EXPECT_FALSE(QuickLoadExists(settings_, exists)) << "the one file without a numbered slot";
}

}  // namespace
