/*
 * Tests TRukGraphic, which freezes the composed screen and runs transitions over a cell-drawn 64 x
 * 48 scene: plain fades in and out, rule wipes, colour fades and animations played through a
 * TTransitionPlayer. The fixture gives it a TFakePlayer whose state lives in a TFakeLog the tests
 * read. It writes a rule bitmap into a temporary game folder and sets a RedrawCallback, through
 * which the compositor can have the scene queued and rendered at a priority it chooses. Frame runs
 * one interpreter step of Update, QueueScene and Render and returns the buffer to show. The last
 * tests check the save layout, the snapshots written with it, and how loaded records are brought
 * into range or rejected.
 */
#include "graphics/ruk_graphic.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "foundation/game_file.h"
#include "foundation/loose_files.h"
#include "foundation/stream.h"
#include "foundation/system_data.h"
#include "graphics/dddd7.h"
#include "platform/headless/headless_display.h"
#include "support/pack_builder.h"

using namespace vnrun;

namespace {

// SetUp also uses kW and kH as the game screen size, so every buffer checked is 64 x 48.
constexpr int kW = 64, kH = 48;
// Opaque colours in ARGB order, with alpha in the top byte.
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kYellow = 0xFFFFFF00;

// A transition animation that wipes a colour in from the left as its clock
// runs: at animation time t it covers t / length of the screen.
struct TFakeLog {
  // When false, SetBankImage0 refuses the image, as for an animation without a bank entry 0.
  bool HasEntry0 = true;
  // How many images were given to the bank, and the pixel at (0, 0) of the last one.
  int BankImages = 0;
  uint32_t BankPixel = 0;
  std::string Loaded;
  // Effect and LipSync stay -1 until SetChannels is called.
  int Depth = 0, Effect = -1, LipSync = -1;
  bool Shown = false;
  float Speed = 1;
  // Animation time in ms. Update adds dt times Speed, and the animation counts as ended at 2000.
  double Clock = 0;
  float DrawDepth = 0;
};

// Keeps all its state in a TFakeLog held by reference, so the test can read it after the player
// has been handed to TRukGraphic; the log must outlive the player.
class TFakePlayer : public TTransitionPlayer {
 public:
  explicit TFakePlayer(TFakeLog& log) : log_(log) {}
  // Counters and channels survive Reset; only the loaded name, visibility and clock are cleared.
  void Reset() override {
    log_.Loaded.clear();
    log_.Shown = false;
    log_.Clock = 0;
  }
  bool LoadFile(const std::string& file) override {
    log_.Loaded = file;
    return true;
  }
  void Place(int, int, int depth) override { log_.Depth = depth; }
  bool SetBankImage0(const TARGB8888& image) override {
    if (!log_.HasEntry0) return false;
    ++log_.BankImages;
    log_.BankPixel = image.ScanLine(0)[0];
    return true;
  }
  void StartState0() override { log_.Clock = 0; }
  int DefaultEffectChannel() const override { return 12; }
  int DefaultLipSyncChannel() const override { return 7; }
  void SetChannels(int e, int l) override {
    log_.Effect = e;
    log_.LipSync = l;
  }
  void Show() override { log_.Shown = true; }
  int LengthMs() const override { return 2000; }
  void SetSpeed(float s) override { log_.Speed = s; }
  // At speed 2, an update of 500 ms moves the clock 1000 ms, half of LengthMs.
  void Update(int, int dt) override { log_.Clock += dt * log_.Speed; }
  bool AllLayersEnded() const override { return log_.Clock >= 2000; }
  // Draws a yellow rectangle from the left edge to kW * clock / 2000 at the depth it is given, for
  // example 32 pixels wide at clock 1000. Nothing is drawn until Show.
  void Draw(TARGB8888CellDraw& cell, float depth) override {
    log_.DrawDepth = depth;
    if (!log_.Shown) return;
    const float right = static_cast<float>(kW * std::min(log_.Clock, 2000.0) / 2000.0);
    cell.AddColourRect(kYellow, 1, 0, 0, right, kH, depth);
  }
  // Writes 9 bytes, one for Shown and eight for the double clock, which is the amount LoadState
  // requires to remain.
  void SaveState(TStream& s) override {
    s.WriteU8(log_.Shown ? 1 : 0);
    s.WriteF64(log_.Clock);
  }
  // Fails without reading anything when fewer than 9 bytes remain.
  bool LoadState(TStream& s) override {
    if (s.Remaining() < 9) return false;
    log_.Shown = s.ReadU8() != 0;
    log_.Clock = s.ReadF64();
    return true;
  }

 private:
  TFakeLog& log_;
};

// A 32-bit BMP whose blue channel is the rule: it grows from left to right.
std::string RuleBmp() {
  // A 54-byte header, 14 bytes of file header and 40 of info header, followed by 64 x 48 pixels of
  // 4 bytes each.
  std::string b(54, '\0');
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  // The file size is 54 + 64 * 48 * 4 = 12342 bytes, and offset 10 holds where the pixels start,
  // right after the header.
  put32(2, 54 + kW * kH * 4);
  put32(10, 54);
  put32(14, 40);
  put32(18, kW);
  // A positive height stores rows bottom-up, which changes nothing here since every row is the
  // same.
  put32(22, kH);
  // One plane, 32 bits per pixel.
  b[26] = 1, b[28] = 32;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      // Blue is 4x, so x = 10 gives 40 and x = 63 gives 252; alpha is opaque.
      const uint32_t v = 0xFF000000u | static_cast<uint32_t>(x * 4);
      for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(v >> (8 * i)));
    }
  return b;
}

// Channel 0 is blue, 1 green, 2 red and 3 alpha.
int Channel(uint32_t c, int i) { return static_cast<int>((c >> (8 * i)) & 255); }

// The straight blend of two colours at a/255 of the way, as the kernels
// approximate it.
uint32_t Lerp(uint32_t from, uint32_t to, int a) {
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i)
    out |= static_cast<uint32_t>((Channel(from, i) * (255 - a) + Channel(to, i) * a) / 255) << (8 * i);
  return out;
}

// Only the three colour channels are compared; alpha is ignored.
bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(Channel(a, i) - Channel(b, i)) > tolerance) return false;
  return true;
}

// Every pixel against the expected image, colour channels within the
// tolerance; reports the first that differs.
void ExpectImage(const TARGB8888& image, const std::function<uint32_t(int x, int y)>& expected, int tolerance,
                 const std::string& what) {
  ASSERT_EQ(image.GetWidth(), kW);
  ASSERT_EQ(image.GetHeight(), kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint32_t got = image.ScanLine(y)[x], want = expected(x, y);
      // Stops at the first mismatch, so one wrong image gives one failure.
      if (!Near(got, want, tolerance)) {
        ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") is " << std::hex << got << ", expected " << want;
        return;
      }
    }
}

class RukGraphicTest : public ::testing::Test {
 protected:
  // Resets the file layer's global state and points it at the temporary folder, where rule.bmp
  // sits as a loose file, before the compositor is built.
  void SetUp() override {
    ResetGameFileState();
    SetGameFolder(game_.Path());
    game_.WriteFile("rule.bmp", RuleBmp());
    GSystemData().ScreenWidth = kW;
    GSystemData().ScreenHeight = kH;
    GSystemData().SceneSkipping = false;
    graphic_ = std::make_unique<TRukGraphic>(std::make_unique<TFakePlayer>(log_));
    // When the compositor needs the scene redrawn at a priority, as Freeze(1000) does, the
    // callback queues the scene and renders it with that priority instead of 65536.
    graphic_->RedrawCallback = [this](int priority) {
      QueueScene();
      graphic_->Render(false, 1, 1, 1, 1, priority);
    };
  }
  // The compositor is destroyed before the global file state is reset and the game folder goes
  // back to the working directory.
  void TearDown() override {
    graphic_.reset();
    GSystemData().SceneSkipping = false;
    ResetGameFileState();
    SetGameFolder(std::filesystem::current_path().string());
  }

  // The scene: a background colour and, at depth 2000, an object over the
  // left quarter.
  void QueueScene() {
    TARGB8888CellDraw& cell = graphic_->CellDraw();
    cell.AddColourRect(back_, 1, 0, 0, kW, kH, 0);
    // The blue object covers x < 16 at depth 2000, above a freeze or fade placed at priority 1000.
    if (top_) cell.AddColourRect(kBlue, 1, 0, 0, kW / 4, kH, 2000);
  }
  // One frame as the interpreter runs it: update, queue, compose.
  const TARGB8888& Frame(int dt) {
    graphic_->Update(dt);
    QueueScene();
    // 65536 is above every depth the scene uses, so all of it is composed.
    graphic_->Render(false, 1, 1, 1, 1, 65536);
    return graphic_->GetScreenBuffer();
  }
  // The live colour at column x.
  uint32_t SceneAt(int x) const { return top_ && x < kW / 4 ? kBlue : back_; }

  std::string Save() {
    TMemoryStream out;
    graphic_->SaveToStream(out);
    // Copies the whole stream into a string so its bytes can be checked at fixed offsets.
    return std::string(reinterpret_cast<const char*>(out.Memory()), out.Data().size());
  }

  test::TTempFolder game_;
  TFakeLog log_;
  std::unique_ptr<TRukGraphic> graphic_;
  uint32_t back_ = kRed;
  bool top_ = false;
};

TEST_F(RukGraphicTest, FreezeHoldsThePictureAndEndingItCopiesItBack) {
  // The frozen picture stays red while the scene turns green. EndTransition copies it back into
  // the cell screen, so the screen is red until the next frame composes green.
  Frame(0);
  graphic_->Freeze(65535);
  EXPECT_EQ(graphic_->Kind(), TTransitionKind::Freeze);
  back_ = kGreen;
  ExpectImage(
      Frame(16), [](int, int) { return kRed; }, 0, "frozen");
  // While frozen, the buffer to show is still the cell screen, not a separate buffer.
  EXPECT_EQ(&graphic_->GetScreenBuffer(), &graphic_->CellDraw().Screen());
  graphic_->Freeze(65535);  // already frozen: the picture stays
  ExpectImage(
      graphic_->FrozenBuffer(), [](int, int) { return kRed; }, 0, "second freeze");
  graphic_->EndTransition();
  EXPECT_EQ(graphic_->Kind(), TTransitionKind::None);
  ExpectImage(
      graphic_->CellDraw().Screen(), [](int, int) { return kRed; }, 0, "copied back");
  ExpectImage(
      Frame(16), [](int, int) { return kGreen; }, 0, "live again");
}

TEST_F(RukGraphicTest, FreezeBelowAPriorityKeepsObjectsAboveItLive) {
  top_ = true;
  // With no frame drawn yet, the freeze goes through RedrawCallback at priority 1000. The frozen
  // picture therefore lacks the object at 2000, and the live object shows over it.
  graphic_->Freeze(1000);
  // The frozen picture was taken without the object at 2000.
  ExpectImage(
      graphic_->FrozenBuffer(), [](int, int) { return kRed; }, 0, "frozen below 1000");
  back_ = kGreen;
  ExpectImage(
      Frame(16), [&](int x, int) { return x < kW / 4 ? kBlue : kRed; }, 0, "object over the freeze");
}

TEST_F(RukGraphicTest, FadeInAsPostPassRunsToItsEnd) {
  Frame(0);
  graphic_->Freeze(65535);
  back_ = kGreen;
  // An empty file name gives a plain fade from the frozen red to the live green.
  graphic_->StartTransitionIn(500, 65535, 0, "");
  EXPECT_EQ(graphic_->Kind(), TTransitionKind::FadeIn);
  int elapsed = 0;
  // Elapsed runs 0, 100, 250 and 400 of 500 ms, so the blend weight a is 0, 51, 127 and 204.
  for (int step : {0, 100, 150, 150}) {
    elapsed += step;
    const int a = elapsed * 255 / 500;
    const TARGB8888& shown = Frame(step);
    EXPECT_EQ(&shown, &graphic_->TransitionBuffer());
    ExpectImage(
        shown, [&](int, int) { return Lerp(kRed, kGreen, a); }, 3, "fade at " + std::to_string(elapsed));
  }
  // The step to 500 ms ends the fade: the cell screen is shown again and every band is marked
  // redrawn.
  const TARGB8888& last = Frame(100);
  EXPECT_EQ(graphic_->Kind(), TTransitionKind::None);
  EXPECT_EQ(&last, &graphic_->CellDraw().Screen());
  for (int b = 0; b < graphic_->CellDraw().BandCount(); ++b) EXPECT_TRUE(graphic_->CellDraw().Band(b).Redrawn);
  ExpectImage(
      last, [](int, int) { return kGreen; }, 0, "after the fade");
}

TEST_F(RukGraphicTest, FadesBelowAPriorityAreQueuedUnderLiveObjects) {
  Frame(0);
  graphic_->Freeze(65535);
  back_ = kGreen;
  top_ = true;
  // Priority 1000 queues the fade into the scene below the object, so the cell screen itself shows
  // it and the blue object stays on top.
  graphic_->StartTransitionOut(400, 1000, 0, "");
  for (int elapsed : {0, 200, 400}) {
    const TARGB8888& shown = Frame(elapsed == 0 ? 0 : 200);
    EXPECT_EQ(&shown, &graphic_->CellDraw().Screen());
    // At 0 and 200 of 400 ms, a is 0 and 127; the frame at 400 ends the fade and is not compared.
    const int a = elapsed * 255 / 400;
    if (elapsed < 400)
      ExpectImage(
          shown, [&](int x, int) { return x < kW / 4 ? kBlue : Lerp(kGreen, kRed, a); }, 3,
          "queued fade out at " + std::to_string(elapsed));
  }
  // A fade out ends frozen, still under the object.
  EXPECT_EQ(graphic_->Kind(), TTransitionKind::Freeze);
  ExpectImage(
      Frame(16), [&](int x, int) { return x < kW / 4 ? kBlue : kRed; }, 0, "ended frozen");
}

TEST_F(RukGraphicTest, FadeOutAsPostPassEndsFrozen) {
  Frame(0);
  graphic_->Freeze(65535);
  back_ = kGreen;
  // Fading out blends from the live green towards the frozen red; at 150 of 300 ms, a is 127.
  graphic_->StartTransitionOut(300, 65535, 0, "");
  for (int elapsed : {0, 150}) {
    const int a = elapsed * 255 / 300;
    ExpectImage(
        Frame(elapsed == 0 ? 0 : 150), [&](int, int) { return Lerp(kGreen, kRed, a); }, 3,
        "fade out at " + std::to_string(elapsed));
  }
  // Reaching 300 ms leaves the compositor frozen on red.
  Frame(150);
  EXPECT_EQ(graphic_->Kind(), TTransitionKind::Freeze);
  ExpectImage(
      Frame(16), [](int, int) { return kRed; }, 0, "frozen at the end");
}

// The rule grows with x (blue = 4x). With vagueness 0 a pixel shows the
// frozen picture while its rule value is below the threshold, the new frame
// above it, and a narrow blend between.
TEST_F(RukGraphicTest, RuleInAndOutWipeAlongTheRule) {
  Frame(0);
  graphic_->Freeze(65535);
  back_ = kGreen;
  // A length of 510 ms makes each 255 ms step half the transition.
  graphic_->StartTransitionIn(510, 65535, 0, "rule.bmp");
  ASSERT_EQ(graphic_->Kind(), TTransitionKind::RuleIn);
  EXPECT_EQ(graphic_->State().FileName, "rule.bmp");
  // The rule's blue at x = 10 is 40, and the rule is kept in the frozen picture's alpha.
  EXPECT_EQ(graphic_->FrozenBuffer().ScanLine(0)[10] >> 24, 40u) << "the rule is in the frozen alpha";
  ExpectImage(
      Frame(0), [](int, int) { return kRed; }, 0, "rule in at 0");
  // Halfway: progress 128, threshold about 0: the left shows the frozen
  // picture, everything right of x = 32 the new frame.
  const TARGB8888& half = Frame(255);
  EXPECT_TRUE(Near(half.ScanLine(5)[0], kRed, 0));
  // The rule's blend never quite reaches the new frame (it stops at 127/128).
  EXPECT_TRUE(Near(half.ScanLine(5)[kW - 1], kGreen, 8));
  // Counts the red columns from the left to find the wipe edge, which must lie strictly inside the
  // row.
  int edge = 0;
  while (edge < kW && Near(half.ScanLine(5)[edge], kRed, 0)) ++edge;
  EXPECT_GT(edge, 0);
  EXPECT_LT(edge, kW - 1);
  Frame(255);
  EXPECT_EQ(graphic_->Kind(), TTransitionKind::None);
  ExpectImage(
      Frame(16), [](int, int) { return kGreen; }, 0, "after rule in");

  // Out: the first frame is the live scene, the last the frozen picture.
  graphic_->Freeze(65535);  // green
  back_ = kRed;
  // Vagueness 9 lies outside 0..7 and is stored as 3.
  graphic_->StartTransitionOut(200, 65535, 9, "rule.bmp");
  EXPECT_EQ(graphic_->State().Vagueness, 3) << "vagueness out of 0..7";
  ExpectImage(
      Frame(0), [](int, int) { return kRed; }, 0, "rule out at 0");
  const TARGB8888& mid = Frame(100);
  EXPECT_TRUE(Near(mid.ScanLine(0)[0], kGreen, 3)) << "low rule values take the frozen picture first";
  EXPECT_TRUE(Near(mid.ScanLine(0)[kW - 1], kRed, 3));
  // The second 100 ms reaches 200 and ends frozen on green.
  Frame(100);
  EXPECT_EQ(graphic_->Kind(), TTransitionKind::Freeze);
  ExpectImage(
      Frame(16), [](int, int) { return kGreen; }, 0, "rule out ends frozen");
}

TEST_F(RukGraphicTest, ColourFadesHoldAnOpaqueColourUntilEnded) {
  back_ = kGreen;
  // An opaque black fade over 400 ms: at 0, 200 and 400 ms, a is 0, 127 and 255.
  graphic_->StartColorFade(400, 65535, 0, 0xFF000000);
  for (int elapsed : {0, 200, 400}) {
    const int a = elapsed * 255 / 400;
    ExpectImage(
        Frame(elapsed == 0 ? 0 : 200), [&](int, int) { return Lerp(kGreen, 0xFF000000, a); }, 3,
        "to black at " + std::to_string(elapsed));
  }
  // Past its length the colour holds, and the kind stays ColourFade until another fade ends it.
  ExpectImage(
      Frame(1000), [](int, int) { return 0xFF000000u; }, 0, "black holds");
  EXPECT_EQ(graphic_->Kind(), TTransitionKind::ColourFade);
  // Back to clear: starts from the black it holds and ends the fade.
  graphic_->StartColorFade(200, 65535, 0, 0x00000000);
  // FadeStart takes the held black. At 100 of 200 ms, a is 127, and at 200 ms the fade ends with
  // kind None.
  EXPECT_EQ(graphic_->State().FadeStart, 0xFF000000u);
  ExpectImage(
      Frame(0), [](int, int) { return 0xFF000000u; }, 0, "from black");
  ExpectImage(
      Frame(100), [&](int, int) { return Lerp(0xFF000000, kGreen, 127); }, 3, "half way back");
  ExpectImage(
      Frame(100), [](int, int) { return kGreen; }, 0, "clear again");
  EXPECT_EQ(graphic_->Kind(), TTransitionKind::None);

  // Queued below a priority, in an additive blend (2 + 6 = mode 8).
  top_ = true;
  back_ = 0xFF202020;
  graphic_->StartColorFade(100, 1000, 6, 0xFF404040);
  ExpectImage(
      Frame(100), [&](int x, int) { return x < kW / 4 ? kBlue : 0xFF606060u; }, 2, "additive under object");
}

TEST_F(RukGraphicTest, TransitionsOfNoLengthAreAtTheirEndAtOnce) {
  back_ = kGreen;
  // An opaque colour shows at once and holds.
  graphic_->StartColorFade(0, 65535, 0, kBlue);
  ExpectImage(
      Frame(0), [](int, int) { return kBlue; }, 0, "colour at once");
  EXPECT_EQ(graphic_->Kind(), TTransitionKind::ColourFade);
  // Composed before its first update, a fade in already shows the new frame.
  graphic_->EndTransition();
  Frame(0);
  graphic_->Freeze(65535);
  back_ = kRed;
  graphic_->StartTransitionIn(0, 65535, 0, "");
  QueueScene();
  graphic_->Render(false, 1, 1, 1, 1, 65536);
  ExpectImage(
      graphic_->GetScreenBuffer(), [](int, int) { return kRed; }, 3, "new frame at once");
}

TEST_F(RukGraphicTest, AnimationTransitionsFillTheirDuration) {
  Frame(0);
  graphic_->Freeze(65535);
  back_ = kGreen;
  // The name goes to the player's LoadFile and the kind becomes Animation.
  graphic_->StartTransitionIn(1000, 65535, 0, "Wipe.B");
  ASSERT_EQ(graphic_->Kind(), TTransitionKind::Animation);
  EXPECT_EQ(log_.Loaded, "Wipe.B");
  EXPECT_EQ(log_.Depth, TRukGraphic::kAnimationDepth);
  // The frozen red picture is handed to bank entry 0 once, and the player's default channels 12
  // and 7 are passed back through SetChannels.
  EXPECT_EQ(log_.BankImages, 1);
  EXPECT_EQ(log_.BankPixel, kRed);
  EXPECT_EQ(log_.Effect, 12);
  EXPECT_EQ(log_.LipSync, 7);
  EXPECT_TRUE(log_.Shown);
  // The 2000 ms animation plays twice as fast to fit 1000 ms.
  const TARGB8888& half = Frame(500);
  // Speed is LengthMs / duration = 2000 / 1000 = 2. After 500 ms the clock is at 1000, and the
  // yellow wipe covers x < 32, drawn at depth 60000.
  EXPECT_FLOAT_EQ(log_.Speed, 2.0f);
  EXPECT_EQ(log_.DrawDepth, 60000.0f);
  ExpectImage(
      half, [](int x, int) { return x < kW / 2 ? kYellow : kGreen; }, 0, "wipe at 500");
  // The second 500 ms brings the clock to 2000, AllLayersEnded holds and the transition ends.
  Frame(500);
  EXPECT_EQ(graphic_->Kind(), TTransitionKind::None);
  ExpectImage(
      Frame(16), [](int, int) { return kGreen; }, 0, "after the animation");
  // Out-transitions take no animation.
  graphic_->StartTransitionOut(100, 65535, 0, "x.b");
  EXPECT_EQ(graphic_->Kind(), TTransitionKind::None);
}

TEST_F(RukGraphicTest, PresentSendsTheTransitionBufferWhileItStandsForTheScreen) {
  // The platform display is 1920 x 1080 and the game display is 68 wide, so presenting at x offset
  // 2 leaves margins beside the 64-pixel picture.
  THeadlessDisplay platform(1920, 1080, 32);
  TDDDD7 display(platform);
  display.InitialScreenWidth = kW + 4;
  display.InitialScreenHeight = kH;
  display.AutoDisplayModeInitialize = false;
  ASSERT_TRUE(display.TryStartUp());
  display.Initialize(false, kW + 4, kH, 32, 0, "");
  // Reads the presented pixel at (x, y) from the platform's shown bytes, using its pitch.
  auto shown = [&](int x, int y) {
    const uint8_t* p = platform.Shown().data() + static_cast<size_t>(y) * platform.Pitch() + x * 4;
    return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24);
  };
  Frame(0);
  graphic_->Freeze(65535);
  back_ = kGreen;
  graphic_->StartTransitionIn(500, 65535, 0, "");
  Frame(250);
  // At 250 of 500 ms the transition buffer holds the half blend, and that buffer is what Present
  // sends; Dirty is clear afterwards.
  graphic_->Present(&display, 2, 0, false, false);
  EXPECT_FALSE(graphic_->Dirty());
  EXPECT_TRUE(Near(shown(2 + kW / 2, kH / 2), Lerp(kRed, kGreen, 127), 3));
  Frame(250);
  // Once the fade has ended, Present sends the cell screen, green everywhere, including the
  // picture's first column at x = 2.
  graphic_->Present(&display, 2, 0, false, false);
  EXPECT_EQ(shown(2 + kW / 2, kH / 2) & 0xFFFFFF, kGreen & 0xFFFFFF);
  EXPECT_EQ(shown(2, 0) & 0xFFFFFF, kGreen & 0xFFFFFF);
}

TEST_F(RukGraphicTest, FastForwardingOnlyComposes) {
  Frame(0);
  // With SceneSkipping on, Freeze does nothing. A transition started before skipping was turned on
  // shows only the composed screen.
  GSystemData().SceneSkipping = true;
  graphic_->Freeze(65535);
  EXPECT_EQ(graphic_->Kind(), TTransitionKind::None);
  GSystemData().SceneSkipping = false;
  graphic_->Freeze(65535);
  graphic_->StartTransitionIn(500, 65535, 0, "");
  GSystemData().SceneSkipping = true;
  back_ = kGreen;
  const TARGB8888& shown = Frame(100);
  EXPECT_EQ(&shown, &graphic_->CellDraw().Screen());
  ExpectImage(
      shown, [](int, int) { return kGreen; }, 0, "composed only");
}

TEST_F(RukGraphicTest, SavesHoldTheSnapshotsTheStateNeeds) {
  Frame(0);
  std::string plain = Save();
  // The record is followed by snapshot data, so the save is longer than kRecordSize.
  ASSERT_GT(plain.size(), static_cast<size_t>(TRukGraphicState::kRecordSize));
  // Without a freeze, byte 157 is 0 and no "Capture.jpg" is written; byte 158 is 1 and
  // "Buffer.jpg" is written.
  EXPECT_EQ(plain[157], 0);
  EXPECT_EQ(plain[158], 1);
  EXPECT_EQ(plain.find("Capture.jpg"), std::string::npos);
  EXPECT_NE(plain.find("Buffer.jpg"), std::string::npos);

  graphic_->Freeze(65535);
  back_ = kGreen;
  graphic_->StartTransitionIn(510, 1000, 5, "rule.bmp");
  // The colour is given without alpha and comes back as 0xFF123456, opaque.
  graphic_->SetBackColor(0x123456);
  Frame(255);
  const std::string saved = Save();
  EXPECT_EQ(saved[157], 1);
  EXPECT_EQ(saved[158], 1);
  EXPECT_NE(saved.find("Capture.jpg"), std::string::npos);

  TFakeLog otherLog;
  TRukGraphic copy(std::make_unique<TFakePlayer>(otherLog));
  TMemoryStream in(saved.data(), saved.size());
  // The load consumes the whole stream and restores the kind, elapsed time, priority, vagueness
  // and colour.
  copy.LoadFromStream(in);
  EXPECT_EQ(in.Remaining(), 0);
  EXPECT_EQ(copy.Kind(), TTransitionKind::RuleIn);
  EXPECT_EQ(copy.State().Elapsed, 255);
  EXPECT_EQ(copy.State().Priority, 1000);
  EXPECT_EQ(copy.State().Vagueness, 5);
  EXPECT_EQ(copy.State().BackColour, 0xFF123456u);
  // The snapshots come back within JPEG's error, the rule from its file.
  ExpectImage(
      copy.FrozenBuffer(), [](int, int) { return kRed; }, 6, "capture");
  // The screen holds a sharp wipe edge, where JPEG rings.
  ExpectImage(
      copy.CellDraw().Screen(), [&](int x, int y) { return graphic_->CellDraw().Screen().ScanLine(y)[x]; }, 64,
      "buffer");
  EXPECT_EQ(copy.FrozenBuffer().ScanLine(3)[10] >> 24, 40u);
  // Saved again, the record is the same bytes.
  TMemoryStream again;
  copy.SaveToStream(again);
  // Saving the loaded copy yields the same first kRecordSize bytes.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(again.Memory()), TRukGraphicState::kRecordSize),
            saved.substr(0, TRukGraphicState::kRecordSize));
}

TEST_F(RukGraphicTest, AnimationStateComesBackWithTheFrozenPicture) {
  Frame(0);
  graphic_->Freeze(65535);
  graphic_->StartTransitionIn(1000, 65535, 0, "wipe.b");
  Frame(300);
  const std::string saved = Save();
  // Loading restores the fake player's clock through LoadState in both cases. The frozen picture
  // reaches bank entry 0 only when the player accepts it, and a refusal still leaves the kind
  // Animation.
  for (bool hasEntry : {true, false}) {
    TFakeLog otherLog;
    otherLog.HasEntry0 = hasEntry;
    TRukGraphic copy(std::make_unique<TFakePlayer>(otherLog));
    TMemoryStream in(saved.data(), saved.size());
    copy.LoadFromStream(in);
    EXPECT_EQ(copy.Kind(), TTransitionKind::Animation);
    EXPECT_DOUBLE_EQ(otherLog.Clock, log_.Clock);
    EXPECT_EQ(otherLog.BankImages, hasEntry ? 1 : 0);
    if (hasEntry) {
      EXPECT_TRUE(Near(otherLog.BankPixel, kRed, 6));
    }
  }
}

// A stream of a record, the fake player's state and what follows.
std::string Stream(const std::function<void(uint8_t* record)>& patch, const std::string& tail = "") {
  // Writes a default record and patches it in place through the stream's memory. It then appends
  // the fake player's 9 bytes (not shown, clock 0) and the tail.
  TRukGraphicState state;
  TMemoryStream out;
  state.Write(out);
  patch(out.Memory());
  out.WriteU8(0);
  out.WriteF64(0);
  out.WriteBytes(tail);
  return std::string(reinterpret_cast<const char*>(out.Memory()), out.Data().size());
}

TEST_F(RukGraphicTest, LoadedRecordsAreBroughtIntoRange) {
  // Offsets used: the name's length byte at 5 with 127 name bytes from 6, the kind at 133 and the
  // vagueness as a 32-bit value at 161. Kinds 6, 7, 10 and 255 load as 0 while 8 stays; vagueness
  // outside 0..7 becomes 3; a length of 200 is cut to 127.
  struct {
    const char* what;
    std::function<void(uint8_t*)> patch;
    uint8_t kind;
    int32_t vagueness;
    size_t nameLength;
  } cases[] = {
      {"long name", [](uint8_t* r) { r[5] = 200, std::fill(r + 6, r + 133, 'a'); }, 0, 0, 127},
      {"kind 6", [](uint8_t* r) { r[133] = 6; }, 0, 0, 0},
      {"kind 7", [](uint8_t* r) { r[133] = 7; }, 0, 0, 0},
      {"kind 10", [](uint8_t* r) { r[133] = 10; }, 0, 0, 0},
      {"kind 255", [](uint8_t* r) { r[133] = 255; }, 0, 0, 0},
      {"kind 8", [](uint8_t* r) { r[133] = 8; }, 8, 0, 0},
      {"vagueness -1", [](uint8_t* r) { StoreU32LE(r + 161, 0xFFFFFFFFu); }, 0, 3, 0},
      {"vagueness 8", [](uint8_t* r) { StoreU32LE(r + 161, 8); }, 0, 3, 0},
      {"vagueness 7", [](uint8_t* r) { StoreU32LE(r + 161, 7); }, 0, 7, 0},
  };
  for (const auto& c : cases) {
    const std::string bytes = Stream(c.patch);
    TMemoryStream in(bytes.data(), bytes.size());
    graphic_->LoadFromStream(in);
    EXPECT_EQ(graphic_->State().Kind, c.kind) << c.what;
    EXPECT_EQ(graphic_->State().Vagueness, c.vagueness) << c.what;
    EXPECT_EQ(graphic_->State().FileName.size(), c.nameLength) << c.what;
    Frame(16);  // composes without fault
  }
}

TEST_F(RukGraphicTest, DamagedSavesFailAndLeaveTheCompositorReset) {
  graphic_->Freeze(65535);
  // Builds a snapshot entry: a two-byte length of 10, the ten letters of "Buffer.jpg", then a
  // four-byte little-endian size and the data bytes.
  auto snapshot = [](uint32_t size, const std::string& bytes) {
    std::string s =
        "\x0a\x00"
        "Buffer.jpg";
    s.resize(12);
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(size >> (8 * i)));
    return s + bytes;
  };
  // Kind 1 with byte 158 set, so the load expects a buffer snapshot after the record and the
  // player state.
  const auto withBuffer = [](uint8_t* r) { r[133] = 1, r[158] = 1; };
  // A truncated record, a size far past the end, a size one byte more than the data, or a flag
  // with no snapshot each throw EStreamError. Four bytes that are not a picture load without
  // throwing and leave a black screen.
  struct {
    const char* what;
    std::string bytes;
    bool throws;
  } cases[] = {
      {"short record", Stream([](uint8_t*) {}).substr(0, 1000), true},
      {"snapshot past the end", Stream(withBuffer, snapshot(0xFFFFFFF0u, "abcd")), true},
      {"snapshot one byte short", Stream(withBuffer, snapshot(5, "abcd")), true},
      {"snapshot not a picture", Stream(withBuffer, snapshot(4, "abcd")), false},
      {"snapshot flag without data", Stream(withBuffer), true},
  };
  for (const auto& c : cases) {
    // Freezing first makes it visible that a failed load resets the kind to None.
    graphic_->Freeze(65535);
    TMemoryStream in(c.bytes.data(), c.bytes.size());
    if (c.throws) {
      EXPECT_THROW(graphic_->LoadFromStream(in), EStreamError) << c.what;
      EXPECT_EQ(graphic_->Kind(), TTransitionKind::None) << c.what;
    } else {
      EXPECT_NO_THROW(graphic_->LoadFromStream(in)) << c.what;
      ExpectImage(
          graphic_->CellDraw().Screen(), [](int, int) { return 0xFF000000u; }, 0, c.what);
    }
  }
}

}  // namespace
