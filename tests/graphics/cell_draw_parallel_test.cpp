// The compositor draws its changed bands on several threads; every frame
// must come out exactly as one thread draws it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics/cell_draw.h"
#include "graphics/dddd7.h"
#include "platform/headless/headless_display.h"

using namespace vnrun;

namespace {

// 250 rows in bands of 60 make four full bands plus one band of 10 rows.
constexpr int kW = 150, kH = 250;  // five bands, the last one 10 rows high

// Deterministic non-uniform content with soft alpha at the edges.
std::unique_ptr<TARGB8888> Picture(int w, int h, uint32_t seed, bool opaque) {
  auto image = std::make_unique<TARGB8888>();
  image->SetSize(w, h);
  for (int y = 0; y < h; ++y) {
    uint32_t* row = image->ScanLine(y);
    for (int x = 0; x < w; ++x) {
      // The distance to the nearest border sets alpha to edge x 42, from 0 up to 210, within 6
      // pixels of the border; further in, alpha is 255.
      const int edge = std::min(std::min(x, w - 1 - x), std::min(y, h - 1 - y));
      const uint32_t a = opaque || edge >= 6 ? 255u : static_cast<uint32_t>(edge * 42);
      // Coordinates are mixed with two primes and XORed with the seed; only the low 24 bits are
      // kept as colour.
      const uint32_t v = (static_cast<uint32_t>(x) * 7919u + static_cast<uint32_t>(y) * 104729u) ^ seed;
      row[x] = a << 24 | (v & 0xFFFFFF);
    }
  }
  // This runs after every pixel is written, so the transparency flag matches the content.
  image->UpdateTransparent();
  return image;
}

// Builds a quad of half sizes hw by hh centred on (cx, cy) and rotated by angle in radians. It
// maps the whole sw by sh texture, with u2 and v2 copying u and v.
TARGBQuad Rotated(float cx, float cy, float hw, float hh, float angle, float sw, float sh) {
  TARGBQuad q;
  const float c = std::cos(angle), s = std::sin(angle);
  const float px[4] = {-hw, hw, hw, -hw}, py[4] = {-hh, -hh, hh, hh};
  const float us[4] = {0, sw, sw, 0}, vs[4] = {0, 0, sh, sh};
  for (int i = 0; i < 4; ++i) {
    q.x[i] = cx + px[i] * c - py[i] * s;
    q.y[i] = cy + px[i] * s + py[i] * c;
    q.u[i] = q.u2[i] = us[i];
    q.v[i] = q.v2[i] = vs[i];
  }
  return q;
}

struct TScene {
  // Back is opaque and covers the whole screen; Sprite and Other have soft edges, and Rule is
  // opaque.
  std::unique_ptr<TARGB8888> Back = Picture(kW, kH, 0x123456, true);
  std::unique_ptr<TARGB8888> Sprite = Picture(48, 90, 0xA5A5A5, false);
  std::unique_ptr<TARGB8888> Other = Picture(48, 90, 0x0F0F0F, false);
  std::unique_ptr<TARGB8888> Rule = Picture(48, 90, 0x777777, true);

  // Every kind of entry, moving across band edges from frame to frame.
  void Queue(TARGB8888CellDraw& cd, int f) {
    // The entries are queued again on every frame, and Back writes every screen pixel first.
    cd.AddImageRect(Back.get(), 0, 0, 0, 0, 0, kW, kH, 0, 255, 0, 0xFFFFFF, 1);
    const float t = static_cast<float>(f);
    cd.AddImage(Rotated(40 + t * 3, 50 + t * 7, 24, 45, t * 0.3f, 48, 90), Sprite.get(), 5, 0, 255, 0, 0xFFFFFF, 2);
    cd.AddImage(Rotated(100, 120 - t * 4, 30, 50, -t * 0.2f, 48, 90), Other.get(), 6, 0, 180, 0x102030, 0xC0FFA0,
                3 + f % 7);
    cd.AddCrossfade(Rotated(70, 170, 24, 45, t * 0.1f, 48, 90), Sprite.get(), 7, Other.get(), 0, 255, 20 + f * 9, 0,
                    0xFFFFFF, 2);
    cd.AddRuleMaskedImage(Rotated(30, 200 - t * 2, 24, 45, 0.5f, 48, 90), Other.get(), 8, Rule.get(), 0, 220,
                          30 + f * 11, f % 9, 0, 0xFFFFFF, 2);
    cd.AddMaskedImage(Rotated(120, 60 + t * 5, 24, 45, 1.0f, 48, 90), Sprite.get(), 9, Rule.get(), 0, 255, f * 13, 0,
                      0xFFFFFF, 2);
    cd.AddColourQuad(140, 0x000010, 10 + t, 55, 90 + t, 125, 10, 0x40A0E0, 2);
    cd.AddRuleTransition(Rule.get(), 40 + f * 12, 5, 100 - t, 0, 0, 48, 90, 11, 0, 0xFFFFFF, 2, f % 5);
    cd.AddImageRect(Sprite.get(), 0, 90, 150 + t, 10, 10, 40, 60, 12, 255, 0, 0xFFFFFF, 2);
  }
};

std::vector<uint32_t> Pixels(TARGB8888CellDraw& cd) {
  std::vector<uint32_t> out;
  for (int y = 0; y < cd.Height(); ++y) out.insert(out.end(), cd.Screen().ScanLine(y), cd.Screen().ScanLine(y) + kW);
  return out;
}

int FirstDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return static_cast<int>(i);
  return -1;
}

// A compositor presenting into its own headless display.
struct TScreen {
  // Platform is declared before Display, so it is built first, as Display's constructor needs it.
  // Display starts up before the compositor's thread count and size are set.
  TScreen(int threads, int depth) : Platform(kW, kH, depth), Display(Platform) {
    Display.InitialScreenWidth = kW;
    Display.InitialScreenHeight = kH;
    Display.AutoDisplayModeInitialize = false;
    EXPECT_TRUE(Display.TryStartUp());
    Display.Initialize(false, kW, kH, depth, 0, "");
    cd.SetThreadCount(threads);
    cd.SetScreenSize(kW, kH);
  }
  THeadlessDisplay Platform;
  TDDDD7 Display;
  TARGB8888CellDraw cd;
};

}  // namespace

// Moving scenes with soft redraws, interlaced frames of both fields, camera
// zoom and a depth limit: each frame equals the one-thread frame.
TEST(CellDrawParallel, FramesEqualOneThread) {
  TScene scene;
  for (int threads : {2, 4, 8}) {
    // Four threads run at depth 16 and the others at depth 32, so presenting is compared at both
    // depths.
    const int depth = threads == 4 ? 16 : 32;
    TScreen one(1, depth), many(threads, depth);
    ASSERT_EQ(many.cd.ThreadCount(), threads);
    for (int f = 0; f < 40; ++f) {
      // Frames 20 to 27 are interlaced with alternating parity, frames 28 to 31 are zoomed, and
      // frames 33 and 34 use a small and a negative limit.
      const bool alternate = f >= 20 && f < 28;
      const int parity = f & 1;
      const float zoom = f >= 28 && f < 32 ? 1.25f : 1.0f;
      const int limit = f == 33 ? 9 : f == 34 ? -70000 : 65536;
      for (TScreen* s : {&one, &many}) {
        // Both screens are invalidated on the same frames, so their redraw state stays in step.
        if (f == 8 || f == 34) s->cd.Invalidate();  // soft redraws for the next sixteen frames
        scene.Queue(s->cd, f);
        // The field scope lasts only for this screen's render and present.
        TARGBFieldScope field(alternate, parity);
        s->cd.Render(0x203040, alternate, 0, 0, zoom, zoom, limit);
        s->cd.PresentToSurface(&s->Display, 0, 0, f == 36, alternate);
      }
      const std::vector<uint32_t> a = Pixels(one.cd), b = Pixels(many.cd);
      const int at = FirstDifference(a, b);
      ASSERT_EQ(at, -1) << threads << " threads, frame " << f << ", x " << at % kW << " y " << at / kW;
      // Threads must also agree on which bands were redrawn, not only on the pixels.
      for (int band = 0; band < one.cd.BandCount(); ++band)
        ASSERT_EQ(one.cd.Band(band).Redrawn, many.cd.Band(band).Redrawn) << "frame " << f << " band " << band;
      ASSERT_TRUE(one.Platform.Shown() == many.Platform.Shown()) << threads << " threads, frame " << f;
    }
  }
}

// A movie queued twice at different frames draws each of its frames, and its
// hook sees the calls a one-thread frame makes, in the same order.
TEST(CellDrawParallel, MovieImagesDrawTheirOwnFrameEachTime) {
  // Each run builds its own movie and call list. The hook fills the movie with a colour that
  // depends on the frame and marks it changed.
  auto run = [](int threads, std::vector<int>& calls) {
    TARGB8888 movie;
    movie.SetSize(20, 20);
    movie.OnSetFrame = [&](int frame) {
      calls.push_back(frame);
      movie.FillRect(0, 0, 20, 20, 0xFF000000u | static_cast<uint32_t>(frame) * 0x010203u);
      movie.Changed();
    };
    auto still = Picture(kW, kH, 0x3C3C3C, true);
    TARGB8888CellDraw cd;
    cd.SetThreadCount(threads);
    cd.SetScreenSize(kW, kH);
    std::vector<uint32_t> frames;
    for (int f = 0; f < 6; ++f) {
      cd.AddImageRect(still.get(), 0, 0, 0, 0, 0, kW, kH, 0, 255, 0, 0xFFFFFF, 1);
      // The second argument picks the frame the hook is asked for, as the checks below confirm
      // with 10 + f, 40 + f and 70 + f.
      cd.AddImageRect(&movie, 10 + f, 10, 10, 0, 0, 20, 20, 1, 255, 0, 0xFFFFFF, 1);
      cd.AddImageRect(&movie, 40 + f, 10, 200, 0, 0, 20, 20, 2, 255, 0, 0xFFFFFF, 1);
      // Rows 100 to 129 span the band edge at row 120.
      cd.AddImageRect(&movie, 70 + f, 50, 100, 0, 0, 20, 30, 3, 255, 0, 0xFFFFFF, 1);  // across a band edge
      cd.Render(0, false, 0, 0, 1.0f, 1.0f, 65536);
      const std::vector<uint32_t> p = Pixels(cd);
      frames.insert(frames.end(), p.begin(), p.end());
      EXPECT_EQ(cd.Screen().ScanLine(15)[15], 0xFF000000u | (10u + f) * 0x010203u);
      EXPECT_EQ(cd.Screen().ScanLine(205)[15], 0xFF000000u | (40u + f) * 0x010203u);
      EXPECT_EQ(cd.Screen().ScanLine(115)[55], 0xFF000000u | (70u + f) * 0x010203u);
    }
    return frames;
  };
  std::vector<int> oneCalls, manyCalls;
  const std::vector<uint32_t> one = run(1, oneCalls), many = run(4, manyCalls);
  EXPECT_EQ(FirstDifference(one, many), -1);
  // The hook must see the same frames in the same order as in a one-thread run, not merely the
  // same pixels.
  EXPECT_EQ(oneCalls, manyCalls);
}

TEST(CellDrawParallel, ThreadCountComesFromTheMachineAndIsBounded) {
  TARGB8888CellDraw cd;
  EXPECT_GE(cd.ThreadCount(), 1);
  EXPECT_LE(cd.ThreadCount(), TARGB8888CellDraw::kMostThreads);
  // A count of 0 is raised to 1, and 64 is lowered to kMostThreads.
  cd.SetThreadCount(0);
  EXPECT_EQ(cd.ThreadCount(), 1);
  cd.SetThreadCount(64);
  EXPECT_EQ(cd.ThreadCount(), TARGB8888CellDraw::kMostThreads);
}

// A pass over the composed frame (a transition's crossfade) split into row
// pieces on the compositor's threads equals the pass over the whole frame,
// interlaced too.
TEST(CellDrawParallel, RowPiecesOfAPostPassEqualTheWholePass) {
  TScene scene;
  TARGB8888CellDraw cd;
  cd.SetThreadCount(4);
  cd.SetScreenSize(kW, kH);
  scene.Queue(cd, 3);
  cd.Render(0, false, 0, 0, 1.0f, 1.0f, 65536);
  for (const bool alternate : {false, true}) {
    auto whole = Picture(kW, kH, 0x55AA55, true), pieces = Picture(kW, kH, 0x55AA55, true);
    {
      TARGBFieldScope field(alternate, 1);
      scene.Back->CrossfadeTo(whole.get(), &cd.Screen(), 0, 0, 0, 0, kW, kH, 100);
    }
    constexpr int kRows = 37;  // pieces need not be whole bands
    // (250 + 36) / 37 gives 7 pieces: six of 37 rows and a last one of 28.
    cd.RunOnThreads((kH + kRows - 1) / kRows, [&](int piece, int) {
      // Each piece sets the field scope inside its own callback instead of relying on the
      // caller's.
      TARGBFieldScope field(alternate, 1);
      const int top = piece * kRows, bottom = std::min(top + kRows, kH);
      scene.Back->CrossfadeTo(pieces.get(), &cd.Screen(), 0, top, 0, top, kW, bottom, 100);
    });
    // This guards against a crossfade that changes nothing, which would make the next equality
    // hold trivially.
    EXPECT_NE(whole->PixelHash(), Picture(kW, kH, 0x55AA55, true)->PixelHash());
    EXPECT_EQ(whole->PixelHash(), pieces->PixelHash()) << "alternate lines " << alternate;
  }
}
