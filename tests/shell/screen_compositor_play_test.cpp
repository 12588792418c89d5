// Each thread's screen compositor in play, headless with a virtual clock:
// the presented frame shows the compositor's background colour and its
// transitions, the system thread presents through its own compositor, a
// saved game keeps the compositor's state, the "$$$" thread pictures come
// from the thread's compositor and the stopped display draws over a
// transition.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/stream.h"
#include "graphics/camera.h"
#include "graphics/cell_draw.h"
#include "graphics/ruk_graphic.h"
#include "headless_system.h"

namespace vnrun {
namespace {

constexpr int kW = 320, kH = 240;
constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00;

class TStatusWindow : public test::TQuietSystemWindow {
 public:
  void ShowStatusLines(const std::vector<std::string>& lines) override { Status = lines; }
  std::vector<std::string> Status;
};

class CompositorInPlay : public ::testing::Test, public test::THeadlessSystem<TRunLoopThreadOps, TStatusWindow> {
 protected:
  void SetUp() override {
    GSystemData().ScreenWidth = kW;
    GSystemData().ScreenHeight = kH;
    GSystemData().FPSLimit = 50;  // 20 ms a frame
    // The game waits for a click, so every frame steps and animates it.
    Start({{"StartUp.s", "@@reset\r\n@@top\r\n\\clk\r\n\\clk\r\n"}, {"SysStartUp.s", "@@sys\r\n\\clk\r\n"}});
    ASSERT_FALSE(HasFatalFailure());
    Frames(2);
  }

  TRukGraphic& GameGraphic() { return *system_->GraphicOf(Game()); }
  TRukGraphic& SystemGraphic() { return *system_->GraphicOf(*system_->SystemThread()); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) system_->Frame();
  }
  // The presented pixel (RGB) at the centre of the back buffer.
  uint32_t Shown() {
    const std::vector<uint8_t>& back = display_.BackBuffer();
    const size_t at = static_cast<size_t>(kH / 2) * static_cast<size_t>(display_.Pitch()) + kW / 2 * 4;
    EXPECT_LE(at + 3, back.size());
    if (at + 3 > back.size()) return 0xDEADBEEF;
    return uint32_t{back[at + 2]} << 16 | uint32_t{back[at + 1]} << 8 | back[at];
  }
};

TEST_F(CompositorInPlay, TheEngineContextNamesTheGameThreadsCompositor) {
  EXPECT_EQ(engine_.Screen, &GameGraphic());
  EXPECT_EQ(engine_.CellDraw, &GameGraphic().CellDraw());
  EXPECT_NE(&SystemGraphic(), &GameGraphic());
  EXPECT_EQ(ThreadGraphic(engine_, *system_->SystemThread()), &SystemGraphic());
  EXPECT_EQ(GameGraphic().Width(), kW);
  EXPECT_EQ(Shown(), 0u);
}

TEST_F(CompositorInPlay, ThePresentedFrameShowsTheBackgroundColour) {
  GameGraphic().SetBackColor(kRed);
  Frames(1);
  EXPECT_EQ(Shown(), kRed);
  // The window's own colour follows it too.
  EXPECT_EQ(dddd7_.BackColor, kRed);
}

TEST_F(CompositorInPlay, AFadeBetweenTwoFramesReachesThePresentedPixels) {
  GameGraphic().SetBackColor(kRed);
  Frames(1);
  GameGraphic().Freeze(TRukGraphic::kOverAll);
  GameGraphic().SetBackColor(kBlue);
  GameGraphic().StartTransitionIn(400, TRukGraphic::kOverAll, 0, "");
  Frames(1);
  // Every frame of the fade is presented, from red towards blue.
  uint32_t previousBlue = 0;
  int presents = display_.PresentCount();
  for (int i = 0; i < 8; ++i) {
    Frames(1);
    const uint32_t shown = Shown();
    const uint32_t red = shown >> 16, blue = shown & 0xFF;
    EXPECT_GT(red, 0u) << i;
    EXPECT_GT(blue, previousBlue) << i;
    // The blend's products are x * y >> 8: a unit short of 255 at most.
    EXPECT_NEAR(static_cast<int>(red + blue), 255, 2) << std::hex << shown;
    previousBlue = blue;
    EXPECT_GT(display_.PresentCount(), presents);
    presents = display_.PresentCount();
  }
  Frames(15);
  EXPECT_EQ(GameGraphic().Kind(), TTransitionKind::None);
  EXPECT_EQ(Shown(), kBlue);
}

TEST_F(CompositorInPlay, TheSystemThreadPresentsThroughItsOwnCompositor) {
  GameGraphic().SetBackColor(kRed);
  Frames(1);
  system_->RunSystemEvent("@@sys");
  SystemGraphic().SetBackColor(kGreen);
  Frames(2);
  EXPECT_EQ(system_->State(), TRukSystemState::SystemEvent);
  EXPECT_EQ(Shown(), kGreen);
  system_->EndSystemEvent();
  Frames(1);
  EXPECT_EQ(Shown(), kRed);
  // A new system event starts on a fresh compositor.
  system_->RunSystemEvent("@@sys");
  Frames(1);
  EXPECT_EQ(Shown(), 0u);
}

TEST_F(CompositorInPlay, ASavedGameKeepsTheCompositorsState) {
  GameGraphic().SetBackColor(kRed);
  GameGraphic().StartColorFade(100, TRukGraphic::kOverAll, 0, 0xFF000000 | kGreen);
  Frames(10);
  ASSERT_EQ(GameGraphic().Kind(), TTransitionKind::ColourFade);
  ASSERT_EQ(Shown(), kGreen);
  ASSERT_TRUE(ops_.SaveGame(Game(), "compositor.svd", true));
  // The reset clears the compositor; the load brings its state back.
  system_->Reset();
  Frames(1);
  EXPECT_EQ(Shown(), 0u);
  EXPECT_EQ(GameGraphic().Kind(), TTransitionKind::None);
  ops_.LoadGame(Game(), "compositor.svd");
  ASSERT_EQ(ScriptErrorCount(), 0u) << ScriptErrorList()[0];
  EXPECT_EQ(GameGraphic().Kind(), TTransitionKind::ColourFade);
  EXPECT_EQ(GameGraphic().State().BackColour, 0xFF000000 | kRed);
  EXPECT_EQ(GameGraphic().State().FadeTarget, 0xFF000000 | kGreen);
  Frames(2);
  EXPECT_EQ(Shown(), kGreen);
  GameGraphic().EndTransition();
  Frames(2);
  EXPECT_EQ(Shown(), kRed);
}

TEST_F(CompositorInPlay, EachThreadSavesAndLoadsItsOwnCamera) {
  system_->RunSystemEvent("@@sys");
  Frames(1);
  TRukScript& sys = *system_->SystemThread();
  TCamera& gameCamera = *engine_.Graphics->CameraOf(Game());
  TCamera& sysCamera = *engine_.Graphics->CameraOf(sys);
  ASSERT_EQ(engine_.Camera, &gameCamera);
  ASSERT_NE(&sysCamera, &gameCamera);
  gameCamera.SetTarget(0, 11, 12, 1.0, 1.0, 0);
  sysCamera.SetTarget(0, 30, 40, 2.0, 2.0, 0);
  ASSERT_TRUE(ops_.SaveGame(sys, "camera.svd", true));
  sysCamera.SetTarget(0, -5, -5, 1.0, 1.0, 0);
  gameCamera.SetTarget(0, 7, 8, 1.0, 1.0, 0);
  ops_.LoadGame(sys, "camera.svd");
  ASSERT_EQ(ScriptErrorCount(), 0u) << ScriptErrorList()[0];
  EXPECT_EQ(sysCamera.X(), 30);
  EXPECT_EQ(sysCamera.Y(), 40);
  EXPECT_EQ(sysCamera.ZoomX(), 2000);
  // The game thread's camera is not the system thread's to save or load.
  EXPECT_EQ(gameCamera.X(), 7);
  EXPECT_EQ(gameCamera.Y(), 8);
}

// The first pixel of a 32-bit BMP (bottom-up: the bottom-left corner).
uint32_t FirstBmpPixel(TMemoryStream& bmp) {
  const std::vector<uint8_t>& bytes = bmp.Data();
  if (bytes.size() < 14) return 0xDEADBEEF;
  uint32_t offset;
  std::memcpy(&offset, bytes.data() + 10, 4);
  if (offset + 3 > bytes.size()) return 0xDEADBEEF;
  return uint32_t{bytes[offset + 2]} << 16 | uint32_t{bytes[offset + 1]} << 8 | bytes[offset];
}

TEST_F(CompositorInPlay, ThreadPicturesComeFromEachThreadsCompositor) {
  GameGraphic().SetBackColor(kRed);
  SystemGraphic().SetBackColor(kGreen);
  struct TCase {
    const char* name;
    uint32_t pixel;
  } cases[] = {{"$$$gamethreadimage,1.bmp", kRed},
               {"$$$systemthreadimage,0.bmp", kGreen},
               {"$$$gamethreadimagez,500.bmp", kRed},
               {"$$$systemthreadimagecam,160,120,50,50,65535,0.bmp", kGreen}};
  for (const TCase& c : cases) {
    std::unique_ptr<TMemoryStream> picture = OpenGameFile(c.name);
    ASSERT_NE(picture, nullptr) << c.name;
    EXPECT_EQ(FirstBmpPixel(*picture), c.pixel) << c.name;
  }
  // A picture taken during a fade over everything shows the fade.
  GameGraphic().StartColorFade(0, TRukGraphic::kOverAll, 0, 0xFF000000 | kBlue);
  std::unique_ptr<TMemoryStream> faded = OpenGameFile("$$$gamethreadimage,1.bmp");
  ASSERT_NE(faded, nullptr);
  EXPECT_EQ(FirstBmpPixel(*faded), kBlue);
}

TEST_F(CompositorInPlay, TheStoppedDisplayDrawsOverATransition) {
  GameGraphic().StartColorFade(0, TRukGraphic::kOverAll, 0, 0xFF000000 | kBlue);
  Frames(2);
  ASSERT_EQ(Shown(), kBlue);
  system_->ServeAction(TRukSystemRequest::srStopDisplay, "");
  Frames(1);
  ASSERT_EQ(system_->DisplayMode(), TRukSystemDisplay::Stopped);
  ASSERT_FALSE(window_.Status.empty());
  // Light yellow text over the blue frame.
  const std::vector<uint8_t>& back = display_.BackBuffer();
  int lit = 0;
  for (size_t i = 0; i + 3 < back.size(); i += 4)
    if (back[i + 2] > 128 && back[i + 1] > 128) ++lit;
  EXPECT_GT(lit, 50);
}

}  // namespace
}  // namespace vnrun
