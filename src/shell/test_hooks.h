// Hooks for end-to-end tests of a whole game, switched on by environment
// variables (none is set in normal play):
//   VNRUN_TEST_CLICKS     "x,y;x,y;...": the game's mouse is clicked at each
//                         point in turn, one whenever the game thread has
//                         waited for a click or a button for a while
//   VNRUN_TEST_SETTLE     frames such a wait lasts before the click (20)
//   VNRUN_TEST_SHOTS      a folder (headless runs): the frame shown just
//                         before click k is written there as "click-<k>.ppm"
//                         for each k in
//   VNRUN_TEST_SHOT_AT    "k1,k2,..." (from 1), and the last frame as "end.ppm"
//   VNRUN_TEST_REPORT     a file: one line per click as it happens ("click
//                         <k> frame <f> wait <state> <file> <label>"), at the
//                         end "clicks <done> of <given>", with
//   VNRUN_TEST_PEAK       "1": "peak <n> KiB" (the most memory the process
//                         held at once), and "<name>=<value>" for each
//                         variable named in
//   VNRUN_TEST_VARIABLES  "name1,name2,..." (values as the game thread last
//                         held them while the game ran)
//   VNRUN_TEST_INPUT      "f:event;f:event;...": window events pushed into
//                         the window's queue before frame f (from 2) runs,
//                         each "move,x,y", "down,x,y,b", "up,x,y,b",
//                         "keydown,vk", "keyup,vk" or "wheel,steps"
//                         (back-buffer points, buttons 1 left, 2 right, 3
//                         middle, Windows virtual-key codes)
//   VNRUN_TEST_FORM_CLICKS "name;name;...": the controls of the open forms
//                         clicked in turn, each once it is drawn (a combo
//                         box's line as "ComboBox5#1"), one scrolled out of
//                         sight first wheeled into it; windows only
//   VNRUN_TEST_AUDIO_DIGEST a file: the audio device keeps a digest of what
//                         it mixed from the start (TAudioDigest), written
//                         there at the end: "frames N", "hash H", "blocks N"
//                         and the RMS of each 10 ms block, one a line
// The clicks go into the window's event queue (SDL's, for a real window),
// the press and the release a few frames apart.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/display.h"

namespace vnrun {

class TAudioDevice;
class TMainWindow;

// A frame as shown: rows top-down, pixels 0x00RRGGBB.
struct TShownFrame {
  int Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;
};

class TTestHooks {
 public:
  // Null when no hook variable is set.
  static std::unique_ptr<TTestHooks> FromEnvironment();

  // How the hooks reach the platform: a mouse event into the window's event
  // queue (kind 0 move, 1 press, 2 release, at back-buffer coordinates), and
  // the frame the window shows (false when it cannot be read).
  std::function<void(int kind, int x, int y)> PushMouse;
  // Any window event into the window's queue (VNRUN_TEST_INPUT).
  std::function<void(const TWindowEvent&)> PushEvent;
  std::function<bool(TShownFrame&)> GrabFrame;
  // VNRUN_TEST_FORM_CLICKS, for the window's dialog host to press.
  std::vector<std::string> FormClicks;
  // The device whose output the digest follows; call before the game starts.
  void WatchAudio(TAudioDevice& audio);

  // Once per frame, after the frame ran.
  void AfterFrame(TMainWindow& window);
  // At the end of the run, before the shut-down.
  void Finish();

  // Binary PPM (P6) of a frame.
  static bool WritePpm(const std::string& path, const TShownFrame& frame);

 private:
  struct TPoint {
    int X = 0, Y = 0;
  };
  std::vector<TPoint> clicks_;
  struct TTimedEvent {
    int Frame = 0;
    TWindowEvent Event;
  };
  std::vector<TTimedEvent> events_;
  size_t nextEvent_ = 0;
  size_t nextClick_ = 0;
  int settle_ = 20;
  int waited_ = 0;
  static constexpr int kHoldFrames = 6;
  int holdFrames_ = 0;
  int frame_ = 0;
  std::string shotFolder_;
  std::vector<int> shotAt_;
  std::string reportPath_;
  bool reportPeak_ = false;
  std::vector<std::string> variables_;
  std::vector<std::string> values_;
  bool reportStarted_ = false;
  std::string digestPath_;
  TAudioDevice* audio_ = nullptr;

  void Report(const std::string& line);
};

}  // namespace vnrun
