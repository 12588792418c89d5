/*
 * Tests the display component against a headless platform, and the pack that picks full-screen
 * modes. Each fixture gives the platform a mode list, then starts the component windowed at 800 x
 * 600, so every case begins from one known window. The tests cover start-up and setup failures,
 * pixel packing per depth, mode lookup, debug logging, mode-list expansion, full-screen selection,
 * size corrections and restoring a lost device. The pack's preferred size is static and shared
 * between tests, so each test that changes it sets it back to 800 x 600.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "graphics/dddd7.h"
#include "graphics/directx_pack.h"
#include "platform/headless/headless_display.h"

using namespace vnrun;

namespace {

// Every size gets the same depth and a refresh of 60; Sizes({{1024, 768}}) gives one 1024 x 768 x
// 32 mode at 60.
std::vector<TDisplayMode> Sizes(std::initializer_list<std::pair<int, int>> sizes, int bits = 32) {
  std::vector<TDisplayMode> modes;
  for (auto [w, h] : sizes) modes.push_back({w, h, bits, 60});
  return modes;
}

// Reads in binary mode, so the log's \r\n line ends stay as written and can be compared byte for
// byte.
std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The display component as the main window sets it up: windowed at the game
// size, the mode table filled from the headless display's list.
struct TDisplayFixture {
  explicit TDisplayFixture(std::vector<TDisplayMode> modes, int deskW = 1920, int deskH = 1080)
      : Platform(deskW, deskH, 32), Display(Platform) {
    // The mode list must be set before TryStartUp, because start-up fills the component's mode
    // table from it.
    Platform.SetDisplayModes(std::move(modes));
    Display.DebugOption = ddoHaltOnError;
    Display.DebugLogPath = "/dev/null";
    Display.AutoDisplayModeInitialize = false;
    Display.InitialScreenWidth = 800;
    Display.InitialScreenHeight = 600;
    // The callback holds this fixture's address, so the fixture must stay where it was built.
    Display.OnInit = [this](TDDDD7&, bool needChange) { NeedChange = needChange; };
    EXPECT_TRUE(Display.TryStartUp());
  }
  THeadlessDisplay Platform;
  TDDDD7 Display;
  bool NeedChange = false;
};

}  // namespace

TEST(DisplayComponent, StartUpOnceWindowedAtInitialSize) {
  TDisplayFixture f(Sizes({{1024, 768}}));
  EXPECT_TRUE(f.NeedChange);  // the shell applies the real mode afterwards
  EXPECT_TRUE(f.Display.Initialized());
  EXPECT_FALSE(f.Platform.CurrentSetup().FullScreen);
  EXPECT_EQ(f.Platform.CurrentSetup().Width, 800);
  EXPECT_EQ(f.Platform.CurrentSetup().Height, 600);
  // Counts platform setups so the test can check that a second StartUp does not set the platform
  // up again.
  int setups = f.Platform.SetupCount();
  f.Display.StartUp();
  EXPECT_EQ(f.Platform.SetupCount(), setups);
}

TEST(DisplayComponent, StartUpFailureEndsStartUpButLaterFailureKeepsAWindow) {
  THeadlessDisplay platform;
  TDDDD7 display(platform);
  display.DebugOption = ddoHaltOnError;
  display.DebugLogPath = "/dev/null";
  // The only setup fails, so TryStartUp reports false instead of throwing.
  platform.FailNextSetups(1);
  EXPECT_FALSE(display.TryStartUp());

  TDisplayFixture f(Sizes({{1024, 768}}));
  // This time start-up has already succeeded, so the failed full-screen attempt must leave a
  // window at the requested width rather than throw.
  f.Platform.FailNextSetups(1);  // the full-screen attempt fails
  EXPECT_NO_THROW(f.Display.InitFullScreen(1024, 768, 16, 0));
  EXPECT_FALSE(f.Display.FullScreen());
  EXPECT_TRUE(f.Platform.IsSetUp());
  EXPECT_EQ(f.Platform.CurrentSetup().Width, 1024);
}

TEST(DisplayComponent, EmptySizeBecomes800By600) {
  TDisplayFixture f(Sizes({{1024, 768}}));
  // A zero width makes the whole size count as empty, so the given height of 480 is dropped as
  // well.
  f.Display.InitWindowed(0, 480);
  EXPECT_EQ(f.Display.Width(), 800);
  EXPECT_EQ(f.Display.Height(), 600);
}

TEST(DisplayComponent, MakePixelPerFormat) {
  struct Case {
    int depth;
    uint32_t expected;
  } cases[] = {{32, 0x00804020}, {24, 0x00804020}, {16, 0x8204}, {15, 0x4104}};
  TDisplayFixture f(Sizes({{1024, 768}}));
  for (const Case& c : cases) {
    f.Display.InitFullScreen(800, 600, c.depth, 0);
    ASSERT_NE(f.Display.BackBuffer(), nullptr);
    EXPECT_EQ(f.Display.BackBuffer()->MakePixel(0xFF, 0x80, 0x40, 0x20), c.expected) << c.depth;
    EXPECT_EQ(f.Display.BackBuffer()->MakePixel(0xFF, 0xFF, 0xFF, 0xFF), c.depth == 16   ? 0xFFFFu
                                                                         : c.depth == 15 ? 0x7FFFu
                                                                                         : 0xFFFFFFu);
  }
}

TEST(DisplayComponent, HasDisplayModeWildcards) {
  TDisplayFixture f(Sizes({{1024, 768}, {1280, 1024}}));
  // A zero for depth or refresh matches any value. Depth 15 is found even though only 32 is
  // listed, but refresh 75 is not because every listed mode runs at 60.
  EXPECT_TRUE(f.Display.HasDisplayMode(1280, 1024, 0, 0));
  EXPECT_TRUE(f.Display.HasDisplayMode(1024, 768, 15, 0));
  EXPECT_FALSE(f.Display.HasDisplayMode(1024, 768, 15, 75));
  EXPECT_FALSE(f.Display.HasDisplayMode(800, 600, 0, 0));

  THeadlessDisplay platform;
  TDDDD7 unstarted(platform);
  // A component that has not started has an empty mode table, so even a query of all wildcards
  // fails.
  EXPECT_FALSE(unstarted.HasDisplayMode(0, 0, 0, 0));
}

TEST(DisplayComponent, FailedPresentIsLoggedAndNextPresentSendsEverything) {
  TDisplayFixture f(Sizes({{1024, 768}}));
  // The process id in the name keeps parallel test runs from writing to the same log.
  auto log = std::filesystem::temp_directory_path() / ("dddd_" + std::to_string(::getpid()) + ".debug");
  f.Display.DebugLogPath = log.string();
  f.Display.Present(true);
  f.Platform.FailNextPresents(1);
  // The injected failure eats the first PresentRows. The next one sends all 600 rows instead of
  // rows 10 to 20, and only the call after that goes back to the range it asks for.
  f.Display.PresentRows(10, 20);
  f.Display.PresentRows(10, 20);
  EXPECT_EQ(f.Platform.LastUploadTop(), 0);
  EXPECT_EQ(f.Platform.LastUploadBottom(), 600);
  f.Display.PresentRows(10, 20);
  EXPECT_EQ(f.Platform.LastUploadTop(), 10);
  EXPECT_EQ(f.Platform.LastUploadBottom(), 20);
  EXPECT_EQ(ReadFile(log),
            "debug#00001 ... Present(Error Code(80004005))\r\n"
            "debug#00002 ... injected present failure\r\n");
  std::filesystem::remove(log);
}

TEST(DisplayComponent, DetailedLogWritesProgressLines) {
  auto log = std::filesystem::temp_directory_path() / ("dddd_detail_" + std::to_string(::getpid()) + ".debug");
  THeadlessDisplay platform;
  TDDDD7 display(platform);
  display.DebugOption = ddoDebugMessage | ddoDetailedLog;
  display.DebugLogPath = log.string();
  display.InitialScreenWidth = 320;
  display.InitialScreenHeight = 240;
  ASSERT_TRUE(display.TryStartUp());
  std::string text = ReadFile(log);
  // "スクリーンモード320 x 240 x 32 として..." as the first line, in Shift-JIS.
  EXPECT_EQ(text.rfind("debug#00001 ... \x83X\x83N\x83\x8A\x81[\x83\x93\x83\x82\x81[\x83h320 x 240 x 32 ", 0), 0u);
  // Checks the 32-bit pixel format line, which has no alpha mask.
  EXPECT_NE(text.find("PixelFormat: AMask=00000000 RMask=00ff0000 GMask=0000ff00 BMask=000000ff\r\n"),
            std::string::npos);
  std::filesystem::remove(log);
}

TEST(DisplayModes, SingleListedSizeOffersStandardSizesAtEveryDepth) {
  // A list holding one size is expanded with standard sizes at every depth. Sizes larger than the
  // desktop are left out, such as 1920 x 1200 on a 1080-row desktop.
  auto modes = ExpandDisplayModes(Sizes({{1920, 1080}}), 1920, 1080);
  auto has = [&](int w, int h, int bits) {
    for (auto& m : modes)
      if (m.Width == w && m.Height == h && m.BitCount == bits) return true;
    return false;
  };
  EXPECT_TRUE(has(1920, 1080, 15));
  EXPECT_TRUE(has(800, 600, 16));
  EXPECT_TRUE(has(1280, 720, 24));
  EXPECT_FALSE(has(1920, 1200, 32));  // taller than the desktop
  // A real list is kept as listed, each size at every depth.
  EXPECT_EQ(ExpandDisplayModes(Sizes({{1024, 768}, {800, 600}}), 1024, 768).size(), 8u);
}

// Full-screen selection against injected mode lists.
TEST(DisplayPack, FullScreenModeSelection) {
  struct Case {
    const char* name;
    std::vector<TDisplayMode> modes;
    int deskW, deskH;
    TDisplaySettings in;
    bool fullScreen;
    int width, height, depth;
  };
  // Every case asks for full screen; ColorMode and the 4:3 flag steer which mode is chosen.
  auto settings = [](int w, int h, int colorMode, int force43) {
    TDisplaySettings s;
    s.ScreenWidth = w;
    s.ScreenHeight = h;
    s.FullScreen = 1;
    s.ColorMode = colorMode;
    s.Force43AspectMode = force43;
    return s;
  };
  // In these cases ColorMode 0 ends at 16 bits and 1 at 32. When no mode fits, the pack falls back
  // to a window at the requested size and reports exactly one full-screen error.
  Case cases[] = {
      {"desktop only, wide", Sizes({{1920, 1080}}), 1920, 1080, settings(800, 600, 0, 0), true, 1280, 720, 16},
      {"desktop only, forced 4:3", Sizes({{1920, 1080}}), 1920, 1080, settings(800, 600, 1, 1), true, 800, 600, 32},
      {"4:3 only, preferred 16:9", Sizes({{1024, 768}, {800, 600}, {640, 480}}), 1920, 1080, settings(800, 600, 1, 0),
       true, 800, 600, 32},
      {"5:4 preferred", Sizes({{1280, 1024}, {1024, 768}, {800, 600}}), 1280, 1024, settings(800, 600, 0, 0), true,
       1280, 1024, 16},
      {"too wide desktop keeps 4:3", Sizes({{2560, 1080}, {1024, 768}}), 2560, 1080, settings(800, 600, 0, 0), true,
       1024, 768, 16},
      {"none fitting", Sizes({{1024, 768}, {800, 600}}), 1024, 768, settings(1280, 960, 0, 0), false, 1280, 960, 32},
      {"huge areas never chosen", Sizes({{6400, 4800}, {5120, 3840}}), 6400, 4800, settings(800, 600, 0, 1), false, 800,
       600, 32},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDisplayFixture f(c.modes, c.deskW, c.deskH);
    // The first call resets the shared preferred size. The second offers the desktop size, which
    // is kept only if its shape is accepted, as 2560 x 1080 is not.
    TDirectXPack::SetPreferredSize(800, 600);
    TDirectXPack::SetPreferredSize(c.deskW, c.deskH);
    TDirectXPack pack(&f.Display, nullptr);
    int errors = 0;
    pack.OnFullScreenError = [&] { ++errors; };
    TDisplaySettings s = c.in;
    EXPECT_TRUE(pack.ApplyDisplay(s));
    EXPECT_EQ(s.FullScreen, c.fullScreen ? 1 : 0);
    EXPECT_EQ(pack.FullScreen, s.FullScreen);
    EXPECT_EQ(errors, c.fullScreen ? 0 : 1);
    EXPECT_EQ(f.Platform.CurrentSetup().FullScreen, c.fullScreen);
    EXPECT_EQ(f.Display.Width(), c.width);
    EXPECT_EQ(f.Display.Height(), c.height);
    EXPECT_EQ(f.Display.BitDepth(), c.depth);
  }
  TDirectXPack::SetPreferredSize(800, 600);
}

TEST(DisplayPack, SizeCorrectionsAndToggle) {
  TDisplayFixture f(Sizes({{1024, 768}, {800, 600}}), 1024, 768);
  TDirectXPack pack(&f.Display, nullptr);
  struct Case {
    int w, h, ew, eh;
  } cases[] = {{5000, 600, 800, 600}, {640, 5000, 640, 600}, {0, 480, 800, 600}, {640, -3, 800, 600}};
  for (auto c : cases) {
    TDisplaySettings s;
    s.ScreenWidth = c.w;
    s.ScreenHeight = c.h;
    pack.ApplyDisplay(s);
    EXPECT_EQ(s.ScreenWidth, c.ew);
    EXPECT_EQ(s.ScreenHeight, c.eh);
    EXPECT_EQ(f.Display.Width(), c.ew);
    EXPECT_EQ(f.Display.Height(), c.eh);
  }
  TDisplaySettings s;
  s.FullScreen = 7;  // any non-zero value means full screen
  int changes = 0;
  pack.OnAfterChange = [&](TDirectXPack& p) {
    ++changes;
    EXPECT_TRUE(p.Ready());
  };
  pack.ApplyDisplay(s);
  EXPECT_EQ(s.FullScreen, 1);
  pack.ToggleFullScreen(s);
  EXPECT_EQ(s.FullScreen, 0);
  EXPECT_FALSE(f.Display.FullScreen());
  pack.ToggleFullScreen(s);
  EXPECT_TRUE(f.Display.FullScreen());
  // One ApplyDisplay and two toggles each call OnAfterChange once, which makes 3 calls.
  EXPECT_EQ(changes, 3);
}

TEST(DisplayPack, PreferredSizeNeedsASaneShape) {
  TDirectXPack::SetPreferredSize(800, 600);
  // Neither 2560 x 1080 nor 300 x 240 is accepted as a preferred size, so 800 x 600 stays until
  // 1280 x 1024 replaces it.
  TDirectXPack::SetPreferredSize(2560, 1080);
  EXPECT_EQ(TDirectXPack::PreferredWidth(), 800);
  TDirectXPack::SetPreferredSize(300, 240);
  EXPECT_EQ(TDirectXPack::PreferredWidth(), 800);
  TDirectXPack::SetPreferredSize(1280, 1024);
  EXPECT_EQ(TDirectXPack::PreferredWidth(), 1280);
  EXPECT_EQ(TDirectXPack::PreferredHeight(), 1024);
  TDirectXPack::SetPreferredSize(800, 600);
}

TEST(DisplayComponent, LostDeviceIsRestoredAndRepainted) {
  TDisplayFixture f(Sizes({{1024, 768}}));
  int restores = 0;
  f.Display.OnRestore = [&] { ++restores; };
  f.Display.Present(true);
  // Losing the device queues a window event. Passing it to HandleWindowEvent restores the device
  // once, and the next present re-sends all 600 rows from the back buffer.
  f.Platform.LoseDevice();
  TWindowEvent e;
  while (f.Platform.PollEvent(e)) f.Display.HandleWindowEvent(e);
  EXPECT_EQ(restores, 1);
  f.Display.PresentRows(0, 0);
  EXPECT_EQ(f.Platform.LastUploadBottom(), 600);
  EXPECT_EQ(f.Platform.Shown(), f.Platform.BackBuffer());
}
