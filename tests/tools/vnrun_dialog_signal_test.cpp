// vnrun in a real window under Xvfb with a modal dialog open: the settings
// dialog a script asks for is drawn in the game window, and a termination
// signal ends the program promptly whatever is open (the settings dialog, a
// question over it, the start-up menu in its own window, a start-up error's
// message, or nothing, in a game whose close button asks first), with the
// status and the settings file a normal end has; a headless run ends the
// same way.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/child_process.h"
#include "support/pack_builder.h"
#include "support/xvfb.h"

#ifdef VNRUN_HAVE_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "support/x_windows.h"
#endif

using vnrun::test::TTempFolder;

using vnrun::test::BuiltVnrun;

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A game that waits, with the given settings, message table and first lines,
// and the default settings the reset buttons restore.
void BuildGame(const TTempFolder& game, const std::string& settings, const std::string& messages,
               const std::string& script) {
  vnrun::test::BuildPack(game / "GameData", "data0.pack",
                         {{"StartUp.s", "@@reset\r\n@@top\r\n" + script + "\\wait,100000\r\n"},
                          {"System\\etc\\Game.dat", "ScreenWidth=320\r\nScreenHeight=240\r\n" + settings},
                          {"System\\etc\\Message.txt", messages},
                          {"System\\etc\\config.txt", "FPSLimit=40\r\n"}});
}

// The script asks for the settings dialog at once; its reset buttons ask first.
void SettingsGame(const TTempFolder& game) {
  BuildGame(game, "GameTitle=settings\r\n", "CONFIGRESET_Text=Reset?\r\nCONFIGRESET_Yes=Yes\r\nCONFIGRESET_No=No\r\n",
            "\\scp,sys\r\n\\c\r\n");
}

class VnrunDialogSignal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (xvfb_.Display.empty()) GTEST_SKIP() << "no Xvfb";
    env_ = {"DISPLAY=" + xvfb_.Display, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0",
            "XDG_DATA_HOME=" + tmp_.Path()};
  }

  std::unique_ptr<vnrun::test::TChildProcess> Start(const std::string& formClicks) {
    std::vector<std::string> env = env_;
    if (!formClicks.empty()) env.push_back("VNRUN_TEST_FORM_CLICKS=" + formClicks);
    return std::make_unique<vnrun::test::TChildProcess>(BuiltVnrun(), std::vector<std::string>{game_.Path()}, env,
                                                        tmp_.Path());
  }

  // Sends SIGTERM and waits for the end: its status and how long it took.
  static std::pair<int, std::chrono::milliseconds> Terminate(vnrun::test::TChildProcess& p) {
    const auto start = std::chrono::steady_clock::now();
    kill(p.Pid, SIGTERM);
    const int status = p.Wait(30);
    return {status, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)};
  }

  std::string Settings() const { return ReadFile(game_ / "GameData/System/config.txt"); }

  vnrun::test::TXvfb xvfb_;
  vnrun::test::TIgnoreSystemLibraryLeaks ignore_;
  std::vector<std::string> env_;
  TTempFolder tmp_, game_;
};

#ifdef VNRUN_HAVE_X11
// Pixels of the window, as the X server shows them, within 3 of rgb on each
// channel.
int PixelsOfColour(const std::string& display, const std::string& title, uint32_t rgb) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return -1;
  int count = -1;
  if (const Window w = vnrun::test::FindViewableWindow(d, title, 10)) {
    XWindowAttributes a;
    XImage* image =
        XGetWindowAttributes(d, w, &a) ? XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap) : nullptr;
    if (image) {
      count = 0;
      for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
          const unsigned long p = XGetPixel(image, x, y);
          bool near = true;
          for (int shift : {16, 8, 0})
            near = near && std::abs(static_cast<int>((p >> shift) & 255) - static_cast<int>((rgb >> shift) & 255)) <= 3;
          count += near;
        }
      XDestroyImage(image);
    }
  }
  XCloseDisplay(d);
  return count;
}
#endif

TEST_F(VnrunDialogSignal, TheSettingsDialogIsDrawnAndATerminationSignalClosesItAsItsCloseBoxWould) {
  SettingsGame(game_);
  // 60 FPS chosen, the dialog left open.
  auto p = Start("ComboBox19;ComboBox19#2");
  ASSERT_TRUE(p->WaitForError("test click on ComboBox19#2 (the game window)", 60)) << p->Error();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
#ifdef VNRUN_HAVE_X11
  // The dialog's title bar, over the whole width of the 320-pixel game
  // screen; the game itself draws nothing in that colour.
  EXPECT_GT(PixelsOfColour(xvfb_.Display, "settings", 0x294A7A), 3000) << p->Error();
#endif
  const auto [status, took] = Terminate(*p);
  EXPECT_EQ(status, 0) << p->Error();
  EXPECT_LT(took.count(), 1000);
  // The close box takes the choice back; the settings are written as at
  // every end.
  const std::string settings = Settings();
  EXPECT_NE(settings.find("FPSLimit=40\r\n"), std::string::npos) << settings;
  EXPECT_NE(p->Error().find("presented"), std::string::npos) << p->Error();
}

TEST_F(VnrunDialogSignal, ATerminationSignalClosesAQuestionAndTheDialogUnderIt) {
  SettingsGame(game_);
  auto p = Start("SysResetButton");
  ASSERT_TRUE(p->WaitForError("test sees 2 dialog(s) open", 60)) << p->Error();
  const auto [status, took] = Terminate(*p);
  EXPECT_EQ(status, 0) << p->Error();
  EXPECT_LT(took.count(), 1000);
  EXPECT_NE(Settings().find("FPSLimit="), std::string::npos);
}

TEST_F(VnrunDialogSignal, ATerminationSignalEndsTheStartupMenuInItsOwnWindow) {
  BuildGame(game_, "GameTitle=menu\r\nConfigStartupSkip=FALSE\r\n", "", "");
  // The frame-rate combo left open.
  auto p = Start("ComboBox5");
  ASSERT_TRUE(p->WaitForError("test click on ComboBox5 (a window of its own)", 60)) << p->Error();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto [status, took] = Terminate(*p);
  EXPECT_EQ(status, 0) << p->Error();
  EXPECT_LT(took.count(), 1000);
  // As its quit button: the settings kept, the game never started.
  EXPECT_NE(Settings().find("FPSLimit="), std::string::npos);
  EXPECT_EQ(p->Error().find(" frame(s)"), std::string::npos) << p->Error();
}

TEST_F(VnrunDialogSignal, ATerminationSignalDoesNotAskTheExitQuestion) {
  BuildGame(game_, "GameTitle=asks\r\n",
            "APPCLOSE_Text=Quit?\r\nAPPCLOSE_Exit=Quit(Q)\r\nAPPCLOSE_Reset=Title(T)\r\nAPPCLOSE_Cancel=Cancel(C)\r\n",
            "");
  // Any name: the hook then says when a dialog has opened.
  auto p = Start("Nothing");
#ifdef VNRUN_HAVE_X11
  {
    Display* d = XOpenDisplay(xvfb_.Display.c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_NE(vnrun::test::FindViewableWindow(d, "asks"), 0u) << p->Error();
    XCloseDisplay(d);
  }
#endif
  ASSERT_TRUE(p->WaitForError("game folder")) << p->Error();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  const auto [status, took] = Terminate(*p);
  EXPECT_EQ(status, 0) << p->Error();
  EXPECT_LT(took.count(), 1000);
  EXPECT_EQ(p->Error().find("dialog(s) open"), std::string::npos) << p->Error();
  EXPECT_NE(p->Error().find("presented"), std::string::npos) << p->Error();
  EXPECT_NE(Settings().find("FPSLimit="), std::string::npos);
}

// A message before the game window (here: no pack to start from) shows in a
// window of the program's own, drawn with the dialog font, and a termination
// signal closes it as its close box would; SDL's message box drew Japanese as
// mojibake and outlived the signal.
TEST_F(VnrunDialogSignal, AStartUpErrorShowsInItsOwnWindowAndEndsOnATerminationSignal) {
  std::filesystem::create_directories(game_ / "GameData");
  auto p = Start("");
  ASSERT_TRUE(p->WaitForError("Untitle: ")) << p->Error();
#ifdef VNRUN_HAVE_X11
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // The OK button, in the colour the dialogs give their buttons.
  EXPECT_GT(PixelsOfColour(xvfb_.Display, "Untitle", 0x22446C), 500) << p->Error();
#endif
  const auto [status, took] = Terminate(*p);
  // As after its OK: the start-up failed.
  EXPECT_EQ(status, 1) << p->Error();
  EXPECT_LT(took.count(), 1000);
}

// Without a window the program notes the signal itself and ends the same way.
TEST(VnrunHeadlessSignal, ATerminationSignalEndsAHeadlessRunAsAWindowEnds) {
  TTempFolder tmp, game;
  BuildGame(game, "GameTitle=headless\r\n", "", "");
  vnrun::test::TChildProcess p(BuiltVnrun(), {"--headless", game.Path()}, {"XDG_DATA_HOME=" + tmp.Path()}, tmp.Path());
  ASSERT_TRUE(p.WaitForError("game folder")) << p.Error();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  const auto start = std::chrono::steady_clock::now();
  kill(p.Pid, SIGTERM);
  EXPECT_EQ(p.Wait(30), 0) << p.Error();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_NE(p.Error().find("presented"), std::string::npos) << p.Error();
  EXPECT_NE(ReadFile(game / "GameData/System/config.txt").find("FPSLimit="), std::string::npos);
}

}  // namespace
