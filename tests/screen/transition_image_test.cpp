/*
 * Tests an image transition player inside TRukGraphic. SetUp writes two 64x48 animation files into
 * a temporary game folder and sizes the screen to match. It also installs a redraw callback that
 * queues a full-screen colour rect before rendering. Each test draws the red scene, freezes it,
 * and starts an animated transition. It then checks the centre pixel, the playback speed, the
 * saved state and that the transition ends.
 */
#include "screen/transition_image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "foundation/game_file.h"
#include "foundation/loose_files.h"
#include "foundation/stream.h"
#include "foundation/system_data.h"
#include "graphics/abmp_data.h"
#include "graphics/animation_bmp.h"
#include "graphics/ruk_graphic.h"
#include "support/abmp_writer.h"
#include "support/pack_builder.h"

namespace vnrun {
namespace {

constexpr int kW = 64, kH = 48;
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00;

// A 1000 ms animation that draws image-bank entry 0 over the whole screen;
// with bank false it has no bank entries.
std::string Wipe(bool bank) {
  test::TBFile file;
  file.width = kW;
  file.height = kH;
  file.length = 1000;
  test::TBMotion motion;
  test::TBLayer layer;
  // Two keyframes, at the start and at the end of the file's 1000 ms length.
  for (int32_t t : {0, 1000}) {
    test::TBFrame f;
    f.time = t;
    f.kind = 2;
    f.blend = 1;
    f.rect = {0, 0, kW, kH};
    f.src = {0, 0, kW, kH};
    layer.frames.push_back(f);
  }
  motion.layers.push_back(layer);
  file.motions.push_back(motion);
  // The blue picture lets a test tell the file's own bank image from the frozen picture.
  if (bank) file.images.push_back({"img.bmp", "", 0, test::MakeTestBmp(kW, kH, 0xFF0000FF)});
  return test::WriteABMP(file);
}

class TransitionImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGameFileState();
    MotionDataManager().Clear();
    SetGameFolder(game_.Path());
    game_.WriteFile("wipe.b", Wipe(true));
    game_.WriteFile("bare.b", Wipe(false));
    GSystemData().ScreenWidth = kW;
    GSystemData().ScreenHeight = kH;
    GSystemData().SceneSkipping = false;
    GSystemData().SceneSkipWithLoad = false;
    graphic_ = std::make_unique<TRukGraphic>(std::make_unique<TImageTransitionPlayer>(GSystemData(), nullptr));
    // Redraw requests queue the background rect again before rendering, just as Frame does.
    graphic_->RedrawCallback = [this](int priority) {
      QueueScene();
      graphic_->Render(false, 1, 1, 1, 1, priority);
    };
  }
  void TearDown() override {
    graphic_.reset();
    MotionDataManager().Clear();
    ResetGameFileState();
    // Points the game folder away from the temporary folder so later tests do not read it.
    SetGameFolder(std::filesystem::current_path().string());
  }
  void QueueScene() { graphic_->CellDraw().AddColourRect(back_, 1, 0, 0, kW, kH, 0); }
  uint32_t Frame(int dt) {
    graphic_->Update(dt);
    QueueScene();
    graphic_->Render(false, 1, 1, 1, 1, 65536);
    // Samples the centre pixel, (32, 24) for a 64x48 screen.
    return graphic_->GetScreenBuffer().ScanLine(kH / 2)[kW / 2];
  }
  TImageTransitionPlayer& Player() { return static_cast<TImageTransitionPlayer&>(graphic_->Player()); }

  test::TTempFolder game_;
  std::unique_ptr<TRukGraphic> graphic_;
  uint32_t back_ = kRed;
};

TEST_F(TransitionImageTest, AnimationPlaysTheFrozenPictureOverTheNewFrame) {
  Frame(0);
  // Freezing red and then switching to green makes the frozen and live pictures distinguishable.
  graphic_->Freeze(65535);
  back_ = kGreen;
  graphic_->StartTransitionIn(500, 65535, 0, "wipe.b");
  ASSERT_EQ(graphic_->Kind(), TTransitionKind::Animation);
  EXPECT_TRUE(Player().Image().Visible());
  EXPECT_EQ(Player().Image().Z(), TRukGraphic::kAnimationDepth);
  // Bank entry 0 is the frozen picture now, not the file's blue one.
  EXPECT_EQ(Frame(100), kRed);
  // The 1000 ms animation is fit into a 500 ms transition, giving a speed of 2.
  EXPECT_FLOAT_EQ(Player().Image().Animation().Speed, 2.0f);
  Frame(200);
  // The bound of four steps makes a transition that never ends fail the test rather than loop
  // forever.
  for (int i = 0; i < 4 && graphic_->Kind() != TTransitionKind::None; ++i) Frame(100);
  EXPECT_EQ(graphic_->Kind(), TTransitionKind::None);
  EXPECT_EQ(Frame(16), kGreen);
}

TEST_F(TransitionImageTest, SavedAnimationComesBackWithItsFrozenPicture) {
  Frame(0);
  graphic_->Freeze(65535);
  back_ = kGreen;
  graphic_->StartTransitionIn(500, 65535, 0, "wipe.b");
  // Saving 100 ms in captures the transition mid-play.
  Frame(100);
  TMemoryStream saved;
  graphic_->SaveToStream(saved);

  TRukGraphic copy(std::make_unique<TImageTransitionPlayer>(GSystemData(), nullptr));
  saved.SetPosition(0);
  copy.LoadFromStream(saved);
  // The load must consume exactly what was saved.
  EXPECT_EQ(saved.Remaining(), 0);
  ASSERT_EQ(copy.Kind(), TTransitionKind::Animation);
  auto& player = static_cast<TImageTransitionPlayer&>(copy.Player());
  const TABMPImageData10* entry = player.Image().Animation().ImageBank().Entry(0);
  ASSERT_NE(entry, nullptr);
  const uint32_t p = entry->GetImage()->ScanLine(3)[3];
  // Pixel (3,3) must be red with little blue, i.e. the frozen picture, not the file's blue image;
  // the tolerance allows for conversion loss.
  EXPECT_GE((p >> 16) & 255, 240u);
  EXPECT_LE(p & 255, 16u);
}

TEST_F(TransitionImageTest, AnimationWithoutBankEntryStillRuns) {
  Frame(0);
  graphic_->Freeze(65535);
  graphic_->StartTransitionIn(500, 65535, 0, "bare.b");
  ASSERT_EQ(graphic_->Kind(), TTransitionKind::Animation);
  TMemoryStream saved;
  graphic_->SaveToStream(saved);
  saved.SetPosition(0);
  TRukGraphic copy(std::make_unique<TImageTransitionPlayer>(GSystemData(), nullptr));
  copy.LoadFromStream(saved);
  EXPECT_EQ(copy.Kind(), TTransitionKind::Animation);
  // Ten steps of 100 ms reach 1000 ms, twice the transition's 500 ms.
  for (int i = 0; i < 10; ++i) copy.Update(100);
  EXPECT_EQ(copy.Kind(), TTransitionKind::None);
}

}  // namespace
}  // namespace vnrun
