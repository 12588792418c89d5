#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <string>

#include "graphics/cell_draw.h"
#include "graphics/corner_rounding_avx2.h"
#include "graphics/cpu_dispatch.h"
#include "graphics/dddd7.h"
#include "platform/headless/headless_display.h"

using namespace vnrun;

namespace {

constexpr int kW = 8;

std::unique_ptr<TARGB8888> Solid(int w, int h, uint32_t argb) {
  auto image = std::make_unique<TARGB8888>();
  image->SetSize(w, h);
  image->FillRect(0, 0, w, h, argb);
  image->UpdateTransparent();
  return image;
}

uint32_t Pixel(TARGB8888CellDraw& cd, int x, int y) { return cd.Screen().ScanLine(y)[x]; }

// Which bands the last Render drew.
std::string Redrawn(const TARGB8888CellDraw& cd) {
  std::string s;
  for (int b = 0; b < cd.BandCount(); ++b) s += cd.Band(b).Redrawn ? '#' : '.';
  return s;
}

void Frame(TARGB8888CellDraw& cd, uint32_t back = 0) { cd.Render(back, false, 0, 0, 1.0f, 1.0f, 65536); }

}  // namespace

TEST(CellDraw, RoundHalfUp) {
  struct {
    float in;
    int out;
  } cases[] = {{0.5f, 1},
               {0.49f, 0},
               {-0.5f, 0},
               {-1.5f, -1},
               {-2.6f, -3},
               {2.5f, 3},
               {-65537.0f, -65537},
               {1e20f, INT32_MAX},
               {-1e20f, INT32_MIN},
               // The half is added exactly: no float rounding of the sum.
               {0.49999997f, 0},
               {8388609.0f, 8388609},
               {-8454145.0f, -8454145}};
  for (auto c : cases) EXPECT_EQ(RoundHalfUp(c.in), c.out) << c.in;
}

TEST(CellDraw, DepthOrderIsStableAndWide) {
  TARGB8888CellDraw cd;
  cd.SetScreenSize(kW, 60);
  auto red = Solid(2, 2, 0xFFFF0000), blue = Solid(2, 2, 0xFF0000FF), green = Solid(2, 2, 0xFF00FF00);
  // Deeper first in the queue but higher depth wins.
  cd.AddImageRect(red.get(), 0, 0, 0, 0, 0, 2, 2, 5.0f, 255, 0, 0xFFFFFF, 1);
  cd.AddImageRect(blue.get(), 0, 0, 0, 0, 0, 2, 2, 3.0f, 255, 0, 0xFFFFFF, 1);
  // Equal depths: the later one is on top; -0.5 rounds to the same depth as 0.
  cd.AddImageRect(red.get(), 0, 2, 0, 0, 0, 2, 2, 0.0f, 255, 0, 0xFFFFFF, 1);
  cd.AddImageRect(blue.get(), 0, 2, 0, 0, 0, 2, 2, -0.5f, 255, 0, 0xFFFFFF, 1);
  // A script depth far beyond 24 bits still sorts above a small one.
  cd.AddImageRect(green.get(), 0, 4, 0, 0, 0, 2, 2, 9000000.0f, 255, 0, 0xFFFFFF, 1);
  cd.AddImageRect(red.get(), 0, 4, 0, 0, 0, 2, 2, 10.0f, 255, 0, 0xFFFFFF, 1);
  Frame(cd);
  EXPECT_EQ(Pixel(cd, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(Pixel(cd, 2, 1), 0xFF0000FFu);
  EXPECT_EQ(Pixel(cd, 4, 0), 0xFF00FF00u);
  EXPECT_EQ(Pixel(cd, 6, 0), 0xFF000000u);  // back colour

  // A depth limit (a transition's priority) leaves out what lies at or above it.
  cd.AddImageRect(red.get(), 0, 0, 0, 0, 0, 2, 2, 5.0f, 255, 0, 0xFFFFFF, 1);
  cd.AddImageRect(blue.get(), 0, 0, 0, 0, 0, 2, 2, 3.0f, 255, 0, 0xFFFFFF, 1);
  cd.Render(0, false, 0, 0, 1.0f, 1.0f, 5);
  EXPECT_EQ(Pixel(cd, 0, 0), 0xFF0000FFu);
}

TEST(CellDraw, QueueAndBandsGrowPastTheirOldLimits) {
  TARGB8888CellDraw cd;
  cd.SetScreenSize(kW, 60);
  // 300 one-pixel translucent fills in one band: every one is kept and drawn.
  for (int i = 0; i < 300; ++i) cd.AddColourRect(0x80FFFFFF, 2, i % kW, 10, i % kW + 1, 11, 1.0f + i);
  Frame(cd);
  EXPECT_EQ(cd.Band(0).Entries.size(), 301u);
  // 300 / 8 = 37.5 layers of 50 % white: every column is nearly white.
  for (int x = 0; x < kW; ++x) EXPECT_GE(Pixel(cd, x, 10) & 0xFF, 0xF0u) << x;
  EXPECT_EQ(cd.CommandCount(), 0);
}

// A quad handed in from the queue itself, while the queue grows: the new
// command takes its corners rounded as they were, for one image and two;
// and a command queued again from the queue itself.
TEST(CellDraw, AQuadTakenFromTheQueueSurvivesItsGrowth) {
  TARGB8888CellDraw cd;
  cd.SetScreenSize(kW, 60);
  const auto image = Solid(4, 4, 0xFF102030);
  TARGBQuad quad;
  const float corners[4] = {0.5f, 3.25f, -1.5f, 2.5f};
  for (int i = 0; i < 4; ++i) quad.x[i] = quad.y[i] = quad.u[i] = quad.v[i] = quad.u2[i] = quad.v2[i] = corners[i];
  cd.AddCrossfade(quad, image.get(), 1, image.get(), 0, 255, 128, 0, 0xFFFFFF, 2);  // every row rounded
  // Past the capacity the queue starts with, so that it grows several times.
  for (int way = 0; way < 3; ++way) {
    for (int n = 0; n < 600; ++n) {
      const TARGBQuad& first = cd.QueuedCommands().front().Quad;
      if (way == 2)
        cd.Requeue(cd.QueuedCommands().front());
      else if (way == 1)
        cd.AddCrossfade(first, image.get(), 1, image.get(), 0, 255, 128, 0, 0xFFFFFF, 2);
      else
        cd.AddImage(first, image.get(), 1, 0, 255, 0, 0xFFFFFF, 2);
      const TCellCommand& added = cd.QueuedCommands().back();
      const TARGBQuad& want = cd.QueuedCommands().front().Quad;
      ASSERT_EQ(std::memcmp(&added.Quad, &want, sizeof want), 0) << way << " " << n;
      ASSERT_EQ(added.Key, int64_t{1} << 32 | (cd.CommandCount() - 1)) << way << " " << n;
    }
  }
  const TARGBQuad& first = cd.QueuedCommands().front().Quad;
  EXPECT_EQ(first.x[0], 1.0f);
  EXPECT_EQ(first.v2[2], -1.0f);
}

// A one-image command whose rows its caller rounds into the queue is the
// command AddOneImage queues (second rows zero whatever the quad holds), at
// every level of the rounding; the queue hands out no rows when it is full
// or the depth is off its short way, and AddOneImage queues those.
TEST(CellDraw, RowsRoundedByTheCallerMakeTheOneImageCommand) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float values[] = {0.5f, -0.5f, 2.4999998f, -1.5f, -0.0f, 4194303.5f, 4194304.5f, -70000.5f, 1e20f, nan};
  const float depths[] = {0.0f, 7.5f, 4194304.0f, -1.0f, nan};
  const auto image = Solid(4, 4, 0xFF102030);
  for (const TSimdLevel level : {TSimdLevel::Scalar, TSimdLevel::Sse2, TSimdLevel::Avx2}) {
    ForceSimdLevel(level);
    TARGB8888CellDraw whole, byRows;
    for (int n = 0; n < 300; ++n) {  // past the queue's first capacity
      TARGBQuad quad;
      float* const rows[6] = {quad.x, quad.y, quad.u, quad.v, quad.u2, quad.v2};
      for (int i = 0; i < 24; ++i) rows[i / 4][i % 4] = values[(n * 7 + i * (n % 5 + 1)) % std::size(values)];
      const float depth = depths[n % std::size(depths)];
      const TARGB8888* drawn = n % 3 ? image.get() : nullptr;
      whole.AddOneImage(quad, drawn, depth, n, 200, 0x102030, 0xFFEEDD, 2);
      const bool full = byRows.CommandCount() == static_cast<int>(byRows.QueuedCommands().capacity());
      if (TARGBQuad* rows = byRows.PutOneImageRows(drawn, depth, n, 200, 0x102030, 0xFFEEDD, 2)) {
        ASSERT_TRUE(!full && depth >= 0 && depth < 4194304.0f) << n;
        // As the layer pass rounds them: the AVX2 short path inline.
#if defined(VNRUN_HAS_ROUNDING_AVX2)
        if (simd_detail::GActive.load() == static_cast<int>(TSimdLevel::Avx2))
          corner_avx2::RoundFourRows(quad.x, rows->x);
        else
#endif
          RoundFourRowsHalfUp(quad.x, rows->x);
      } else {
        ASSERT_TRUE(full || !(depth >= 0 && depth < 4194304.0f)) << n;
        byRows.AddOneImage(quad, drawn, depth, n, 200, 0x102030, 0xFFEEDD, 2);
      }
      const TCellCommand& a = whole.QueuedCommands().back();
      const TCellCommand& b = byRows.QueuedCommands().back();
      ASSERT_EQ(std::memcmp(&a, &b, offsetof(TCellCommand, Frame1)), 0) << n;
      ASSERT_EQ(a.Frame1, b.Frame1);
      ASSERT_EQ(a.Quad.u2[3], 0.0f);
    }
  }
  ResetSimdLevel();
}

// The depth in a command's key is the depth rounded as RoundHalfUp does,
// with the queue's sequence below it.
TEST(CellDraw, KeyHoldsTheRoundedDepth) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float depths[] = {0.0f,       -0.0f,      0.49999997f, 0.5f,  1.5f,  2.4999998f,   4194303.5f,
                          4194304.0f, 4194304.5f, 8388609.0f,  1e20f, -0.5f, -0.49999997f, -1.5f,
                          -65536.5f,  -65537.0f,  -1e20f,      nan,   -nan,  1e-30f,       3e38f};
  TARGB8888CellDraw cd;
  TARGBQuad quad;
  int n = 0;
  for (const float depth : depths) {
    cd.AddImage(quad, nullptr, depth, 0, 255, 0, 0xFFFFFF, 2);
    const int64_t key = cd.QueuedCommands().back().Key;
    EXPECT_EQ(key >> 32, RoundHalfUp(depth)) << depth;
    EXPECT_EQ(key & 0xFFFFFFFF, n) << depth;
    ++n;
  }
}

TEST(CellDraw, OnlyChangedBandsAreRedrawn) {
  TARGB8888CellDraw cd;
  cd.SetScreenSize(kW, 180);
  auto sprite = Solid(4, 10, 0xFFFFFFFF);
  auto queue = [&](int y) { cd.AddImageRect(sprite.get(), 0, 2, y, 0, 0, 4, 10, 1.0f, 255, 0, 0xFFFFFF, 1); };
  // A new screen draws every band for three frames, then goes quiet.
  for (const char* expected : {"###", "###", "###", "...", "..."}) {
    queue(5);
    Frame(cd);
    EXPECT_EQ(Redrawn(cd), expected);
  }
  // The sprite moves from band 0 to band 2: both bands change, band 1 not.
  queue(125);
  Frame(cd);
  EXPECT_EQ(Redrawn(cd), "#.#");
  EXPECT_EQ(Pixel(cd, 3, 6), 0xFF000000u);
  EXPECT_EQ(Pixel(cd, 3, 126), 0xFFFFFFFFu);
  // A sprite across a band edge belongs to both bands.
  queue(55);
  Frame(cd);
  EXPECT_EQ(Redrawn(cd), "###");
  // A changed image content (new serial) is a change even at the same place.
  for (int i = 0; i < 3; ++i) {
    queue(55);
    Frame(cd);
  }
  EXPECT_EQ(Redrawn(cd), "...");
  sprite->Changed();
  queue(55);
  Frame(cd);
  EXPECT_EQ(Redrawn(cd), "##.");
  // A full invalidate redraws every band.
  cd.InvalidateAll();
  queue(55);
  Frame(cd);
  EXPECT_EQ(Redrawn(cd), "###");
}

TEST(CellDraw, BothSerialsAreCompared) {
  TARGB8888CellDraw cd;
  cd.SetScreenSize(kW, 60);
  auto a = Solid(4, 4, 0xFFFF0000), b = Solid(4, 4, 0xFF0000FF);
  TARGBQuad q;
  const float xs[4] = {0, 4, 4, 0}, ys[4] = {0, 0, 4, 4}, us[4] = {0, 4, 4, 0}, vs[4] = {0, 0, 4, 4};
  for (int i = 0; i < 4; ++i) {
    q.x[i] = xs[i];
    q.y[i] = ys[i];
    q.u[i] = q.u2[i] = us[i];
    q.v[i] = q.v2[i] = vs[i];
  }
  auto frameWith = [&](uint32_t sa, uint32_t sb) {
    a->SetSerial(sa);
    b->SetSerial(sb);
    cd.AddCrossfade(q, a.get(), 1.0f, b.get(), 0, 255, 128, 0, 0xFFFFFF, 1);
    Frame(cd);
  };
  for (int i = 0; i < 4; ++i) frameWith(1, 2);
  EXPECT_EQ(Redrawn(cd), ".");
  frameWith(2, 1);  // 1 | 2 == 2 | 1, yet both images changed
  EXPECT_EQ(Redrawn(cd), "#");
}

TEST(CellDraw, InvalidateRowsStaysInsideTheBands) {
  struct {
    int height, bands;
  } cases[] = {{600, 10}, {601, 11}, {59, 1}};
  for (auto c : cases) {
    TARGB8888CellDraw cd;
    cd.SetScreenSize(kW, c.height);
    EXPECT_EQ(cd.BandCount(), c.bands);
    for (int i = 0; i < 4; ++i) Frame(cd);
    cd.InvalidateRows(0, -500, kW, 1e9f);
    Frame(cd);
    EXPECT_EQ(Redrawn(cd), std::string(c.bands, '#'));
  }
  // The last band of a 601-row screen holds its one row.
  TARGB8888CellDraw cd;
  cd.SetScreenSize(kW, 601);
  Frame(cd, 0x123456);
  EXPECT_EQ(Pixel(cd, 0, 600), 0xFF123456u);
}

TEST(CellDraw, OpaqueCoverEmptiesTheBand) {
  struct {
    int mode;
    uint32_t add;
    size_t entries;
  } cases[] = {{3, 0xFFFFFF, 1}, {3, 0, 3}, {1, 0, 1}, {2, 0, 1}, {5, 0, 3}};
  auto under = Solid(4, 4, 0xFF00FF00);
  auto cover = Solid(kW, 60, 0xFF808080);
  for (auto c : cases) {
    TARGB8888CellDraw cd;
    cd.SetScreenSize(kW, 60);
    cd.AddImageRect(under.get(), 0, 0, 0, 0, 0, 4, 4, 1.0f, 255, 0, 0xFFFFFF, 1);
    cd.AddImageRect(cover.get(), 0, 0, 0, 0, 0, kW, 60, 2.0f, 255, c.add, 0xFFFFFF, c.mode);
    Frame(cd);
    EXPECT_EQ(cd.Band(0).Entries.size(), c.entries) << "mode " << c.mode;
  }
}

// A frame that queues what the last one queued skips the binning; what
// binning reads besides the queue must still tell it apart.
TEST(CellDraw, AStillFrameSeesWhatBinningWouldSee) {
  auto under = Solid(4, 4, 0xFF00FF00);
  auto cover = Solid(kW, 60, 0xFF808080);
  int hookCalls = 0;
  struct {
    const char* name;
    std::function<void()> change;
    int depthLimit;
    const char* redrawn;
    size_t entries;
    int hookCalls;
  } cases[] = {
      {"nothing", [] {}, 65536, ".", 1, 0},
      // Transparency is no part of the serial, yet uncovers the image below.
      {"transparency", [&] { cover->Transparent = true; }, 65536, "#", 3, 0},
      {"depth limit", [] {}, 2, "#", 2, 0},
      // A hook put on an image that stays runs, though the band is not drawn.
      {"frame hook", [&] { cover->OnSetFrame = [&](int) { ++hookCalls; }; }, 65536, ".", 1, 1},
  };
  for (auto& c : cases) {
    TARGB8888CellDraw cd;
    cd.SetScreenSize(kW, 60);
    cover->Transparent = false;
    cover->OnSetFrame = nullptr;
    auto frame = [&](int depthLimit) {
      cd.AddImageRect(under.get(), 0, 0, 0, 0, 0, 4, 4, 1.0f, 255, 0, 0xFFFFFF, 1);
      cd.AddImageRect(cover.get(), 0, 0, 0, 0, 0, kW, 60, 2.0f, 255, 0, 0xFFFFFF, 1);
      cd.Render(0, false, 0, 0, 1.0f, 1.0f, depthLimit);
    };
    for (int i = 0; i < 5; ++i) frame(65536);
    ASSERT_EQ(Redrawn(cd), ".") << c.name;
    c.change();
    hookCalls = 0;
    frame(c.depthLimit);
    EXPECT_EQ(Redrawn(cd), c.redrawn) << c.name;
    EXPECT_EQ(cd.Band(0).Entries.size(), c.entries) << c.name;
    EXPECT_EQ(hookCalls, c.hookCalls) << c.name;
  }
  cover->OnSetFrame = nullptr;
}

TEST(CellDraw, SoftRedrawBlendsHalfwayForSixteenFrames) {
  TARGB8888CellDraw cd;
  cd.SetScreenSize(kW, 60);
  for (int i = 0; i < 4; ++i) Frame(cd, 0x000000);
  cd.Invalidate();
  std::vector<uint32_t> blue;
  for (int i = 0; i < 18; ++i) {
    Frame(cd, 0x0000FF);
    blue.push_back(Pixel(cd, 3, 30) & 0xFF);
  }
  EXPECT_EQ(blue[0], 127u);
  EXPECT_EQ(blue[1], 190u);
  EXPECT_EQ(blue[2], 222u);
  EXPECT_LT(blue[15], 255u);
  EXPECT_EQ(blue[16], 255u);  // the 17th frame draws straight into the screen
  EXPECT_EQ(cd.SoftRedrawCounter(0), 0);
}

TEST(CellDraw, CameraZoomSparesBackColourAndFixedDepths) {
  TARGB8888CellDraw cd;
  cd.SetScreenSize(kW, 60);
  cd.CameraDepthLimit = 1000;
  auto white = Solid(2, 2, 0xFFFFFFFF);
  cd.AddImageRect(white.get(), 0, 3, 29, 0, 0, 2, 2, 1.0f, 255, 0, 0xFFFFFF, 1);    // zoomed x2 about (4, 30)
  cd.AddImageRect(white.get(), 0, 0, 0, 0, 0, 2, 2, 1000.0f, 255, 0, 0xFFFFFF, 1);  // screen-fixed
  cd.Render(0x0000FF, false, 0, 0, 2.0f, 2.0f, 65536);
  EXPECT_EQ(Pixel(cd, 2, 28), 0xFFFFFFFFu);  // (3, 29)-(5, 31) became (2, 28)-(6, 32)
  EXPECT_EQ(Pixel(cd, 5, 31), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(cd, 6, 28), 0xFF0000FFu);
  EXPECT_EQ(Pixel(cd, 1, 1), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(cd, 7, 59), 0xFF0000FFu);  // the back colour still fills the screen
}

namespace {

// A 4 x 2 frame of known colours shown through a headless display.
struct TPresentFixture {
  explicit TPresentFixture(int depth, int bufferW = 4, int bufferH = 2) : Platform(1920, 1080, 32), Display(Platform) {
    Display.InitialScreenWidth = bufferW;
    Display.InitialScreenHeight = bufferH;
    Display.AutoDisplayModeInitialize = false;
    EXPECT_TRUE(Display.TryStartUp());
    Display.Initialize(false, bufferW, bufferH, depth, 0, "");
    cd.SetScreenSize(4, 2);
    picture = std::make_unique<TARGB8888>();
    picture->SetSize(4, 2);
    const uint32_t colours[8] = {0xFFFFFFFF, 0xFF808080, 0xFFFF0000, 0xFF00FF00,
                                 0xFF0000FF, 0xFF000000, 0x80102030, 0xFFF8FCF8};
    for (int i = 0; i < 8; ++i) picture->ScanLine(i / 4)[i % 4] = colours[i];
    picture->UpdateTransparent();
  }
  void Compose() {
    cd.AddImageRect(picture.get(), 0, 0, 0, 0, 0, 4, 2, 1.0f, 255, 0, 0xFFFFFF, 1);
    cd.Render(0, false, 0, 0, 1.0f, 1.0f, 65536);
  }
  THeadlessDisplay Platform;
  TDDDD7 Display;
  TARGB8888CellDraw cd;
  std::unique_ptr<TARGB8888> picture;
};

std::vector<uint8_t> Bytes(std::initializer_list<int> values) { return {values.begin(), values.end()}; }

}  // namespace

TEST(CellDraw, PresentConvertsIntoEverySurfaceFormat) {
  struct Case {
    int depth;
    std::vector<uint8_t> expected;  // rows of 4 pixels, pitch rounded up to 4 bytes
  } cases[] = {
      {32, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x80, 0x80, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0xFF,
                  0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x30, 0x20, 0x10, 0xFF, 0xF8, 0xFC, 0xF8, 0xFF})},
      {24, Bytes({0xFF, 0xFF, 0xFF, 0x80, 0x80, 0x80, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00,
                  0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x30, 0x20, 0x10, 0xF8, 0xFC, 0xF8})},
      {16, Bytes({0xFF, 0xFF, 0x10, 0x84, 0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0x00, 0x00, 0x06, 0x11, 0xFF, 0xFF})},
      {15, Bytes({0xFF, 0x7F, 0x10, 0x42, 0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0x00, 0x00, 0x86, 0x08, 0xFF, 0x7F})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    TPresentFixture f(c.depth);
    f.Compose();
    f.cd.PresentToSurface(&f.Display, 0, 0, false, false);
    EXPECT_EQ(f.Platform.Shown(), c.expected);
  }
}

TEST(CellDraw, PresentSendsChangedBandsAtTheFrameOffset) {
  TPresentFixture f(32, 6, 130);
  f.cd.SetScreenSize(4, 120);
  f.Compose();
  f.cd.PresentToSurface(&f.Display, 1, 5, false, false);
  EXPECT_EQ(f.Platform.LastUploadTop(), 0);  // first present of a back buffer: everything
  EXPECT_EQ(f.Platform.LastUploadBottom(), 130);
  const uint8_t* row5 = f.Platform.Shown().data() + 5 * f.Platform.Pitch();
  EXPECT_EQ(std::memcmp(row5 + 4, "\xFF\xFF\xFF\xFF\x80\x80\x80\xFF", 8), 0);
  // Only band 0 changes from here: only its rows go to the window.
  for (int i = 0; i < 3; ++i) {
    f.Compose();
    f.cd.PresentToSurface(&f.Display, 1, 5, false, false);
  }
  f.picture->Changed();
  f.Compose();
  f.cd.PresentToSurface(&f.Display, 1, 5, false, false);
  EXPECT_EQ(f.Platform.LastUploadTop(), 5);
  EXPECT_EQ(f.Platform.LastUploadBottom(), 65);
}

// Frames written straight into the window must still be what the back
// buffer holds when it is read: by an interlaced present (its other field
// shows the last frame), and by the whole re-upload after a lost device.
TEST(CellDraw, BackBufferKeepsFramesWrittenStraightIntoTheWindow) {
  TPresentFixture f(32);
  f.Compose();
  f.cd.PresentToSurface(&f.Display, 0, 0, false, false);
  const std::vector<uint8_t> first = f.Platform.Shown();
  EXPECT_EQ(f.Platform.BackBuffer(), first);

  for (int i = 0; i < 2; ++i) f.picture->ScanLine(i)[0] = 0xFF010203;
  f.picture->Changed();
  f.Compose();
  GARGBFieldParity = 1;
  f.cd.PresentToSurface(&f.Display, 0, 0, false, true);
  GARGBFieldParity = 0;
  const int pitch = f.Platform.Pitch();
  std::vector<uint8_t> want = first;
  std::memcpy(want.data() + pitch, "\x03\x02\x01\xFF", 4);  // row 1 only
  EXPECT_EQ(f.Platform.Shown(), want);

  f.Compose();
  f.cd.PresentToSurface(&f.Display, 0, 0, false, false);
  std::memcpy(want.data(), "\x03\x02\x01\xFF", 4);
  ASSERT_EQ(f.Platform.Shown(), want);
  f.Platform.LoseDevice();
  f.Display.PresentRows(0, 0);
  EXPECT_EQ(f.Platform.Shown(), want);
  EXPECT_EQ(f.Platform.BackBuffer(), want);
}

TEST(CellDraw, FailedLockSendsTheWholeFrameNextTime) {
  TPresentFixture f(32);
  for (int i = 0; i < 3; ++i) {
    f.Compose();
    f.cd.PresentToSurface(&f.Display, 0, 0, false, false);
  }
  f.picture->ScanLine(0)[0] = 0xFF010203;
  f.picture->Changed();
  f.Compose();
  f.Platform.FailNextLocks(1);
  f.cd.PresentToSurface(&f.Display, 0, 0, false, false);
  // Three quiet frames: no band is due any more, yet the lost frame arrives.
  for (int i = 0; i < 3; ++i) f.Compose();
  EXPECT_EQ(f.cd.PresentCounter(0), 0);
  f.cd.PresentToSurface(&f.Display, 0, 0, false, false);
  EXPECT_EQ(std::memcmp(f.Platform.Shown().data(), "\x03\x02\x01\xFF", 4), 0);
}
