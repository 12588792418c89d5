/*
 * Reads the test settings from the environment into a TTestHooks and drives a game run from them.
 * Each frame, AfterFrame pushes the scheduled window events, releases a held click when its hold
 * ends, and samples the watched variables. Once the game thread has waited for input for settle_
 * frames, it reports, takes any shot, and presses the next click. Finish writes the final shot,
 * the summary, the memory peak, the variable values and the audio digest. Platform access goes
 * only through PushMouse, PushEvent and GrabFrame, and each is skipped when empty.
 */
#include "shell/test_hooks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "foundation/sjis_utf8.h"
#include "platform/audio_device.h"
#include "platform/audio_digest.h"
#include "script/calculator.h"
#include "script/reader.h"
#include "script/ruk_script.h"
#include "script/script_state.h"
#include "shell/main_window.h"
#include "shell/ruk_system.h"

namespace vnrun {

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::vector<std::string> Split(const std::string& text, char delimiter) {
  std::vector<std::string> out;
  size_t start = 0;
  // Empty pieces are dropped, so "1,,2," gives {"1", "2"} and an empty text gives nothing.
  while (start <= text.size()) {
    const size_t end = text.find(delimiter, start);
    std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!piece.empty()) out.push_back(piece);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

bool WaitsForInput(TWaitState state) { return state == TWaitState::Click || state == TWaitState::Button; }

// "move,x,y", "down,x,y,b", "up,x,y,b", "keydown,vk", "keyup,vk" or
// "wheel,steps"; false for anything else.
bool ParseEvent(const std::string& text, TWindowEvent& e) {
  char word[16] = {};
  int a = 0, b = 0, c = 0;
  // The count must match exactly: "move,1,2" converts 3 fields, while "move,1,2,3" converts 4 and
  // is refused.
  const int n = std::sscanf(text.c_str(), "%15[a-z],%d,%d,%d", word, &a, &b, &c);
  const std::string w = word;
  if (w == "move" && n == 3) {
    e.Kind = TWindowEventKind::MouseMove;
  } else if ((w == "down" || w == "up") && n == 4) {
    e.Kind = w == "down" ? TWindowEventKind::MouseDown : TWindowEventKind::MouseUp;
    e.Button = c;
  } else if ((w == "keydown" || w == "keyup") && n == 2) {
    e.Kind = w == "keydown" ? TWindowEventKind::KeyDown : TWindowEventKind::KeyUp;
    e.Key = a;
    // Key and wheel events return here and leave X untouched; a wheel event carries its steps in
    // Y.
    return true;
  } else if (w == "wheel" && n == 2) {
    e.Kind = TWindowEventKind::MouseWheel;
    e.Y = a;
    return true;
  } else {
    return false;
  }
  e.X = a;
  e.Y = b;
  return true;
}

}  // namespace

std::unique_ptr<TTestHooks> TTestHooks::FromEnvironment() {
  const std::string clicks = Env("VNRUN_TEST_CLICKS"), shots = Env("VNRUN_TEST_SHOTS"),
                    report = Env("VNRUN_TEST_REPORT"), digest = Env("VNRUN_TEST_AUDIO_DIGEST"),
                    input = Env("VNRUN_TEST_INPUT"), formClicks = Env("VNRUN_TEST_FORM_CLICKS");
  // Null when no hook variable is set.
  if (clicks.empty() && shots.empty() && report.empty() && digest.empty() && input.empty() && formClicks.empty())
    return nullptr;
  auto hooks = std::make_unique<TTestHooks>();
  for (const std::string& name : Split(formClicks, ';'))
    if (!name.empty()) hooks->FormClicks.push_back(name);
  for (const std::string& item : Split(input, ';')) {
    TTimedEvent timed;
    const size_t colon = item.find(':');
    // An item with no colon or with an unreadable event is reported on stderr and skipped.
    if (colon == std::string::npos || !ParseEvent(item.substr(colon + 1), timed.Event)) {
      std::fprintf(stderr, "vnrun: VNRUN_TEST_INPUT: \"%s\" is no event\n", item.c_str());
      continue;
    }
    // atoi stops at the colon, so "12:move,1,2" is scheduled for frame 12.
    timed.Frame = std::atoi(item.c_str());
    hooks->events_.push_back(timed);
  }
  // The stable sort keeps events of the same frame in the order given.
  std::stable_sort(hooks->events_.begin(), hooks->events_.end(),
                   [](const TTimedEvent& a, const TTimedEvent& b) { return a.Frame < b.Frame; });
  for (const std::string& point : Split(clicks, ';')) {
    TPoint p;
    // A point that does not read as two integers is dropped without a message.
    if (std::sscanf(point.c_str(), "%d,%d", &p.X, &p.Y) == 2) hooks->clicks_.push_back(p);
  }
  if (const std::string settle = Env("VNRUN_TEST_SETTLE"); !settle.empty())
    hooks->settle_ = std::max(1, std::atoi(settle.c_str()));
  hooks->shotFolder_ = shots;
  for (const std::string& k : Split(Env("VNRUN_TEST_SHOT_AT"), ',')) hooks->shotAt_.push_back(std::atoi(k.c_str()));
  hooks->reportPath_ = report;
  hooks->reportPeak_ = Env("VNRUN_TEST_PEAK") == "1";
  hooks->variables_ = Split(Env("VNRUN_TEST_VARIABLES"), ',');
  // Each value stays an empty string until its variable is first found.
  hooks->values_.resize(hooks->variables_.size());
  hooks->digestPath_ = digest;
  return hooks;
}

void TTestHooks::WatchAudio(TAudioDevice& audio) {
  if (digestPath_.empty()) return;
  audio.KeepDigest();
  audio_ = &audio;
}

void TTestHooks::AfterFrame(TMainWindow& window) {
  ++frame_;
  // The next frame's events wait in the queue when it pumps.
  for (; nextEvent_ < events_.size() && events_[nextEvent_].Frame <= frame_ + 1; ++nextEvent_)
    if (PushEvent) PushEvent(events_[nextEvent_].Event);
  // While the button is held, wait counting and variable sampling pause.
  if (holdFrames_ > 0) {
    // The button stays down a few frames, as a hand's does: the input is
    // sampled only on the frames the game runs.
    if (--holdFrames_ == 0) {
      // nextClick_ was already advanced, so this is the point just pressed.
      const TPoint& p = clicks_[nextClick_ - 1];
      if (PushMouse) PushMouse(2, p.X, p.Y);
    }
    return;
  }
  TRukSystem* system = window.System();
  TRukScript* game = system ? system->GameThread() : nullptr;
  // Outside the game state, or with no thread running, the wait count starts over.
  if (!game || system->State() != TRukSystemState::Game || game->Thread().Count() == 0) {
    waited_ = 0;
    return;
  }
  TRukCalculation& calc = game->Calculator();
  const bool showErrors = calc.ShowErrors();
  // Error display is switched off so an undeclared name raises no script error; the old setting is
  // restored after the loop.
  calc.SetShowErrors(false);
  for (size_t i = 0; i < variables_.size(); ++i)
    if (calc.FindScope(variables_[i], game->Level()) != TScope::None) {
      TReturnValue v;
      calc.GetValue(variables_[i], game->Level(), v);
      values_[i] = v.Text();
    }
  calc.SetShowErrors(showErrors);

  const TWaitState state = game->TopRoutine().WaitState;
  // With settle_ 20, the click comes on the 20th consecutive frame spent waiting for a click or a
  // button.
  waited_ = WaitsForInput(state) ? waited_ + 1 : 0;
  // Once every click is used, the hook only samples variables.
  if (waited_ < settle_ || nextClick_ >= clicks_.size()) return;
  waited_ = 0;
  const int k = static_cast<int>(nextClick_) + 1;
  Report("click " + std::to_string(k) + " frame " + std::to_string(frame_) + " wait " +
         std::to_string(static_cast<int>(state)) + " " + SJISToUTF8(game->Reader().GetFileName()) + " " +
         SJISToUTF8(game->Reader().GetLabelName()));
  // The shot is grabbed before the press, so it shows the frame that awaited click k.
  if (!shotFolder_.empty() && GrabFrame && std::find(shotAt_.begin(), shotAt_.end(), k) != shotAt_.end()) {
    TShownFrame frame;
    if (GrabFrame(frame)) WritePpm(shotFolder_ + "/click-" + std::to_string(k) + ".ppm", frame);
  }
  const TPoint& p = clicks_[nextClick_++];
  if (PushMouse) {
    PushMouse(0, p.X, p.Y);
    PushMouse(1, p.X, p.Y);
  }
  // The release follows kHoldFrames (6) frames later, through the hold branch above.
  holdFrames_ = kHoldFrames;
}

void TTestHooks::Finish() {
  if (!shotFolder_.empty() && GrabFrame) {
    TShownFrame frame;
    if (GrabFrame(frame)) WritePpm(shotFolder_ + "/end.ppm", frame);
  }
  Report("clicks " + std::to_string(nextClick_) + " of " + std::to_string(clicks_.size()));
  if (reportPeak_) {
    // The most memory the process held at once, as the kernel counts it.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmHWM:", 0) == 0) Report("peak " + std::to_string(std::atoll(line.c_str() + 6)) + " KiB");
  }
  for (size_t i = 0; i < variables_.size(); ++i) Report(variables_[i] + "=" + SJISToUTF8(values_[i]));
  // The digest is written only when WatchAudio found a path and the device holds a digest.
  if (audio_ && audio_->Digest() && !audio_->Digest()->WriteFile(digestPath_))
    std::fprintf(stderr, "vnrun: the audio digest could not be written to %s\n", digestPath_.c_str());
}

void TTestHooks::Report(const std::string& line) {
  if (reportPath_.empty()) return;
  // Line by line, so a test can follow a run that it ends itself.
  std::ofstream out(reportPath_, reportStarted_ ? std::ios::app : std::ios::trunc);
  out << line << "\n";
  reportStarted_ = true;
}

bool TTestHooks::WritePpm(const std::string& path, const TShownFrame& frame) {
  // The pixel count must equal Width * Height exactly; otherwise nothing is written.
  if (frame.Width <= 0 || frame.Height <= 0 ||
      frame.Pixels.size() != static_cast<size_t>(frame.Width) * static_cast<size_t>(frame.Height))
    return false;
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << frame.Width << " " << frame.Height << "\n255\n";
  for (uint32_t px : frame.Pixels) {
    // 0x00RRGGBB becomes the bytes R, G, B; the top byte is dropped.
    const char rgb[3] = {static_cast<char>((px >> 16) & 255), static_cast<char>((px >> 8) & 255),
                         static_cast<char>(px & 255)};
    out.write(rgb, 3);
  }
  return static_cast<bool>(out);
}

}  // namespace vnrun
