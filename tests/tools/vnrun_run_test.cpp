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
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/pack_builder.h"
#include "support/xvfb.h"

using vnrun::test::TTempFolder;

namespace {

std::string Vnrun() {
  const char* dir = std::getenv("VNRUN_TOOLS_DIR");
  return dir ? std::string(dir) + "/../src/vnrun" : std::string();
}
// A copy of the built demo game: tests run in parallel, and one game folder
// plays once at a time.
std::string CopyOfDemo(const TTempFolder& into) {
  const char* dir = std::getenv("VNRUN_TOOLS_DIR");
  if (!dir) return {};
  std::filesystem::copy(std::string(dir) + "/../demo/GameData", into / "GameData",
                        std::filesystem::copy_options::recursive);
  return into.Path();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A started vnrun with its standard output and error in files.
struct TProcess {
  pid_t Pid = 0;
  std::string Out, Err;

  TProcess(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& folder) {
    Out = folder + "/out.txt";
    Err = folder + "/err.txt";
    std::vector<std::string> all = {Vnrun()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The given variables replace inherited ones of the same name (the first
    // of a name is the one a program sees).
    std::vector<std::string> environment(env.begin(), env.end());
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      bool replaced = false;
      for (const std::string& v : env)
        replaced = replaced || entry.substr(0, entry.find('=') + 1) == v.substr(0, v.find('=') + 1);
      if (!replaced) environment.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, Err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&Pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) Pid = 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~TProcess() {
    if (Pid > 0) {
      kill(Pid, SIGKILL);
      waitpid(Pid, nullptr, 0);
    }
  }
  // The exit status; -1 when it did not end in time or was killed.
  int Wait(int seconds = 60) {
    for (int i = 0; i < seconds * 20; ++i) {
      int status;
      if (waitpid(Pid, &status, WNOHANG) == Pid) {
        Pid = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }
  // Waits until standard error holds text.
  bool WaitForError(const std::string& text, int seconds = 30) {
    for (int i = 0; i < seconds * 20; ++i) {
      if (ReadFile(Err).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  std::string Output() const { return ReadFile(Out); }
  std::string Error() const { return ReadFile(Err); }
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

}  // namespace
