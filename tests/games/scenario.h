// The end-to-end scenario runner: plays a game folder through the program's
// real start-up on the headless platform and the virtual clock, pushes
// scripted input before given frames and observes the engine after given
// frames. tests/games/README.md tells how to add a scenario.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/audio_digest.h"
#include "platform/display.h"
#include "platform/scripted_dialog_host.h"
#include "script/run_state.h"
#include "shell/ruk_system.h"
#include "support/pack_builder.h"

namespace vnrun::games {

// The frame of an observation made when the run has ended.
constexpr int kEnd = -1;

// ---- input: pushed into the display's event queue before Frame runs ----

struct TInput {
  int Frame = 1;
  std::vector<TWindowEvent> Events;
  bool TrayClick = false;  // a left click on the notification-area icon
};
// Points are back-buffer (game screen) coordinates; buttons 1 left, 2 right,
// 3 middle.
TInput Move(int frame, int x, int y);
TInput Press(int frame, int x, int y, int button = 1);
TInput Release(int frame, int x, int y, int button = 1);
// A move there, a press and a release, all before the same frame.
TInput Click(int frame, int x, int y, int button = 1);
// Windows virtual-key codes (platform/virtual_keys.h).
TInput KeyDown(int frame, int vk);
TInput KeyUp(int frame, int vk);
// Down and up before the same frame.
TInput Key(int frame, int vk);
// Steps of the wheel: +1 away from the player.
TInput Wheel(int frame, int steps);
// The window's close button, minimising and restoring.
TInput Close(int frame);
TInput Minimize(int frame);
TInput Restore(int frame);
// The process asked to end, as SIGTERM or SIGINT asks a window (in-process).
TInput Quit(int frame);
// A left click on the notification-area icon (in-process).
TInput TrayClick(int frame);

// ---- observations ----

enum class TThread { Game, System };

struct TCheck {
  enum class TKind {
    Int,
    Str,
    Pixel,
    Pending,
    State,
    ErrorLogEmpty,
    ErrorLogHas,
    FileExists,
    FileAbsent,
    FileHolds,
    Audible,
    Silent,
    Status,
    StderrHas,
    StderrLacks,
    Shot,
    TrayIcon,
    TaskbarButton
  };
  TKind Kind = TKind::Int;
  int Frame = kEnd;
  int To = kEnd;  // audio checks: the last frame of the span
  std::string Name, Text;
  int64_t Value = 0;
  int X = 0, Y = 0;
  int Tolerance = 0;
  double Share = 1.0;
  TThread Thread = TThread::Game;
};

// A variable or expression of a thread's script, read with its error
// reports off (a name no scope holds fails the check). Texts are UTF-8.
TCheck Int(int frame, std::string expression, int32_t value, TThread thread = TThread::Game);
TCheck Str(int frame, std::string expression, std::string utf8, TThread thread = TThread::Game);
// The frame shown at (x, y) is 0xRRGGBB within tolerance on each channel.
TCheck Pixel(int frame, int x, int y, uint32_t rgb, int tolerance = 8);
// The game thread's pending system action, and the system object's state.
TCheck Pending(int frame, TRukSystemRequest action);
TCheck State(int frame, TRukSystemState state);
// "ERRORLOG.txt" in the game folder: absent or empty; or holding the text.
TCheck ErrorLogEmpty(int frame = kEnd);
TCheck ErrorLogHas(std::string utf8, int frame = kEnd);
// Files by their path relative to the game folder (the played copy).
TCheck FileExists(std::string path, int frame = kEnd);
TCheck FileAbsent(std::string path, int frame = kEnd);
TCheck FileHolds(std::string path, std::string bytes, int frame = kEnd);
// What the audio device was handed while frames from..to ran: the RMS of
// at least `share` of its 10 ms blocks is above `rms` (audible), or of every
// block at most `rms` (silent). RMS is in sample units (full scale 32768).
constexpr int kAudibleRms = 300;
constexpr int kSilentRms = 8;
TCheck Audible(int from, int to, int rms = kAudibleRms, double share = 1.0);
TCheck Silent(int from, int to, int rms = kSilentRms);
// At the end: the exit status the run gives, and standard error.
TCheck Status(int status);
TCheck StderrHas(std::string text);
TCheck StderrLacks(std::string text);
// Not a check: writes the frame as "<scenario>-<frame>.png" into the folder
// VNRUN_GAMES_SHOTS names (nothing without it).
TCheck Shot(int frame);
// The notification-area icon is up, and the window has its task-bar button
// (in-process).
TCheck TrayIcon(int frame, bool shown);
TCheck TaskbarButton(int frame, bool shown);

// ---- a scenario: one row of a table ----

// The copy of the game folder a scenario plays, before it starts.
struct TGameCopy {
  std::string Path;
  // Writes a file (parent folders made); path relative to the game folder.
  std::string Write(const std::string& path, const std::string& bytes) const;
  // Writes GameData/<name> (e.g. "data1.pack") holding the files; names are
  // Shift-JIS with backslashes.
  void Pack(const std::string& name, const std::vector<test::TPackFile>& files) const;
};

enum class TMode {
  InProcess,  // the engine in this process: every check
  Process,    // `vnrun --headless`: checks at kEnd only, no input
  Window,     // `vnrun` in a real window under a private Xvfb: as Process
};

// Designated initializers go in this order: {.Folder = "x", .Frames = 120,
// .SetUp = ..., .Inputs = {...}, .Checks = {...}}.
struct TScenario {
  std::string Folder = {};  // a folder of tests/games, or an absolute path to a built game folder
  std::string Name = {};    // the test's name when one folder plays in several rows (default: Folder)
  TMode Mode = TMode::InProcess;
  // "NAME=value" for the run, in-process too (set for its length). Every run
  // gets XDG_DATA_HOME in its own temporary folder unless this names one.
  std::vector<std::string> Env = {};
  std::string Screen = "640x480x24";  // TMode::Window: the Xvfb screen
  int Frames = 300;                   // --frames: the run ends there at the latest
  int FrameMs = 16;                   // --frame-ms: the virtual clock's step
  // In-process: frames never run ahead of the wall clock. Sound needs it
  // not: the device, the stream refills and the sound clock all follow the
  // virtual clock.
  bool PaceInRealTime = false;
  // Generated assets and hostile content, written into the copy.
  std::function<void(const TGameCopy&)> SetUp = nullptr;
  // Answers for the dialogs the game opens (in-process).
  std::vector<TScriptedAnswer> Dialogs = {};
  std::vector<TInput> Inputs = {};
  std::vector<TCheck> Checks = {};
};

// What a run gave: the raw material behind the checks.
struct TOutcome {
  int Status = -1;
  int FramesRun = 0;
  std::string Stdout, Stderr;
  std::shared_ptr<test::TTempFolder> Copy;  // the played folder; removed with the outcome
  TAudioDigest::TRecord Audio;
  // Audio frames mixed by the end of each frame; [0] at the start.
  std::vector<uint64_t> AudioFramesAfterFrame;
  // In-process: the display's set-ups so far and whether it shows full
  // screen, at the end of each frame; [0] at the start.
  std::vector<int> DisplaySetupsAfterFrame;
  std::vector<bool> FullScreenAfterFrame;
  std::vector<std::string> Failures;  // one line for each check that failed
};

// Copies the folder into a fresh temporary folder, runs the set-up, plays
// and checks.
TOutcome Play(const TScenario& scenario);

// The failed checks, a line each, then what the run wrote on standard error:
// what a test prints when a scenario it asserts on failed.
std::string FailureReport(const TOutcome& outcome);
// The bytes of a file in the played copy, by its path below the copy's
// folder ("game/GameData/System/config.txt"); empty when there is none.
std::string ReadPlayedFile(const TOutcome& outcome, const std::string& relative);

// The gtest of a scenario table: one file per topic instantiates it with
// its rows, e.g. INSTANTIATE_TEST_SUITE_P(Sound, Scenario, ::testing::ValuesIn(kSoundScenarios), ScenarioName).
class Scenario : public ::testing::TestWithParam<TScenario> {};
std::string ScenarioName(const ::testing::TestParamInfo<TScenario>& info);
// gtest prints a parameter with this when a test fails.
void PrintTo(const TScenario& scenario, std::ostream* out);

}  // namespace vnrun::games
