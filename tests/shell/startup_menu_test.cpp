// The start-up menu on the scripted host: the settings filled into the
// combos and stored back on start (values no item shows are kept), the
// interlace written at once, the pages and rows the game's Config* flags
// show, the resets, the banner and its timer, and the report.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/error_log.h"
#include "foundation/system_data.h"
#include "platform/audio_device.h"
#include "platform/headless/headless_display.h"
#include "platform/scripted_dialog_host.h"
#include "shell/main_window.h"
#include "shell/startup_banner.h"
#include "shell/startup_menu.h"
#include "support/abmp_writer.h"
#include "support/game_folder_scope.h"
#include "support/pack_builder.h"

namespace vnrun {
namespace {

// folder_ comes from TGameFolderScope. The settings and defaults records, the scripted host and
// the services are all reused by every menu a test builds, so values stored by one menu and acts
// counted by the host carry over to the next.
class StartupMenu : public ::testing::Test, public test::TGameFolderScope {
 protected:
  // Both records start from ConfigDefaults. Now returns now_, so the clock stands still unless a
  // test replaces it. Report counts its calls in reports_ and returns two fixed lines, which the
  // report test expects joined into the memo with CRLF.
  StartupMenu() {
    ConfigDefaults(settings_);
    ConfigDefaults(defaults_);
    services_.Now = [this] { return now_; };
    services_.Report = [this] {
      ++reports_;
      return std::vector<std::string>{"[APPLICATION]", "Name   :game"};
    };
  }
  // The parent directories are created first so nested paths like System/etc/Config.txt can be
  // written. Binary mode keeps the bytes, including CRLF, exactly as given.
  void WriteFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(folder_.Path() + "/" + path).parent_path());
    std::ofstream(folder_.Path() + "/" + path, std::ios::binary) << bytes;
  }

  TSystemData settings_;
  TSystemData defaults_;
  TScriptedDialogHost host_;
  TStartupMenuServices services_;
  uint64_t now_ = 1000;
  int reports_ = 0;
};

TEST_F(StartupMenu, MapsEverySettingBothWays) {
  // value filled -> item shown; then either the item chosen -> value stored,
  // or (choose -1) untouched -> value stored.
  const struct {
    // A pointer to member lets one loop set and read any int32_t field of TSystemData.
    int32_t TSystemData::*Field;
    const char* Combo;
    int32_t Value;
    int Item;
    int Choose;
    int32_t Stored;
  } cases[] = {
      {&TSystemData::FullScreen, "ComboBox1", 0, 0, 1, 1},
      {&TSystemData::FullScreen, "ComboBox1", 1, 1, -1, 1},
      {&TSystemData::FullScreen, "ComboBox1", 2, -1, -1, 2},  // no item: kept
      {&TSystemData::FullScreen, "ComboBox1", -1, -1, 0, 0},
      {&TSystemData::ColorMode, "ComboBox4", 1, 1, 0, 0},
      {&TSystemData::FPSLimit, "ComboBox5", 30, 0, -1, 30},  // "20 FPS", kept until touched
      {&TSystemData::FPSLimit, "ComboBox5", 60, 2, 3, 80},
      {&TSystemData::FPSLimit, "ComboBox5", 10, 0, -1, 10},
      {&TSystemData::FPSLimit, "ComboBox5", 100, -1, -1, 100},  // item 4: kept, never 0
      {&TSystemData::FPSLimit, "ComboBox5", 0, -1, 0, 20},
      {&TSystemData::Interlace, "ComboBox2", 1, 1, 0, 0},
      {&TSystemData::StreamLength, "ComboBox6", 131072, 1, 2, 196608},  // "普通"; "長い"
      {&TSystemData::StreamLength, "ComboBox6", 65536, 0, -1, 65536},
      {&TSystemData::StreamLength, "ComboBox6", 262144, -1, -1, 262144},  // item 3: kept, never 0
      {&TSystemData::StreamLength, "ComboBox6", 100000, 0, -1, 100000},
      {&TSystemData::StreamLength, "ComboBox6", INT32_MIN, -1, 0, 65536},
      {&TSystemData::MovieDecoder, "ComboBox7", 1, 1, 0, 0},
      {&TSystemData::CRCCheck, "ComboBox8", 0, 0, 1, 1},
      {&TSystemData::SurfaceMemory, "ComboBox9", 1, 1, -1, 1},
      {&TSystemData::SurfaceMemory, "ComboBox9", 7, -1, -1, 7},
  };
  settings_.ConfigSoundTab = settings_.ConfigOptionTab = true;
  settings_.ConfigMovie = settings_.ConfigCRC = settings_.ConfigSurfaceMemory = true;
  for (const auto& c : cases) {
    // Only this case's field is set. settings_ is shared, so every other field keeps what earlier
    // cases stored.
    settings_.*c.Field = c.Value;
    TStartupMenu menu(settings_, defaults_, host_, services_);
    // Filling: for example, FPSLimit 30 shows item 0, while 100 shows no item (-1). Pressing start
    // without touching the combo then stores the original value (30 or 100), not the shown item's
    // rate.
    EXPECT_EQ(menu.Form().Control(c.Combo).ItemIndex, c.Item) << c.Combo << " " << c.Value;
    if (c.Choose >= 0) {
      // A combo on a later page needs that page opened first. Page 0 is the one shown at start, so
      // it needs no FormPage act.
      const int page = menu.Form().PageOf(menu.Form().Control(c.Combo));
      if (page > 0) host_.Push(FormPage(menu.Form().Pages[page].Name));
      host_.Push(FormChoose(c.Combo, c.Choose));
    }
    // Acts only queue here; Execute plays them. Button1 is start, so Execute returns true and the
    // combos are stored.
    host_.Push(FormPress("Button1"));
    EXPECT_TRUE(menu.Execute());
    EXPECT_EQ(settings_.*c.Field, c.Stored) << c.Combo << " " << c.Value;
    // No refusals means every scripted act landed on a visible, enabled control.
    EXPECT_EQ(host_.RefusedActs(), 0);
  }
}

TEST_F(StartupMenu, StartStoresQuitAndTheCloseBoxStoreNothing) {
  settings_.FPSLimit = 60;
  // An empty name selects the close box. Both quitting with Button3 and closing return false and
  // leave FPSLimit at 60, even though item 0 was chosen first.
  for (const char* end : {"Button3", ""}) {
    TStartupMenu menu(settings_, defaults_, host_, services_);
    host_.Push(FormChoose("ComboBox5", 0));
    host_.Push(*end ? FormPress(end) : FormCloseBox());
    EXPECT_FALSE(menu.Execute());
    EXPECT_FALSE(menu.Started());
    EXPECT_EQ(settings_.FPSLimit, 60);
  }
  // The game-pad combo is shown and never stored; the interlace is stored at once.
  settings_.ConfigGamePadTab = true;
  TStartupMenu menu(settings_, defaults_, host_, services_);
  host_.Push(FormChoose("ComboBox2", 1));
  // The choice is only queued; nothing changes until Execute plays it. After the close box,
  // Interlace is 1 even though closing stores nothing else.
  EXPECT_EQ(settings_.Interlace, 0);
  host_.Push(FormPage("GamePadTab"));
  host_.Push(FormChoose("ComboBox3", 1));
  host_.Push(FormCloseBox());
  EXPECT_FALSE(menu.Execute());
  EXPECT_EQ(settings_.Interlace, 1);
}

// The empty Config.txt is enough to show the reset buttons. With the window forced, ComboBox1 is
// disabled and the choice is refused. The graphic reset also leaves FullScreen at 0 even though
// defaults_.FullScreen is 1.
TEST_F(StartupMenu, AGameForcedIntoAWindowStaysInOne) {
  WriteFile("System/etc/Config.txt", "");
  settings_.ConfigForceWindowMode = true;
  defaults_.FullScreen = 1;
  TStartupMenu menu(settings_, defaults_, host_, services_);
  EXPECT_FALSE(menu.Form().Control("ComboBox1").Enabled);
  host_.Push(FormChoose("ComboBox1", 1));  // refused
  host_.Push(FormPress("GraphicResetButton"));
  host_.Push(FormPress("Button1"));
  EXPECT_TRUE(menu.Execute());
  EXPECT_EQ(host_.RefusedActs(), 1);
  EXPECT_EQ(settings_.FullScreen, 0);
}

// With nothing scripted, Execute starts as if start were pressed. It writes exactly one stderr
// line naming the start-up menu and keeps FPSLimit 100, which has no item.
TEST_F(StartupMenu, UnansweredItStartsWithOneLine) {
  settings_.FPSLimit = 100;
  TStartupMenu menu(settings_, defaults_, host_, services_);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(menu.Execute());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("start-up menu"), std::string::npos);
  EXPECT_EQ(settings_.FPSLimit, 100);
}

// Each row switches every Config* flag, and Defaults decides whether Config.txt exists. The three
// reset buttons are visible exactly when it does.
TEST_F(StartupMenu, TheConfigFlagsShowPagesAndRows) {
  const struct {
    bool Sound, Pad, Option, Spec, Movie, Crc, Surface, Defaults;
  } cases[] = {
      {false, false, false, false, false, false, false, false},
      {true, true, true, true, true, true, true, true},
      {true, false, true, false, true, false, true, false},
      {false, true, false, true, false, true, false, true},
  };
  for (const auto& c : cases) {
    // The file is removed on every pass so a row without Defaults does not inherit the previous
    // row's file.
    std::filesystem::remove(folder_.Path() + "/System/etc/Config.txt");
    if (c.Defaults) WriteFile("System/etc/Config.txt", "FPSLimit=60\r\n");
    settings_.ConfigSoundTab = c.Sound;
    settings_.ConfigGamePadTab = c.Pad;
    settings_.ConfigOptionTab = c.Option;
    settings_.ConfigSpecTab = c.Spec;
    settings_.ConfigMovie = c.Movie;
    settings_.ConfigCRC = c.Crc;
    settings_.ConfigSurfaceMemory = c.Surface;
    TStartupMenu menu(settings_, defaults_, host_, services_);
    TForm& f = menu.Form();
    EXPECT_TRUE(f.FindPage("GraphicTab")->Visible);
    EXPECT_EQ(f.FindPage("SoundTab")->Visible, c.Sound);
    EXPECT_EQ(f.FindPage("GamePadTab")->Visible, c.Pad);
    EXPECT_EQ(f.FindPage("OptionTab")->Visible, c.Option);
    EXPECT_EQ(f.FindPage("SystemInfoTab")->Visible, c.Spec);
    EXPECT_EQ(f.Control("ComboBox7").Visible, c.Movie);
    EXPECT_EQ(f.Control("Label7").Visible, c.Movie);
    EXPECT_EQ(f.Control("ComboBox8").Visible, c.Crc);
    EXPECT_EQ(f.Control("Label8").Visible, c.Crc);
    EXPECT_EQ(f.Control("ComboBox9").Visible, c.Surface);
    EXPECT_EQ(f.Control("Label9").Visible, c.Surface);
    for (const char* reset : {"GraphicResetButton", "SoundResetButton", "OptionResetButton"})
      EXPECT_EQ(f.Control(reset).Visible, c.Defaults) << reset;
    // The first page is shown whatever flags are set, since GraphicTab is always visible.
    EXPECT_EQ(f.ShownPage(), 0);
    // A hidden page cannot be chosen.
    host_.Push(FormPage("SoundTab"));
    host_.Push(FormCloseBox());
    // host_ keeps counting across passes, so only the difference made by this Execute is compared.
    const int refused = host_.RefusedActs();
    menu.Execute();
    EXPECT_EQ(host_.RefusedActs() - refused, c.Sound ? 0 : 1);
  }
}

TEST_F(StartupMenu, ResetsTakeTheDefaultsOnYesOnly) {
  // Each reset asks this question, and the next scripted button answers it: 0 is Yes, 1 is No.
  GMessageTable().SetValue("CONFIGRESET_Text", "Reset?");
  WriteFile("System/etc/Config.txt", "");
  settings_.ConfigSoundTab = settings_.ConfigOptionTab = true;
  settings_.ConfigMovie = settings_.ConfigCRC = settings_.ConfigSurfaceMemory = true;
  settings_.FullScreen = 1;
  settings_.FPSLimit = 40;
  settings_.StreamLength = 196608;
  settings_.CRCCheck = 1;
  defaults_.FullScreen = 0;
  defaults_.FPSLimit = 200;  // no item: start stores the default itself
  defaults_.StreamLength = 65536;
  defaults_.CRCCheck = 0;
  TStartupMenu menu(settings_, defaults_, host_, services_);
  // The trace runs as follows. The graphic reset answered No changes nothing. The sound reset
  // answered Yes sets StreamLength to 65536. The graphic reset answered Yes sets FullScreen to 0
  // and FPSLimit to 200. That is three questions, matching the three dialogs counted below.
  host_.Push(FormPress("GraphicResetButton"));
  host_.PushButton(1);  // No
  host_.Push(FormPage("SoundTab"));
  host_.Push(FormPress("SoundResetButton"));
  host_.PushButton(0);  // Yes
  host_.Push(FormPage("GraphicTab"));
  host_.Push(FormPress("GraphicResetButton"));
  host_.PushButton(0);
  host_.Push(FormPress("Button1"));
  EXPECT_TRUE(menu.Execute());
  EXPECT_EQ(host_.Shown().size(), 3u);
  EXPECT_EQ(settings_.FullScreen, 0);
  // 200 has no item, yet start stores it: the reset sets the value itself, not only the combo's
  // item.
  EXPECT_EQ(settings_.FPSLimit, 200);
  EXPECT_EQ(settings_.StreamLength, 65536);
  // CRCCheck sits on the option page, whose reset was never pressed, so it keeps 1 rather than the
  // default 0.
  EXPECT_EQ(settings_.CRCCheck, 1);  // the option page was not reset
}

// Each case gives the stored rate, an optional combo choice, and the banner interval expected in
// ms. Cases where the interval follows the rate divide 1000 by it and drop the fraction: 60 gives
// 16 and 80 gives 12. A shown item uses that item's rate, so 30 shown as "20 FPS" gives 50. Rates
// of 0 or below give 100.
TEST_F(StartupMenu, TheBannerTimerFollowsTheFrameRate) {
  const struct {
    int32_t FPSLimit;
    int Choose;
    int Interval;
  } cases[] = {
      {60, -1, 16},   // "60 FPS"
      {30, -1, 50},   // "20 FPS" shown: the item's rate
      {20, 3, 12},    // "80 FPS" chosen
      {100, -1, 10},  // no item: the stored rate
      {150, -1, 10}, {5, -1, 50}, {0, -1, 100}, {-7, -1, 100},
  };
  for (const auto& c : cases) {
    settings_.FPSLimit = c.FPSLimit;
    TStartupMenu menu(settings_, defaults_, host_, services_);
    if (c.Choose >= 0) host_.Push(FormChoose("ComboBox5", c.Choose));
    // The first timer act runs the first tick, which switches the form over to the banner's
    // interval.
    host_.Push(FormTimer(kStartupFirstTimerMs));
    host_.Push(FormCloseBox());
    menu.Execute();
    EXPECT_EQ(menu.BannerInterval(), c.Interval) << c.FPSLimit;
  }
  // The first interval is 30 ms; after a tick the form runs at the banner's.
  // Each tick reads the clock once.
  int ticks = 0;
  services_.Now = [&] {
    ++ticks;
    return now_;
  };
  settings_.FPSLimit = 20;
  TStartupMenu menu(settings_, defaults_, host_, services_);
  // The count is cleared after construction so that only clock reads made by ticks are counted.
  ticks = 0;
  // 29 ms falls short of the first 30 ms interval, and 29 + 1 reaches it for one tick. The
  // following 49 ms stays under the 50 ms interval FPSLimit 20 gives, so the clock is read once.
  host_.Push(FormTimer(29));
  host_.Push(FormTimer(1));
  host_.Push(FormTimer(49));
  host_.Push(FormCloseBox());
  menu.Execute();
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(menu.Form().TimerInterval, 0);  // stopped when it closed
}

TEST_F(StartupMenu, TheBannerPlaysTheGamesAnimationFramed) {
  // The 100x100 animation sits inside the black-framed square of kBannerShownSize. Pixels 0 and
  // 239 of row 50 lie on the frame, and (150,150) lies outside the animation.
  WriteFile("System/Startup/Startup.b", test::HitRectAnimation(100, 100, {"m"}));
  for (int interlace : {0, 1}) {
    settings_.Interlace = interlace;
    TStartupMenu menu(settings_, defaults_, host_, services_);
    host_.Push(FormTimer(kStartupFirstTimerMs));
    host_.Push(FormCloseBox());
    menu.Execute();
    const TFormImage& image = menu.Form().Control("Image1").Image;
    ASSERT_EQ(image.Width, kBannerShownSize);
    ASSERT_EQ(image.Height, kBannerShownSize);
    // Pixels are stored row by row, Width entries per row.
    auto at = [&](int x, int y) { return image.Pixels[static_cast<size_t>(y) * image.Width + x]; };
    EXPECT_EQ(at(0, 50), 0xFF000000u);  // the frame
    EXPECT_EQ(at(239, 50), 0xFF000000u);
    EXPECT_EQ(at(150, 150), 0xFF000000u);  // outside the animation
    const bool row50 = at(50, 50) != 0xFF000000u, row51 = at(50, 51) != 0xFF000000u;
    // With interlace only one of two neighbouring rows is drawn, so rows 50 and 51 differ; without
    // it both are drawn.
    if (interlace)
      EXPECT_NE(row50, row51);  // one field drawn
    else
      EXPECT_TRUE(row50 && row51);
  }
  // A missing or broken banner leaves it black.
  WriteFile("System/Startup/Startup.b", "abmp12 broken");
  TStartupBanner banner;
  // A file that fails to load makes Load return false. Tick then reports an empty rectangle and
  // leaves the empty image black.
  EXPECT_FALSE(banner.Load(kStartupBannerName));
  TFormImage image = TStartupBanner::Empty();
  EXPECT_TRUE(banner.Tick(16, false, image).Empty());
  EXPECT_EQ(image.Pixels[120 * kBannerShownSize + 120], 0xFF000000u);
}

TEST_F(StartupMenu, TheBannerRedrawsOnlyWhatChangedAndShowsTheWholePicture) {
  // Each tick keeps the menu's picture equal to the whole picture copied
  // afresh, and names a rectangle holding every pixel that changed.
  const struct {
    const char* Name;
    std::string File;
  } banners[] = {{"moving", test::MovingSquaresAnimation()}, {"still", test::HitRectAnimation(100, 100, {"m"})}};
  // The steps include 0 and long jumps such as 250 ms, to cover ticks that advance nothing and
  // ticks that skip frames. They repeat in a cycle over the 200 ticks.
  const int steps[] = {16, 16, 17, 0, 33, 100, 250, 16, 5, 16};
  for (const auto& b : banners)
    for (bool interlace : {false, true}) {
      SCOPED_TRACE(std::string(b.Name) + (interlace ? " interlaced" : ""));
      WriteFile("System/Startup/Startup.b", b.File);
      TStartupBanner banner;
      ASSERT_TRUE(banner.Load(kStartupBannerName));
      // before holds the previous tick's image, so each tick compares only against what it changed
      // itself.
      TFormImage image = TStartupBanner::Empty(), before = image;
      int changed = 0;
      for (int tick = 0; tick < 200; ++tick) {
        const TFormRect rect = banner.Tick(steps[tick % std::size(steps)], interlace, image);
        // After every tick the partially redrawn image must equal the banner's whole picture.
        ASSERT_EQ(image.Pixels, banner.Picture().Pixels) << "tick " << tick;
        int differ = 0;
        for (int y = 0; y < kBannerShownSize; ++y)
          for (int x = 0; x < kBannerShownSize; ++x) {
            const size_t i = static_cast<size_t>(y) * kBannerShownSize + x;
            if (image.Pixels[i] == before.Pixels[i]) continue;
            ++differ;
            // Every pixel that changed must fall inside the rectangle the tick returned.
            ASSERT_TRUE(x >= rect.X && x < rect.X + rect.W && y >= rect.Y && y < rect.Y + rect.H)
                << "tick " << tick << " pixel " << x << "," << y;
          }
        // The frame is never drawn over, and nothing changed names nothing.
        EXPECT_EQ(rect.Empty(), differ == 0) << "tick " << tick;
        if (!rect.Empty()) {
          // Keeping the rectangle between 1 and 239 leaves the one-pixel frame at 0 and 239
          // untouched.
          EXPECT_TRUE(rect.X >= 1 && rect.Y >= 1 && rect.X + rect.W <= 239 && rect.Y + rect.H <= 239);
        }
        changed += differ > 0;
        before = image;
      }
      if (std::string(b.Name) == "moving") {
        // The moving animation must change on more than 150 of the 200 ticks. The still one is not
        // held to a count.
        EXPECT_GT(changed, 150);
      }
    }
}

TEST_F(StartupMenu, TheBannerChangesThePartOfTheImageThatChanged) {
  // The menu tells its image control what the tick changed: the control
  // gathers the rectangles until a backend takes them.
  WriteFile("System/Startup/Startup.b", test::MovingSquaresAnimation());
  int64_t step = 0;
  // Every clock read is 16 ms later than the last, so each tick sees one frame's time pass.
  services_.Now = [&] { return now_ + 16 * step++; };
  settings_.FPSLimit = 60;  // a tick every 16 ms
  TStartupMenu menu(settings_, defaults_, host_, services_);
  TFormControl& image = menu.Form().Control("Image1");
  // A new image control starts with the whole picture pending as changed. Taking it clears it, so
  // any later rectangle comes from ticks alone.
  EXPECT_EQ(image.TakeImageChange(), (TFormRect{0, 0, kBannerShownSize, kBannerShownSize}));
  const int version = image.ImageVersion;
  host_.Push(FormTimer(kStartupFirstTimerMs));
  host_.Push(FormTimer(16));
  host_.Push(FormCloseBox());
  menu.Execute();
  // Two timer acts make two ticks, and each tick bumps the version once.
  EXPECT_EQ(image.ImageVersion, version + 2);
  const TFormRect dirty = image.TakeImageChange();
  EXPECT_FALSE(dirty.Empty());
  // A dirty area smaller than 200x200 shows that the ticks reported only part of the picture.
  EXPECT_LT(dirty.W * dirty.H, 200 * 200);
  // Taking the change clears it, so a second take right away is empty.
  EXPECT_TRUE(image.TakeImageChange().Empty());
}

// The report is built only by a tick while its page is shown. The first tick, on the graphic page,
// builds nothing; the tick on SystemInfoTab calls Report once. Button4 then copies the memo to the
// clipboard.
TEST_F(StartupMenu, TheReportFillsTheMemoOnItsPageAndIsCopied) {
  settings_.ConfigSpecTab = true;
  TStartupMenu menu(settings_, defaults_, host_, services_);
  host_.Push(FormTimer(kStartupFirstTimerMs));  // not on its page: nothing built
  host_.Push(FormPage("SystemInfoTab"));
  host_.Push(FormTimer(100));
  host_.Push(FormPress("Button4"));
  host_.Push(FormCloseBox());
  menu.Execute();
  EXPECT_EQ(reports_, 1);
  EXPECT_EQ(menu.Form().Control("Memo1").Text, "[APPLICATION]\r\nName   :game\r\n");
  EXPECT_EQ(host_.Clipboard(), menu.Form().Control("Memo1").Text);
}

// Button2 opens a second form. The ComboBox1 choice and the first Button1 go to that pad dialog,
// and the second Button1 starts the menu. Two forms are shown and config_pad.txt is written.
TEST_F(StartupMenu, TheGamePadButtonOpensThePadDialog) {
  settings_.ConfigGamePadTab = true;
  TStartupMenu menu(settings_, defaults_, host_, services_);
  host_.Push(FormPage("GamePadTab"));
  host_.Push(FormPress("Button2"));
  host_.Push(FormChoose("ComboBox1", 7));  // in the pad dialog
  host_.Push(FormPress("Button1"));
  host_.Push(FormPress("Button1"));  // start
  EXPECT_TRUE(menu.Execute());
  ASSERT_EQ(host_.ShownForms().size(), 2u);
  std::ifstream in(folder_.Path() + "/GameData/System/config_pad.txt");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Button7=-1\r\n"), std::string::npos);
}

// Start-up step 7 in the main window: quitting the menu ends before the
// display comes up, with the settings written and no message; starting
// goes on with what the menu stored.
TEST_F(StartupMenu, TheMainWindowQuitsSilentlyOrStartsWithTheChoices) {
  // The pack's Game.dat turns the start-up skip off so the menu appears at step 7, and StartUp.s
  // waits so the engine stays idle across the few frames run.
  ASSERT_FALSE(test::BuildPack(folder_.Path() + "/GameData", "data0.pack",
                               {{"StartUp.s", "@@reset\r\n@@top\r\n\\wait,100000\r\n"},
                                {"System\\etc\\Game.dat",
                                 "GameTitle=menu\r\nScreenWidth=64\r\nScreenHeight=48\r\nConfigStartupSkip=FALSE\r\n"}})
                   .empty());
  const std::string config = folder_.Path() + "/GameData/System/config.txt";
  for (bool quit : {true, false}) {
    THeadlessDisplay display;
    TSteppedAudioDevice audio;
    TScriptedDialogHost dialogs;
    // Item 3 of ComboBox5 is 80 FPS and item 1 of ComboBox2 is interlace. Button3 then quits or
    // Button1 starts.
    dialogs.Push(FormChoose("ComboBox5", 3));
    dialogs.Push(FormChoose("ComboBox2", 1));
    dialogs.Push(FormPress(quit ? "Button3" : "Button1"));
    TMainWindowOptions options;
    options.FrameLimit = 3;
    options.FrameMs = 20;
    int fpsAtStart = 0;
    TMainWindow window(display, audio, dialogs, SteadyFrameClock(), options);
    // The engine's FPSLimit is recorded on frame 1 to prove the game runs with the menu's choice.
    window.OnFrame = [&](int frame) {
      if (frame == 1) fpsAtStart = window.Engine().Settings.FPSLimit;
    };
    EXPECT_EQ(window.Run(), 0);
    EXPECT_EQ(dialogs.ShownForms().size(), 1u);
    EXPECT_TRUE(dialogs.Shown().empty());  // no message
    EXPECT_EQ(window.StartUpResult().Quit, quit);
    // The display is set up only when the menu starts; a quit ends before it.
    EXPECT_EQ(display.SetupCount() == 0, quit);
    std::ifstream in(config, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Interlace is stored as soon as it is chosen, so it reaches config.txt even on a quit.
    // FPSLimit=80 is written only on start.
    EXPECT_NE(text.find("Interlace=1\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("FPSLimit=80\r\n") != std::string::npos, !quit) << text;
    if (!quit) {
      EXPECT_EQ(fpsAtStart, 80);
    }
    // The written config is removed and the global defaults restored so the second pass starts
    // from the same state.
    std::filesystem::remove(config);
    ConfigDefaults();
  }
}

}  // namespace
}  // namespace vnrun
