// The vnrun executable as a player and a CI tool runs it: options, the
// headless run of the bundled demo, the single-instance guard, and a real
// window under Xvfb that presents frames and closes cleanly.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/pack_builder.h"
#include "support/x_windows.h"
#include "support/xvfb.h"

#ifdef VNRUN_HAVE_X11
#include <X11/Xlib.h>
#include <X11/keysym.h>
#endif

using vnrun::test::TTempFolder;

using vnrun::test::BuiltVnrun;

namespace {

// A copy of the built demo game: tests run in parallel, and one game folder
// plays once at a time.
std::string CopyOfDemo(const TTempFolder& into) {
  const char* dir = std::getenv("VNRUN_TOOLS_DIR");
  if (!dir) return {};
  std::filesystem::copy(std::string(dir) + "/../demo/GameData", into / "GameData",
                        std::filesystem::copy_options::recursive);
  return into.Path();
}

// A started vnrun with its standard output and error in files.
struct TProcess : vnrun::test::TChildProcess {
  TProcess(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& folder)
      : TChildProcess(BuiltVnrun(), args, env, folder) {}
};

TEST(VnrunRun, HelpVersionAndUnknownOptions) {
  TTempFolder tmp;
  {
    TProcess p({"--help"}, {}, tmp.Path());
    EXPECT_EQ(p.Wait(), 0);
    EXPECT_NE(p.Output().find("--headless"), std::string::npos);
  }
  {
    TProcess p({"--version"}, {}, tmp.Path());
    EXPECT_EQ(p.Wait(), 0);
    EXPECT_EQ(p.Output().rfind("vnrun ", 0), 0u);
  }
  {
    TProcess p({"--fullscreen", tmp.Path()}, {}, tmp.Path());
    EXPECT_NE(p.Wait(), 0);
    EXPECT_NE(p.Error().find("unknown option --fullscreen"), std::string::npos);
  }
}

// The demo waits at its title for a click (tests/demo plays it through).
TEST(VnrunRun, HeadlessPlaysTheDemoUpToItsTitle) {
  TTempFolder tmp, demo;
  TProcess p({"--headless", "--frame-ms", "16", "--frames", "120", CopyOfDemo(demo)}, {}, tmp.Path());
  EXPECT_EQ(p.Wait(), 0) << p.Error();
  EXPECT_NE(p.Error().find("presented"), std::string::npos) << p.Error();
  EXPECT_EQ(p.Error().find("ERROR"), std::string::npos) << p.Error();
}

// A game that waits for a long time.
void WaitingGame(const TTempFolder& game) {
  vnrun::test::BuildPack(game / "GameData", "data0.pack",
                         {{"StartUp.s", "@@reset\r\n@@top\r\n\\wait,100000\r\n"},
                          {"System\\etc\\Game.dat", "GameTitle=wait\r\nScreenWidth=320\r\nScreenHeight=240\r\n"}});
}

TEST(VnrunRun, ASecondStartOnTheSameGameEndsAtOnce) {
  TTempFolder game, tmp1, tmp2;
  WaitingGame(game);
  TProcess first({"--headless", "--frames", "100000", game.Path()}, {}, tmp1.Path());
  ASSERT_TRUE(first.WaitForError("game folder")) << first.Error();
  const auto start = std::chrono::steady_clock::now();
  TProcess second({"--headless", game.Path() + "/."}, {}, tmp2.Path());
  const int status = second.Wait(20);
  EXPECT_NE(status, 0);
  EXPECT_NE(status, -1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  const std::string err = second.Error();
  EXPECT_NE(err.find("already being played"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  // The first goes on.
  EXPECT_EQ(first.Wait(0), -1);
}

TEST(VnrunRun, AWindowUnderXvfbPresentsFramesAndClosesCleanly) {
  vnrun::test::TXvfb xvfb;
  if (xvfb.Display.empty()) GTEST_SKIP() << "no Xvfb";
  // The X11 and D-Bus client libraries keep allocations for the life of the
  // process that are not ours to free.
  const std::vector<std::string> env = {"DISPLAY=" + xvfb.Display, "SDL_AUDIODRIVER=dummy",
                                        "ASAN_OPTIONS=detect_leaks=0"};
  TTempFolder tmp, demo;
  {
    TProcess p({"--frames", "30", CopyOfDemo(demo)}, env, tmp.Path());
    EXPECT_EQ(p.Wait(), 0) << p.Error();
    EXPECT_NE(p.Error().find("30 frame(s)"), std::string::npos) << p.Error();
    EXPECT_EQ(p.Error().find(", 0 presented"), std::string::npos) << p.Error();
  }
  {
    // Closing the window (SDL turns the termination signal into the same
    // quit request) with no exit question in the game's message table ends
    // the program normally.
    TTempFolder game;
    WaitingGame(game);
    TProcess p({game.Path()}, env, tmp.Path());
    ASSERT_TRUE(p.WaitForError("game folder")) << p.Error();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    kill(p.Pid, SIGTERM);
    EXPECT_EQ(p.Wait(), 0) << p.Error();
    EXPECT_NE(p.Error().find("presented"), std::string::npos) << p.Error();
  }
}

#ifdef VNRUN_HAVE_X11
// A client of the private X server that finds vnrun's window by its title and
// does what a window manager does when the player closes it: it sends the
// window the WM_DELETE_WINDOW message of its WM_PROTOCOLS.
class TXClient {
 public:
  explicit TXClient(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
    // A window that went away is the test's finding, not the end of the test.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~TXClient() {
    if (display_) XCloseDisplay(display_);
  }
  TXClient(const TXClient&) = delete;
  TXClient& operator=(const TXClient&) = delete;

  bool Open() const { return display_ != nullptr; }
  // The top-level window of that title, or 0 when none came within the time.
  Window Find(const std::string& title, int seconds = 30) {
    return vnrun::test::FindViewableWindow(display_, title, seconds);
  }
  void Close(Window window) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &e);
    XFlush(display_);
  }
  // A key pressed and released in the window.
  void Key(Window window, KeySym symbol) {
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
    for (int type : {KeyPress, KeyRelease}) {
      XEvent e{};
      e.xkey.type = type;
      e.xkey.display = display_;
      e.xkey.window = window;
      e.xkey.root = DefaultRootWindow(display_);
      e.xkey.same_screen = True;
      e.xkey.time = CurrentTime;
      e.xkey.keycode = XKeysymToKeycode(display_, symbol);
      XSendEvent(display_, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
      XFlush(display_);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

 private:
  Display* display_;
};

// The frames presented, from vnrun's last line ("N frame(s), M presented").
int PresentedFrames(const std::string& err) {
  const size_t at = err.rfind(" presented");
  if (at == std::string::npos) return -1;
  const size_t start = err.rfind(' ', at - 1);
  return std::atoi(err.substr(start + 1, at - start - 1).c_str());
}

// vnrun in a real window on a private Xvfb, playing a game that waits, with
// an X client beside it to find and close the window.
class VnrunRealWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (xvfb_.Display.empty()) GTEST_SKIP() << "no Xvfb";
    env_ = {"DISPLAY=" + xvfb_.Display, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0"};
    x_ = std::make_unique<TXClient>(xvfb_.Display);
    ASSERT_TRUE(x_->Open());
    WaitingGame(game_);
  }

  vnrun::test::TXvfb xvfb_;
  std::vector<std::string> env_;
  vnrun::test::TIgnoreSystemLibraryLeaks ignore_;
  std::unique_ptr<TXClient> x_;
  TTempFolder tmp_, game_;
};

TEST_F(VnrunRealWindow, ClosingTheRealWindowEndsTheGameNormally) {
  TProcess p({game_.Path()}, env_, tmp_.Path());
  // The window carries the game's title once the game is up.
  const Window window = x_->Find("wait");
  ASSERT_NE(window, 0u) << p.Error();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(p.Wait(0), -1) << "vnrun ended before the window was closed";
  // Without an exit question in the game's message table the close quits.
  x_->Close(window);
  EXPECT_EQ(p.Wait(30), 0) << p.Error();
  EXPECT_GT(PresentedFrames(p.Error()), 0) << p.Error();
  EXPECT_EQ(p.Error().find("ERROR"), std::string::npos) << p.Error();
}

TEST_F(VnrunRealWindow, ClosingTheRealWindowAsksFirstWhenTheGameHasTheQuestion) {
  vnrun::test::BuildPack(game_ / "GameData", "data1.pack",
                         {{"System\\etc\\Message.txt",
                           "APPCLOSE_Text=Quit?\r\nAPPCLOSE_Exit=Quit(Q)\r\nAPPCLOSE_Reset=Title(T)\r\n"
                           "APPCLOSE_Cancel=Cancel(C)\r\n"}});
  TProcess p({game_.Path()}, env_, tmp_.Path());
  const Window window = x_->Find("wait");
  ASSERT_NE(window, 0u) << p.Error();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  x_->Close(window);
  // The question holds the game; its quit button's hot key ends it.
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  EXPECT_EQ(p.Wait(0), -1) << p.Error();
  x_->Key(window, XK_q);
  EXPECT_EQ(p.Wait(30), 0) << p.Error();
  EXPECT_GT(PresentedFrames(p.Error()), 0) << p.Error();
}
#endif

}  // namespace
