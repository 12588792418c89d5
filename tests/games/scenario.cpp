/*
 * Builds the rows of a scenario and plays them: inputs are window events for a frame, and each
 * check has a kind and a frame. Play copies the built game into a temporary folder, lets SetUp
 * change the copy, then runs the engine in this process through THeadlessGame or starts the
 * executable as a child. In process, OnFrame judges each frame's checks through a TProbe of live
 * readers and queues the next frame's inputs. As a child, inputs go out through VNRUN_TEST_*
 * variables and report files come back. JudgeTheEnd then judges audio, status, standard error and
 * the files.
 */
#include "scenario.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "foundation/error_log.h"
#include "foundation/game_file.h"
#include "foundation/loose_files.h"
#include "foundation/sjis_utf8.h"
#include "script/calculator.h"
#include "script/ruk_script.h"
#include "shell/headless_game.h"
#include "shell/test_hooks.h"
#include "support/child_process.h"
#include "support/env_scope.h"
#include "support/xvfb.h"

// The sanitizers' reports stay on the terminal while a run in this process
// writes its standard error into a file, and when they end the process what
// the run wrote is passed on to the real standard error.
extern "C" void __sanitizer_set_report_fd(void* fd) __attribute__((weak));
// Weak declarations resolve to null when no sanitizer runtime is linked into the test, so
// ForEachSanitizer tests both before calling them.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace vnrun::games {

namespace fs = std::filesystem;
using TKind = TCheck::TKind;

// ---- rows ----

namespace {

// Every field a caller does not pass stays zero, so Close or Quit events carry no position or
// button.
TWindowEvent Event(TWindowEventKind kind, int x = 0, int y = 0, int button = 0) {
  TWindowEvent e;
  e.Kind = kind;
  e.X = x;
  e.Y = y;
  e.Button = button;
  return e;
}

// A key event has no position or button: X, Y and Button stay zero.
TWindowEvent KeyEvent(TWindowEventKind kind, int vk) {
  TWindowEvent e = Event(kind);
  e.Key = vk;
  return e;
}

// Only the kind and frame are set here; each builder below fills the fields its kind uses, and the
// rest keep TCheck's defaults.
TCheck Make(TKind kind, int frame) {
  TCheck c;
  c.Kind = kind;
  c.Frame = frame;
  return c;
}

}  // namespace

TInput Move(int frame, int x, int y) { return {frame, {Event(TWindowEventKind::MouseMove, x, y)}}; }
TInput Press(int frame, int x, int y, int button) {
  // The pointer moves first, so the button goes down at (x, y) even if the last known position lay
  // elsewhere.
  return {frame, {Event(TWindowEventKind::MouseMove, x, y), Event(TWindowEventKind::MouseDown, x, y, button)}};
}
TInput Release(int frame, int x, int y, int button) {
  return {frame, {Event(TWindowEventKind::MouseMove, x, y), Event(TWindowEventKind::MouseUp, x, y, button)}};
}
// Move, down and up share one row, so all three are queued before the same frame runs: a click
// that starts and ends between two frames.
TInput Click(int frame, int x, int y, int button) {
  return {frame,
          {Event(TWindowEventKind::MouseMove, x, y), Event(TWindowEventKind::MouseDown, x, y, button),
           Event(TWindowEventKind::MouseUp, x, y, button)}};
}
TInput KeyDown(int frame, int vk) { return {frame, {KeyEvent(TWindowEventKind::KeyDown, vk)}}; }
TInput KeyUp(int frame, int vk) { return {frame, {KeyEvent(TWindowEventKind::KeyUp, vk)}}; }
// Down and up in one row: the key is pressed and let go between two frames.
TInput Key(int frame, int vk) {
  return {frame, {KeyEvent(TWindowEventKind::KeyDown, vk), KeyEvent(TWindowEventKind::KeyUp, vk)}};
}
// The wheel's steps travel in Y; PlayAsProcess writes such an event as "wheel,<Y>".
TInput Wheel(int frame, int steps) { return {frame, {Event(TWindowEventKind::MouseWheel, 0, steps)}}; }
// Close, Minimize, Restore and Quit events are refused by PlayAsProcess, so rows built from them
// need TMode::InProcess.
TInput Close(int frame) { return {frame, {Event(TWindowEventKind::Close)}}; }
TInput Minimize(int frame) { return {frame, {Event(TWindowEventKind::Minimized)}}; }
TInput Restore(int frame) { return {frame, {Event(TWindowEventKind::Restored)}}; }
TInput Quit(int frame) { return {frame, {Event(TWindowEventKind::Quit)}}; }

// The expression is evaluated in the chosen thread's calculator. The check holds only for an
// Integer result equal to value, so a string result fails even if its text matches.
TCheck Int(int frame, std::string expression, int32_t value, TThread thread) {
  TCheck c = Make(TKind::Int, frame);
  c.Name = std::move(expression);
  c.Value = value;
  c.Thread = thread;
  return c;
}
// Judge converts the expected UTF-8 text to Shift JIS and compares it with the result's text.
TCheck Str(int frame, std::string expression, std::string utf8, TThread thread) {
  TCheck c = Make(TKind::Str, frame);
  c.Name = std::move(expression);
  c.Text = std::move(utf8);
  c.Thread = thread;
  return c;
}
// The check holds when each of the red, green and blue channels lies within tolerance of rgb; rgb
// is 0xRRGGBB, so a tolerance of 0 asks for the exact colour.
TCheck Pixel(int frame, int x, int y, uint32_t rgb, int tolerance) {
  TCheck c = Make(TKind::Pixel, frame);
  c.X = x;
  c.Y = y;
  c.Value = rgb;
  c.Tolerance = tolerance;
  return c;
}
// The request is kept as its int value and compared with the game thread's pending action, which
// reads -1 when the engine has no game thread.
TCheck Pending(int frame, TRukSystemRequest action) {
  TCheck c = Make(TKind::Pending, frame);
  c.Value = static_cast<int>(action);
  return c;
}
// Compared with the system's state as an int; -1 is read when no system exists.
TCheck State(int frame, TRukSystemState state) {
  TCheck c = Make(TKind::State, frame);
  c.Value = static_cast<int>(state);
  return c;
}
TCheck ErrorLogEmpty(int frame) { return Make(TKind::ErrorLogEmpty, frame); }
TCheck ErrorLogHas(std::string utf8, int frame) {
  TCheck c = Make(TKind::ErrorLogHas, frame);
  c.Text = std::move(utf8);
  return c;
}
// Paths are relative to the played game folder; a symbolic link counts as existing even when its
// target is missing.
TCheck FileExists(std::string path, int frame) {
  TCheck c = Make(TKind::FileExists, frame);
  c.Name = std::move(path);
  return c;
}
TCheck FileAbsent(std::string path, int frame) {
  TCheck c = Make(TKind::FileAbsent, frame);
  c.Name = std::move(path);
  return c;
}
// Holds only when the file's bytes equal bytes exactly.
TCheck FileHolds(std::string path, std::string bytes, int frame) {
  TCheck c = Make(TKind::FileHolds, frame);
  c.Name = std::move(path);
  c.Text = std::move(bytes);
  return c;
}
// Covers device audio mixed from the start of frame from to the end of frame to (kEnd means the
// last frame). It holds when at least share of the whole 10 ms blocks in that span have an RMS
// above rms.
TCheck Audible(int from, int to, int rms, double share) {
  TCheck c = Make(TKind::Audible, from);
  c.To = to;
  c.Value = rms;
  c.Share = share;
  return c;
}
// Holds only when no whole 10 ms block in the span has an RMS above rms.
TCheck Silent(int from, int to, int rms) {
  TCheck c = Make(TKind::Silent, from);
  c.To = to;
  c.Value = rms;
  return c;
}
// Always judged at the end, against the run's exit status.
TCheck Status(int status) {
  TCheck c = Make(TKind::Status, kEnd);
  c.Value = status;
  return c;
}
// Judged at the end, as a substring search of everything the run wrote to standard error.
TCheck StderrHas(std::string text) {
  TCheck c = Make(TKind::StderrHas, kEnd);
  c.Text = std::move(text);
  return c;
}
TCheck StderrLacks(std::string text) {
  TCheck c = Make(TKind::StderrLacks, kEnd);
  c.Text = std::move(text);
  return c;
}
// A shot passes whether or not it is written: the picture is saved only when VNRUN_GAMES_SHOTS
// names a folder.
TCheck Shot(int frame) { return Make(TKind::Shot, frame); }
TCheck TrayIcon(int frame, bool shown) {
  TCheck c = Make(TKind::TrayIcon, frame);
  c.Value = shown;
  return c;
}
TCheck TaskbarButton(int frame, bool shown) {
  TCheck c = Make(TKind::TaskbarButton, frame);
  c.Value = shown;
  return c;
}
// A row with no window events whose flag clicks the tray icon; PlayAsProcess refuses it.
TInput TrayClick(int frame) { return {frame, {}, true}; }

// The parent folders are made first; any existing file is replaced. The full path goes back to the
// caller.
std::string TGameCopy::Write(const std::string& path, const std::string& bytes) const {
  const fs::path full = fs::path(Path) / path;
  fs::create_directories(full.parent_path());
  std::ofstream(full, std::ios::binary) << bytes;
  return full.string();
}

// The pack is built inside the copy's GameData folder.
void TGameCopy::Pack(const std::string& name, const std::vector<test::TPackFile>& files) const {
  test::BuildPack(Path + "/GameData", name, files);
}

// The test's name falls back to Folder when Name is empty, and every byte that is not a letter or
// digit becomes '_': "movie-play.2" gives "movie_play_2", and each byte of a UTF-8 letter becomes
// its own '_'.
std::string ScenarioName(const ::testing::TestParamInfo<TScenario>& info) {
  std::string name = info.param.Name.empty() ? info.param.Folder : info.param.Name;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// Lets googletest print a scenario parameter by its name instead of by its bytes.
void PrintTo(const TScenario& scenario, std::ostream* out) {
  *out << "scenario " << (scenario.Name.empty() ? scenario.Folder : scenario.Name);
}

// ---- playing ----

namespace {

// Both paths are fixed when the test is compiled.
const std::string kGames = VNRUN_GAMES_BUILD_DIR;
const std::string kExecutable = VNRUN_EXECUTABLE;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// kEnd prints as "end"; any other frame prints as "frame N".
std::string FrameText(int frame) { return frame == kEnd ? "end" : "frame " + std::to_string(frame); }

// Only the low 24 bits are printed, so 0x1FF00FF prints as "0xFF00FF".
std::string Hex(int64_t rgb) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%06llX", static_cast<long long>(rgb & 0xFFFFFF));
  return text;
}

// Each 0xRRGGBB pixel becomes the three bytes R, G, B. A row stride of 0 tells libpng's simplified
// API that rows lie tightly packed. The result is true only when the file was written.
bool WritePng(const std::string& path, const TShownFrame& frame) {
  std::vector<uint8_t> rgb;
  rgb.reserve(frame.Pixels.size() * 3);
  for (uint32_t p : frame.Pixels)
    for (int shift : {16, 8, 0}) rgb.push_back(static_cast<uint8_t>(p >> shift));
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(frame.Width);
  image.height = static_cast<png_uint_32>(frame.Height);
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

// What a check reads, whichever way the game was played. A reader left
// empty answers "not available in this mode".
struct TProbe {
  std::string Folder;
  // Takes the thread and the expression, and gives nullopt when the expression cannot be read.
  std::function<std::optional<TReturnValue>(TThread, const std::string&)> Variable;
  // Fills the frame passed in, and returns false when no frame is shown.
  std::function<bool(TShownFrame&)> Frame;
  // Each returns the enum as an int, or -1 when the engine has no system to read.
  std::function<int()> Pending, State;
  std::function<bool()> TrayIcon, TaskbarButton;
};

// Why a check failed at this moment; empty when it held. Audio, status and
// standard error are judged at the end, elsewhere.
std::string Judge(const TCheck& c, const TProbe& probe, const std::string& scenario) {
  const std::string at = FrameText(c.Frame) + ": ";
  // Reached when the probe of a child-process run has no reader for this kind of check.
  const auto unavailable = [&](const char* what) { return at + what + " can be read only in TMode::InProcess"; };
  switch (c.Kind) {
    case TKind::Int:
    case TKind::Str: {
      if (!probe.Variable) return unavailable("variables of this thread");
      const std::optional<TReturnValue> v = probe.Variable(c.Thread, c.Name);
      if (!v) return at + c.Name + " cannot be read";
      // A result that is not an Integer fails even if its text is the expected number; the message
      // shows the text actually read.
      if (c.Kind == TKind::Int && (v->Kind != TValueKind::Integer || v->Int != c.Value))
        return at + c.Name + " is " + SJISToUTF8(v->Text()) + ", expected " + std::to_string(c.Value);
      // The comparison is made in Shift JIS, the engine's own encoding; only the message is
      // converted back to UTF-8.
      if (c.Kind == TKind::Str && v->Text() != UTF8ToSJIS(c.Text))
        return at + c.Name + " is \"" + SJISToUTF8(v->Text()) + "\", expected \"" + c.Text + "\"";
      return {};
    }
    case TKind::Pixel:
    case TKind::Shot: {
      if (!probe.Frame) return unavailable("this frame");
      TShownFrame frame;
      if (!probe.Frame(frame)) return at + "no frame is shown";
      // Shots go to VNRUN_GAMES_SHOTS when it is set: asked for, or of a
      // frame whose pixel check fails.
      const char* folder = std::getenv("VNRUN_GAMES_SHOTS");
      // The file is named after the scenario and frame: with VNRUN_GAMES_SHOTS=/tmp/s, movie_reset
      // at frame 31 gives "/tmp/s/movie_reset-31.png".
      const std::string shot = folder && *folder
                                   ? std::string(folder) + "/" + scenario + "-" +
                                         (c.Frame == kEnd ? std::string("end") : std::to_string(c.Frame)) + ".png"
                                   : std::string();
      // A Shot check only writes the picture; with no shot folder it passes without doing
      // anything.
      if (c.Kind == TKind::Shot) {
        if (!shot.empty() && !WritePng(shot, frame)) return at + "the shot could not be written to " + shot;
        return {};
      }
      // A point outside the frame fails with the frame's size rather than reading past the pixels.
      if (c.X < 0 || c.Y < 0 || c.X >= frame.Width || c.Y >= frame.Height)
        return at + "(" + std::to_string(c.X) + "," + std::to_string(c.Y) + ") lies outside the " +
               std::to_string(frame.Width) + "x" + std::to_string(frame.Height) + " frame";
      // Pixels are stored row by row: (20, 60) in a 640-pixel-wide frame is index 60 * 640 + 20 =
      // 38420.
      const uint32_t got =
          frame.Pixels[static_cast<size_t>(c.Y) * static_cast<size_t>(frame.Width) + static_cast<size_t>(c.X)];
      // The first channel out of tolerance fails the check, and only then is the frame written as
      // a shot, when a shot folder is set.
      for (int shift : {16, 8, 0})
        if (std::abs(static_cast<int>((got >> shift) & 255) - static_cast<int>((c.Value >> shift) & 255)) > c.Tolerance)
          return at + "pixel (" + std::to_string(c.X) + "," + std::to_string(c.Y) + ") is " + Hex(got) + ", expected " +
                 Hex(c.Value) + (!shot.empty() && WritePng(shot, frame) ? " (frame in " + shot + ")" : "");
      return {};
    }
    case TKind::Pending:
    case TKind::State: {
      // A reference to the probe's reader, so an empty reader can be detected before it is called.
      const auto& read = c.Kind == TKind::Pending ? probe.Pending : probe.State;
      if (!read) return unavailable("the engine's state");
      const int v = read();
      if (v != c.Value)
        return at + (c.Kind == TKind::Pending ? "the pending action is " : "the system state is ") + std::to_string(v) +
               ", expected " + std::to_string(c.Value);
      return {};
    }
    case TKind::TrayIcon:
    case TKind::TaskbarButton: {
      const bool icon = c.Kind == TKind::TrayIcon;
      const auto& read = icon ? probe.TrayIcon : probe.TaskbarButton;
      if (!read) return unavailable(icon ? "the tray icon" : "the task-bar button");
      // A nonzero Value means the check expects the icon or button to be shown.
      if (read() != (c.Value != 0))
        return at + (icon ? "the tray icon is " : "the task-bar button is ") + (read() ? "shown" : "not shown");
      return {};
    }
    case TKind::ErrorLogEmpty:
    case TKind::ErrorLogHas: {
      // ERRORLOG.txt is read from the game folder and converted from Shift JIS; a log that does
      // not exist reads as empty, so ErrorLogEmpty holds.
      const std::string log = SJISToUTF8(ReadText(probe.Folder + "/ERRORLOG.txt"));
      if (c.Kind == TKind::ErrorLogEmpty && !log.empty()) return at + "the error log holds: " + log;
      if (c.Kind == TKind::ErrorLogHas && log.find(c.Text) == std::string::npos)
        return at + "the error log lacks \"" + c.Text + "\"; it holds: " + log;
      return {};
    }
    case TKind::FileExists:
    case TKind::FileAbsent:
    case TKind::FileHolds: {
      std::error_code ec;
      const std::string path = probe.Folder + "/" + c.Name;
      // symlink_status with an error code does not throw, and it counts a dangling symbolic link
      // as existing.
      const bool exists = fs::exists(fs::symlink_status(path, ec));
      if (c.Kind == TKind::FileExists && !exists) return at + c.Name + " does not exist";
      if (c.Kind == TKind::FileAbsent && exists) return at + c.Name + " exists";
      if (c.Kind == TKind::FileHolds && ReadText(path) != c.Text)
        return at + c.Name + (exists ? " holds other bytes" : " does not exist");
      return {};
    }
    // Audio, status and standard error checks are judged in JudgeTheEnd, so here they pass.
    default:
      return {};
  }
}

// These kinds need the whole run: the mixed audio, the exit status or everything written to
// standard error.
bool JudgedAtTheEndOnly(TKind kind) {
  return kind == TKind::Audible || kind == TKind::Silent || kind == TKind::Status || kind == TKind::StderrHas ||
         kind == TKind::StderrLacks;
}

std::string JudgeAudio(const TCheck& c, const TOutcome& o) {
  // With no per-frame audio positions, PlayAsProcess reports the problem once for the whole run,
  // so each audio check stays quiet.
  if (o.AudioFramesAfterFrame.empty()) return {};  // said once for the run
  // Entry 0 holds the device frames mixed before frame 1 and entry f those after frame f, so the
  // last index is the last frame run.
  const int last = static_cast<int>(o.AudioFramesAfterFrame.size()) - 1;
  const int to = c.To == kEnd ? last : c.To;
  const std::string span = "audio of frames " + std::to_string(c.Frame) + ".." + std::to_string(to) + ": ";
  if (c.Frame < 1 || to < c.Frame) return span + "not a span of frames (from 1, from <= to)";
  if (to > last) return span + "the run ended after frame " + std::to_string(last);
  // The whole 10 ms blocks mixed while those frames ran.
  const uint64_t start = o.AudioFramesAfterFrame[static_cast<size_t>(c.Frame - 1)];
  const uint64_t end = o.AudioFramesAfterFrame[static_cast<size_t>(to)];
  // The first block is rounded up and the stop rounded down, so only blocks lying wholly inside
  // the span count. With 441-frame blocks, start 1000 and end 3000 give blocks 3 to 5. The stop is
  // also capped at the blocks the digest kept.
  const size_t first = static_cast<size_t>((start + TAudioDigest::kBlockFrames - 1) / TAudioDigest::kBlockFrames);
  const size_t stop = std::min(static_cast<size_t>(end / TAudioDigest::kBlockFrames), o.Audio.Blocks.size());
  if (stop <= first) return span + "no whole 10 ms block was mixed";
  // loud counts the blocks above the RMS threshold; low and high only feed the message.
  size_t loud = 0;
  float low = 1e9f, high = 0;
  for (size_t i = first; i < stop; ++i) {
    loud += o.Audio.Blocks[i] > static_cast<float>(c.Value) ? 1 : 0;
    low = std::min(low, o.Audio.Blocks[i]);
    high = std::max(high, o.Audio.Blocks[i]);
  }
  const size_t count = stop - first;
  const std::string summary = std::to_string(loud) + " of " + std::to_string(count) + " blocks above RMS " +
                              std::to_string(c.Value) + " (RMS from " + std::to_string(std::lround(low)) + " to " +
                              std::to_string(std::lround(high)) + ")";
  // The small epsilon lets an exact share pass despite rounding: share 0.5 over 10 blocks needs 5
  // loud ones, and share 0.9 over 50 blocks needs 45.
  if (c.Kind == TKind::Audible && static_cast<double>(loud) < c.Share * static_cast<double>(count) - 1e-9)
    return span + "not audible: " + summary;
  if (c.Kind == TKind::Silent && loud > 0) return span + "not silent: " + summary;
  return {};
}

// The checks judged after the run, whatever the mode.
void JudgeTheEnd(const TScenario& s, const TProbe& probe, TOutcome& o) {
  // The same name the per-frame checks use, so shot files of both stages match.
  const std::string name = s.Name.empty() ? s.Folder : s.Name;
  for (const TCheck& c : s.Checks) {
    std::string failure;
    if (c.Kind == TKind::Audible || c.Kind == TKind::Silent) {
      failure = JudgeAudio(c, o);
    } else if (c.Kind == TKind::Status) {
      if (o.Status != c.Value)
        failure = "end: the status is " + std::to_string(o.Status) + ", expected " + std::to_string(c.Value);
    } else if (c.Kind == TKind::StderrHas || c.Kind == TKind::StderrLacks) {
      const bool has = o.Stderr.find(c.Text) != std::string::npos;
      if (has != (c.Kind == TKind::StderrHas))
        failure = "end: standard error " + std::string(has ? "holds" : "lacks") + " \"" + c.Text + "\"";
    } else if (c.Frame == kEnd &&
               (c.Kind == TKind::ErrorLogEmpty || c.Kind == TKind::ErrorLogHas || c.Kind == TKind::FileExists ||
                c.Kind == TKind::FileAbsent || c.Kind == TKind::FileHolds)) {
      failure = Judge(c, probe, name);
    }
    if (!failure.empty()) o.Failures.push_back(failure);
  }
  // Standard error is added once, after every failure, so a failed scenario's report shows what
  // the run wrote.
  if (!o.Failures.empty()) o.Failures.push_back("standard error of the run:\n" + o.Stderr);
}

// Engine checks at the end read the engine before its shut-down; files and
// the error log are read after it.
bool ReadsTheEngine(TKind kind) {
  // These kinds read the running engine, so at kEnd they are judged before it shuts down.
  return kind == TKind::Int || kind == TKind::Str || kind == TKind::Pixel || kind == TKind::Pending ||
         kind == TKind::State || kind == TKind::Shot || kind == TKind::TrayIcon || kind == TKind::TaskbarButton;
}

// Each sanitizer runtime keeps its own report file and death callback (GCC
// loads AddressSanitizer and UndefinedBehaviorSanitizer as two libraries):
// the settings go to every one that is loaded.
void ForEachSanitizer(const std::function<void(void (*)(void*), void (*)(void (*)()))>& set) {
  // Runtimes linked into the test itself answer through the weak symbols.
  if (__sanitizer_set_report_fd && __sanitizer_set_death_callback)
    set(__sanitizer_set_report_fd, __sanitizer_set_death_callback);
  // RTLD_NOLOAD only finds libraries already loaded and never loads one; dlclose then drops the
  // reference just taken.
  for (const char* library : {"libasan.so.8", "libubsan.so.1"}) {
    void* handle = ::dlopen(library, RTLD_NOLOAD | RTLD_LAZY);
    if (!handle) continue;
    auto reportFd = reinterpret_cast<void (*)(void*)>(::dlsym(handle, "__sanitizer_set_report_fd"));
    auto deathCallback = reinterpret_cast<void (*)(void (*)())>(::dlsym(handle, "__sanitizer_set_death_callback"));
    if (reportFd && deathCallback) set(reportFd, deathCallback);
    ::dlclose(handle);
  }
}

// Where standard error went before the capture, and the capture's file,
// for a sanitizer that ends the process.
int gSavedStderr = -1;
// A fixed buffer, so the death callback reads no allocated memory while the process is ending;
// paths longer than 4095 bytes are cut short.
char gCapturePath[4096];

// Installed as the sanitizers' death callback: the capture file is copied to the saved standard
// error with plain system calls. Nothing happens when the file will not open or no standard error
// is saved.
void PassOnTheCapture() {
  const int in = ::open(gCapturePath, O_RDONLY);
  if (in < 0 || gSavedStderr < 0) return;
  char buffer[4096];
  for (ssize_t n; (n = ::read(in, buffer, sizeof buffer)) > 0;)
    if (::write(gSavedStderr, buffer, static_cast<size_t>(n)) < 0) break;
  ::close(in);
}

// Standard error of this process into a file while it lives.
class TCapturedStderr {
 public:
  // The stdio buffer is flushed first, so text written before the capture still reaches the real
  // standard error; the globals let the death callback find both ends.
  explicit TCapturedStderr(const std::string& path) {
    std::fflush(stderr);
    saved_ = ::dup(2);
    gSavedStderr = saved_;
    std::snprintf(gCapturePath, sizeof gCapturePath, "%s", path.c_str());
    // A runtime takes only standard output or error as its report file: its
    // reports go to standard output meanwhile.
    ForEachSanitizer([](void (*reportFd)(void*), void (*deathCallback)(void (*)())) {
      // Descriptor 1 is standard output; the reports cannot go to descriptor 2 while it points
      // into the capture file.
      reportFd(reinterpret_cast<void*>(intptr_t{1}));
      deathCallback(PassOnTheCapture);
    });
    // The file is emptied and put in place as descriptor 2; its own descriptor is closed because
    // descriptor 2 now holds it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 2);
    ::close(fd);
  }
  // Steps are undone in reverse: flush the captured text, restore descriptor 2, return the reports
  // to standard error and drop the callback, then clear gSavedStderr so a later death copies
  // nothing.
  ~TCapturedStderr() {
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ForEachSanitizer([](void (*reportFd)(void*), void (*deathCallback)(void (*)())) {
      reportFd(reinterpret_cast<void*>(intptr_t{2}));
      deathCallback(nullptr);
    });
    gSavedStderr = -1;
    ::close(saved_);
  }
  // A copy would restore and close the same saved descriptor twice.
  TCapturedStderr(const TCapturedStderr&) = delete;
  TCapturedStderr& operator=(const TCapturedStderr&) = delete;

 private:
  int saved_ = -1;
};

// The expression is evaluated with error display turned off and then restored, so a name that
// cannot be read leaves no message. The evaluation runs at the thread's level, never below 0, and
// an error value gives nullopt.
std::optional<TReturnValue> ReadVariable(TRukScript& thread, const std::string& expression) {
  TRukCalculation& calc = thread.Calculator();
  const bool show = calc.ShowErrors();
  calc.SetShowErrors(false);
  TReturnValue v;
  calc.Calculate(UTF8ToSJIS(expression), std::max(thread.Level(), 0), v);
  calc.SetShowErrors(show);
  if (v.IsError()) return std::nullopt;
  return v;
}

// A user data folder of the run's own beside the copy, which a scenario's
// Env may replace (a sequel sharing its predecessor's).
std::string UserDataHome(const TOutcome& o) { return o.Copy->Path() + "/user-data"; }

// Plays the engine inside the test process. Inputs are queued frame by frame, and the checks of
// each frame are judged from OnFrame.
void PlayInProcess(const TScenario& s, const std::string& game, TOutcome& o) {
  const std::string name = s.Name.empty() ? s.Folder : s.Name;
  std::vector<TInput> inputs = s.Inputs;
  // The stable sort orders the rows by frame and keeps rows of the same frame in the order they
  // were written.
  std::stable_sort(inputs.begin(), inputs.end(), [](const TInput& a, const TInput& b) { return a.Frame < b.Frame; });
  // A row before frame 1 is noted as a failure, yet pushUpTo(1) still queues it with frame 1's
  // rows.
  for (const TInput& in : inputs)
    if (in.Frame < 1)
      o.Failures.push_back("an input row for frame " + std::to_string(in.Frame) + " (frames count from 1)");

  // The working directory and the engine's global file and error-log state point at this copy for
  // the run; all three are reset again before returning.
  const fs::path cwd = fs::current_path();
  fs::current_path(game);
  ResetErrorLogState();
  ResetGameFileState();
  SetGameFolder(game);
  {
    // The capture lives only inside this block, so descriptor 2 is back in place before err.txt is
    // read below.
    TCapturedStderr capture(o.Copy->Path() + "/err.txt");
    THeadlessGame headless(HeadlessWindowOptions(s.FrameMs, s.Frames));
    TAudioDigest& digest = headless.Audio().KeepDigest();
    // Scripted dialog answers are queued in order, for the dialogs the game opens.
    for (const TScriptedAnswer& answer : s.Dialogs) headless.Dialogs().Push(answer);
    size_t nextInput = 0;
    // Queues every row up to the given frame; nextInput only moves forward, so each row is pushed
    // once.
    const auto pushUpTo = [&](int frame) {
      for (; nextInput < inputs.size() && inputs[nextInput].Frame <= frame; ++nextInput) {
        for (const TWindowEvent& e : inputs[nextInput].Events) headless.Display().PushEvent(e);
        if (inputs[nextInput].TrayClick) headless.Tray().Click();
      }
    };
    TProbe probe;
    probe.Folder = game;
    probe.Variable = [&](TThread thread, const std::string& expression) -> std::optional<TReturnValue> {
      TRukSystem* system = headless.Window().System();
      TRukScript* script = !system ? nullptr : thread == TThread::Game ? system->GameThread() : system->SystemThread();
      if (!script) return std::nullopt;
      return ReadVariable(*script, expression);
    };
    probe.Frame = [&](TShownFrame& frame) { return headless.GrabFrame(frame); };
    probe.Pending = [&] {
      TRukSystem* system = headless.Window().System();
      return system && system->GameThread() ? static_cast<int>(system->GameThread()->RunState.PendingAction) : -1;
    };
    probe.TrayIcon = [&] { return headless.Tray().Wanted(); };
    probe.TaskbarButton = [&] { return headless.Display().TaskbarButtonShown(); };
    probe.State = [&] {
      TRukSystem* system = headless.Window().System();
      return system ? static_cast<int>(system->State()) : -1;
    };
    const auto noteDisplay = [&] {
      o.DisplaySetupsAfterFrame.push_back(headless.Display().SetupCount());
      o.FullScreenAfterFrame.push_back(headless.Display().IsSetUp() && headless.Display().CurrentSetup().FullScreen);
    };
    // The entries before frame 1 here match JudgeAudio's indexing: entry f is the state after
    // frame f.
    o.AudioFramesAfterFrame.push_back(digest.Frames());
    noteDisplay();
    auto frameEnd = std::chrono::steady_clock::now();
    // Each call first records the frame's audio and display counts, then judges the checks set for
    // this frame number, and lastly queues the rows of the next frame.
    headless.OnFrame = [&](int frame) {
      if (frame > 0 && s.PaceInRealTime) {
        // Each frame lasts at least its step, with no catching up after a
        // slow one: the device never runs ahead of the wall clock.
        std::this_thread::sleep_until(frameEnd + std::chrono::milliseconds(s.FrameMs));
        // The next deadline counts from when this frame really ended, so a slow frame is not
        // followed by shorter ones.
        frameEnd = std::chrono::steady_clock::now();
      }
      if (frame > 0) {
        o.FramesRun = frame;
        o.AudioFramesAfterFrame.push_back(digest.Frames());
        noteDisplay();
      }
      for (const TCheck& c : s.Checks) {
        if (c.Frame != frame || JudgedAtTheEndOnly(c.Kind)) continue;
        // At kEnd only the engine readers are judged here; files and the error log wait for
        // JudgeTheEnd after shut-down.
        if (frame == kEnd && !ReadsTheEngine(c.Kind)) continue;
        if (std::string failure = Judge(c, probe, name); !failure.empty()) o.Failures.push_back(failure);
      }
      // The rows of frame f + 1 are queued after frame f, so they are waiting when that frame
      // starts.
      if (frame > 0) pushUpTo(frame + 1);
    };
    // Rows for frame 1 and earlier go in before the run starts.
    pushUpTo(1);
    o.Status = headless.Run();
    // The digest belongs to the headless game, so its results are copied while it still exists.
    o.Audio.Frames = digest.Frames();
    o.Audio.Hash = digest.Hash();
    o.Audio.Blocks = digest.Blocks();
  }
  o.Stderr = ReadText(o.Copy->Path() + "/err.txt");
  // A check for a frame the run never reached fails instead of passing unseen.
  for (const TCheck& c : s.Checks)
    if (c.Frame > o.FramesRun && !JudgedAtTheEndOnly(c.Kind))
      o.Failures.push_back(FrameText(c.Frame) + ": the run ended after frame " + std::to_string(o.FramesRun));
  // A probe with only the folder set: JudgeTheEnd asks it only about files and the error log.
  TProbe files;
  files.Folder = game;
  JudgeTheEnd(s, files, o);
  ResetGameFileState();
  ResetErrorLogState();
  fs::current_path(cwd);
}

// Plays the built executable as a child process, which reports back only through files and its
// standard error.
void PlayAsProcess(const TScenario& s, const std::string& game, TOutcome& o) {
  const std::string name = s.Name.empty() ? s.Folder : s.Name;
  const std::string work = o.Copy->Path();
  // Input rows reach the program through its test hook, pushed into the
  // window's queue after the frame before theirs.
  std::string input;
  for (const TInput& row : s.Inputs) {
    // Rows before frame 2 and tray clicks are noted as failures, because the hook queues a row
    // only after the frame before it.
    if (row.Frame < 2) o.Failures.push_back(FrameText(row.Frame) + ": input rows before frame 2 need TMode::InProcess");
    if (row.TrayClick) o.Failures.push_back(FrameText(row.Frame) + ": a click on the tray icon needs TMode::InProcess");
    for (const TWindowEvent& e : row.Events) {
      std::string event;
      const std::string at = std::to_string(e.X) + "," + std::to_string(e.Y);
      switch (e.Kind) {
        case TWindowEventKind::MouseMove:
          event = "move," + at;
          break;
        case TWindowEventKind::MouseDown:
        case TWindowEventKind::MouseUp:
          event = (e.Kind == TWindowEventKind::MouseDown ? "down," : "up,") + at + "," + std::to_string(e.Button);
          break;
        case TWindowEventKind::KeyDown:
        case TWindowEventKind::KeyUp:
          event = (e.Kind == TWindowEventKind::KeyDown ? "keydown," : "keyup,") + std::to_string(e.Key);
          break;
        case TWindowEventKind::MouseWheel:
          event = "wheel," + std::to_string(e.Y);
          break;
        default:
          o.Failures.push_back(FrameText(row.Frame) +
                               ": window events other than the mouse and keys need TMode::InProcess");
          continue;
      }
      // Rows are joined as "frame:event" with ';' between them: Move(20, 5, 6) then Wheel(30, -2)
      // give "20:move,5,6;30:wheel,-2".
      input += (input.empty() ? "" : ";") + std::to_string(row.Frame) + ":" + event;
    }
  }
  std::vector<std::string> variables;
  bool endShot = false;
  for (const TCheck& c : s.Checks) {
    // Before the end only shots and end-only kinds can be asked of a child; any other earlier
    // check fails at once.
    if (c.Frame != kEnd && !JudgedAtTheEndOnly(c.Kind) && c.Kind != TKind::Shot)
      o.Failures.push_back(FrameText(c.Frame) + ": checks before the end need TMode::InProcess");
    if ((c.Kind == TKind::Int || c.Kind == TKind::Str) && c.Thread == TThread::System)
      o.Failures.push_back(c.Name + ": the system thread's variables need TMode::InProcess");
    // The game thread's variables named in checks are handed to the program, which writes their
    // last values into the report.
    if ((c.Kind == TKind::Int || c.Kind == TKind::Str) && c.Thread == TThread::Game) variables.push_back(c.Name);
    // A pixel or shot check at the end asks the program to save its last picture.
    endShot = endShot || (c.Frame == kEnd && (c.Kind == TKind::Pixel || c.Kind == TKind::Shot));
  }
  std::string names;
  for (const std::string& v : variables) names += (names.empty() ? "" : ",") + v;
  // The user data folder, digest and report lie in the run's own temporary folder.
  std::vector<std::string> env = {"XDG_DATA_HOME=" + UserDataHome(o), "VNRUN_TEST_AUDIO_DIGEST=" + work + "/digest.txt",
                                  "VNRUN_TEST_REPORT=" + work + "/report.txt", "VNRUN_TEST_VARIABLES=" + names};
  if (!input.empty()) env.push_back("VNRUN_TEST_INPUT=" + input);
  if (endShot) {
    fs::create_directories(work + "/shots");
    env.push_back("VNRUN_TEST_SHOTS=" + work + "/shots");
  }
  std::vector<std::string> args = {"--frames", std::to_string(s.Frames)};
  // --frame-ms is passed only when a step is set; 0 leaves the program's own.
  if (s.FrameMs > 0) args.insert(args.end(), {"--frame-ms", std::to_string(s.FrameMs)});
  std::unique_ptr<test::TXvfb> xvfb;
  // Window mode needs an Xvfb display; without one the run stops before the program starts.
  if (s.Mode == TMode::Window) {
    xvfb = std::make_unique<test::TXvfb>(s.Screen);
    if (xvfb->Display.empty()) {
      o.Failures.push_back("no Xvfb for a window");
      return;
    }
    env.insert(env.end(), {"DISPLAY=" + xvfb->Display, "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0"});
  } else {
    args.insert(args.begin(), "--headless");
  }
  args.push_back(game);
  // The scenario's entries come last, so they take precedence in the pass below.
  env.insert(env.end(), s.Env.begin(), s.Env.end());  // later entries win
  std::vector<std::string> unique;
  // The walk runs backwards, keeping the first entry seen for each "KEY=" prefix, so a scenario's
  // XDG_DATA_HOME replaces the default. An entry without '=' has an empty key that every kept
  // entry starts with, so it survives only as the last entry.
  for (auto it = env.rbegin(); it != env.rend(); ++it) {
    const std::string key = it->substr(0, it->find('=') + 1);
    if (std::none_of(unique.begin(), unique.end(), [&](const std::string& u) { return u.rfind(key, 0) == 0; }))
      unique.push_back(*it);
  }
  {
    // The child runs in the work folder, and the block ends it before its report files are read.
    test::TChildProcess run(kExecutable, args, unique, work);
    o.Status = run.Wait(600);
    o.Stdout = run.Output();
    o.Stderr = run.Error();
  }
  // The end as the report has it: the variables the game thread last held.
  std::map<std::string, std::string> values;
  // Each report line is split at its first '=', so a value may itself hold '='.
  std::istringstream report(ReadText(work + "/report.txt"));
  for (std::string line; std::getline(report, line);)
    if (const size_t eq = line.find('='); eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  // FramesRun is taken from the last "vnrun: N frame(s), " line on standard error, 7 being the
  // length of "vnrun: ". Without such a line, FramesRun keeps its default.
  const size_t frames = o.Stderr.rfind(" frame(s), ");
  if (frames != std::string::npos) {
    const size_t start = o.Stderr.rfind("vnrun: ", frames);
    if (start != std::string::npos) o.FramesRun = std::atoi(o.Stderr.c_str() + start + 7);
  }
  // Frame f's position is f * FrameMs * 44100 / 1000, so frame 3 at 16 ms gives 2116. A window's
  // real-time clock gives no such positions.
  if (TAudioDigest::ReadFile(work + "/digest.txt", o.Audio) && s.Mode == TMode::Process && s.FrameMs > 0) {
    // The virtual clock steps the device by the frames' time: 44.1 frames a
    // millisecond, counted from the start.
    for (int f = 0; f <= o.FramesRun; ++f)
      o.AudioFramesAfterFrame.push_back(static_cast<uint64_t>(f) * static_cast<uint64_t>(s.FrameMs) * 44100 / 1000);
  }
  TProbe probe;
  probe.Folder = game;
  // A value becomes an integer only when its text is exactly the decimal form of its Int, so "007"
  // stays a string.
  probe.Variable = [&](TThread thread, const std::string& expression) -> std::optional<TReturnValue> {
    const auto it = values.find(expression);
    if (it == values.end()) return std::nullopt;
    TReturnValue v = TReturnValue::String(UTF8ToSJIS(it->second));
    if (std::to_string(v.Int) == it->second) v = TReturnValue::Integer(v.Int);
    return v;
  };
  if (endShot) {
    // The picture is read as a binary P6 PPM with a maximum value of 255. get() skips the single
    // whitespace after the header, and a short read fails the frame.
    probe.Frame = [&](TShownFrame& frame) {
      std::ifstream in(work + "/shots/end.ppm", std::ios::binary);
      std::string magic;
      int depth = 0;
      if (!(in >> magic >> frame.Width >> frame.Height >> depth) || magic != "P6" || depth != 255) return false;
      in.get();
      frame.Pixels.assign(static_cast<size_t>(frame.Width) * static_cast<size_t>(frame.Height), 0);
      for (uint32_t& p : frame.Pixels) {
        unsigned char rgb[3];
        if (!in.read(reinterpret_cast<char*>(rgb), 3)) return false;
        // Packed into 0xRRGGBB, the layout Pixel checks compare with.
        p = (uint32_t{rgb[0]} << 16) | (uint32_t{rgb[1]} << 8) | rgb[2];
      }
      return true;
    };
  }
  // Only kEnd checks that read the game thread's engine state can be answered from the report and
  // the end picture.
  for (const TCheck& c : s.Checks)
    if (c.Frame == kEnd && ReadsTheEngine(c.Kind) && c.Thread == TThread::Game)
      if (std::string failure = Judge(c, probe, name); !failure.empty()) o.Failures.push_back(failure);
  // Without per-frame audio positions, JudgeAudio stays quiet, so the failure is reported here
  // once.
  if (o.AudioFramesAfterFrame.empty() && std::any_of(s.Checks.begin(), s.Checks.end(), [](const TCheck& c) {
        return c.Kind == TKind::Audible || c.Kind == TKind::Silent;
      }))
    o.Failures.push_back("audio checks by frame need the virtual clock without a window, or TMode::InProcess");
  JudgeTheEnd(s, probe, o);
}

}  // namespace

// Each failure goes on its own line, followed by the run's standard error.
std::string FailureReport(const TOutcome& outcome) {
  std::string text;
  for (const std::string& f : outcome.Failures) text += f + "\n";
  return text + outcome.Stderr;
}

// An outcome without a copy folder reads as empty.
std::string ReadPlayedFile(const TOutcome& outcome, const std::string& relative) {
  return outcome.Copy ? ReadText(outcome.Copy->Path() + "/" + relative) : std::string();
}

// Every run gets a fresh temporary copy held by the outcome, so the played files stay readable
// after Play returns.
TOutcome Play(const TScenario& s) {
  TOutcome o;
  o.Copy = std::make_shared<test::TTempFolder>();
  // An absolute Folder is used as it stands; any other is looked up under the built games folder.
  const std::string source = !s.Folder.empty() && s.Folder[0] == '/' ? s.Folder : kGames + "/" + s.Folder;
  const std::string game = o.Copy->Path() + "/game";
  std::error_code ec;
  // A folder without GameData fails before anything is copied or run.
  if (!fs::is_directory(source + "/GameData", ec)) {
    o.Failures.push_back(source + " holds no built game (a \"GameData\" folder)");
    return o;
  }
  fs::copy(source, game, fs::copy_options::recursive, ec);
  if (ec) {
    o.Failures.push_back("copying " + source + ": " + ec.message());
    return o;
  }
  // SetUp changes only the copy, never the built game.
  if (s.SetUp) s.SetUp(TGameCopy{game});
  // The prepared folder, kept to be played by hand.
  if (const char* keep = std::getenv("VNRUN_GAMES_KEEP"); keep && *keep) {
    // The kept folder is named by ScenarioName and replaces any earlier copy of it; a failure to
    // keep the folder is noted, but the run still goes on.
    const fs::path kept = fs::path(keep) / ScenarioName(::testing::TestParamInfo<TScenario>(s, 0));
    fs::remove_all(kept, ec);
    fs::create_directories(kept.parent_path(), ec);
    fs::copy(game, kept, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) o.Failures.push_back("keeping the folder in " + kept.string() + ": " + ec.message());
  }
  if (s.Mode == TMode::InProcess) {
    // The run's environment for its length: the user's data folder first,
    // so that what the engine keeps per user never reaches the real home.
    std::vector<std::unique_ptr<test::TEnvScope>> scopes;
    // The default data folder is set first, so a scenario's own XDG_DATA_HOME, set after it, wins;
    // entries without '=' are skipped, and each scope restores its variable when the block ends.
    std::vector<std::string> env = {"XDG_DATA_HOME=" + UserDataHome(o)};
    env.insert(env.end(), s.Env.begin(), s.Env.end());
    for (const std::string& entry : env) {
      const size_t eq = entry.find('=');
      if (eq == std::string::npos) continue;
      scopes.push_back(std::make_unique<test::TEnvScope>(entry.substr(0, eq).c_str(), entry.substr(eq + 1)));
    }
    PlayInProcess(s, game, o);
  } else {
    PlayAsProcess(s, game, o);
  }
  return o;
}

}  // namespace vnrun::games
