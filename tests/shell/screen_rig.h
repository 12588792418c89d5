// The built-in screens' tests: the system object on the headless rig with a
// keyboard and mouse, a game that draws a known picture, binds system keys
// and waits, and the pictures and layouts the screens read.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/system_data.h"
#include "headless_system.h"
#include "platform/virtual_keys.h"
#include "support/abmp_writer.h"

namespace vnrun::test {

// The frame loop's thread operations with answers a test may fix.
class TFixedOps : public TRunLoopThreadOps {
 public:
  bool CanSkip(TRukScript& t) override { return Skip.value_or(TRunLoopThreadOps::CanSkip(t)); }
  bool CanAuto(TRukScript& t) override { return Auto.value_or(TRunLoopThreadOps::CanAuto(t)); }
  bool CanLogSkip(TRukScript& t) override { return LogSkip.value_or(TRunLoopThreadOps::CanLogSkip(t)); }
  bool CanSceneReturn(TRukScript& t) override { return SceneReturn.value_or(TRunLoopThreadOps::CanSceneReturn(t)); }
  bool CanSceneSkip(TRukScript& t) override { return SceneSkip.value_or(TRunLoopThreadOps::CanSceneSkip(t)); }
  std::optional<bool> Skip, Auto, LogSkip, SceneReturn, SceneSkip;
};

// A w x h animation whose motions are each a hit rectangle over the whole
// picture and a solid rectangle of the motion's colour (0xRRGGBB, opaque).
std::string ColourStates(int w, int h, const std::vector<std::pair<std::string, uint32_t>>& motions);

// The function keys the rig's game binds (clicked): F1 the menu, F2 the
// backlog, F3 saving, F4 loading.
constexpr int kF1 = 112, kF2 = 113, kF3 = 114, kF4 = 115;

class ScreenRig : public ::testing::Test, public THeadlessSystem<TFixedOps> {
 protected:
  ~ScreenRig() override;

  static constexpr int kW = 320, kH = 240;
  // The colour of the game's own picture behind every screen.
  static constexpr uint32_t kBack = 0x336699;

  // Starts a game with unlocked system actions, F1 bound to the menu, F2 to
  // the backlog, F3 to save and F4 to load, a full-screen picture of kBack,
  // the lines after that, and a click wait; with the files given. Then runs
  // past the input's opening pause.
  void Play(std::vector<TPackFile> files, const std::string& lines = {});
  void Frames(int n);
  // Input through the platform state; each press or release takes a frame.
  void Move(int x, int y);
  void Button(int button, bool down);
  void Click(int x, int y, int button = 1);
  void Key(int vk);
  void Wheel(int steps);
  // Frames until the state is left or n frames ran.
  void FramesWhile(TRukSystemState state, int n);
  // The presented pixel (0xRRGGBB).
  uint32_t Shown(int x, int y);
  // Each channel within the tolerance.
  static bool Near(uint32_t a, uint32_t b, int tolerance);
  // Whether a presented pixel of the rectangle is near white (text).
  bool LightIn(int x1, int y1, int x2, int y2);
  int32_t Int(const std::string& expression) { return Game().EvalInt(expression); }
  TRukSystem& System() { return *system_; }
};

}  // namespace vnrun::test
