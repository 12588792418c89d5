// Transformed draws and filters in megapixels per second on one core, for
// the scalar, SSE2 and AVX2 paths side by side (argument: 0 scalar, 1 SSE2,
// 2 AVX2). The source is 1024 x 1024 with 60 % opaque, 30 % alpha-0 and
// 10 % partial pixels; draws go onto a 1920 x 1080 screen. A memcpy of the
// screen is the ceiling.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>

#include "bench_pixels.h"
#include "graphics/argb8888.h"
#include "graphics/cpu_dispatch.h"

using namespace vnrun;
using namespace vnrun::bench;

namespace {

// Built on the first call and kept for the rest of the process, so every benchmark and every level
// reads the same pixels and pays for building them only once.
TARGB8888& Source() {
  static auto src = MixedSource(kSrc, kSrc, 1);
  return *src;
}
// The same size as Source but built with 2 instead of 1, giving the crossfade and rule draws a
// second picture to read.
TARGB8888& Second() {
  static auto src = MixedSource(kSrc, kSrc, 2);
  return *src;
}

// Each source corner is centred on the origin, scaled, rotated by angle and moved to the screen
// centre. With angle 0, scale 1, a 1024 source and a 1920 screen, corner (0,0) lands at x = 960 -
// 512 = 448. Both texture coordinate sets get the source corners, so the second picture is sampled
// at the same place as the first.
TARGBQuad RotatedQuad(float angle, float scale) {
  TARGBQuad q;
  const float us[4] = {0, kSrc, kSrc, 0}, vs[4] = {0, 0, kSrc, kSrc};
  for (int i = 0; i < 4; ++i) {
    const float px = (us[i] - kSrc / 2.0f) * scale, py = (vs[i] - kSrc / 2.0f) * scale;
    q.x[i] = kScreenW / 2.0f + px * std::cos(angle) - py * std::sin(angle);
    q.y[i] = kScreenH / 2.0f + px * std::sin(angle) + py * std::cos(angle);
    q.u[i] = q.u2[i] = us[i];
    q.v[i] = q.v2[i] = vs[i];
  }
  return q;
}

void BM_MemcpyScreen(benchmark::State& state) {
  auto a = Screen(), b = Screen();
  // Four bytes per 32-bit pixel, the whole screen in one copy.
  const size_t bytes = size_t(kScreenW) * kScreenH * 4;
  for (auto _ : state) {
    std::memcpy(a->Bitmap()->Bits(), b->Bitmap()->Bits(), bytes);
    // Stops the copy from being treated as dead, since nothing reads the screen afterwards.
    benchmark::ClobberMemory();
  }
  // Counts screen pixels, the same unit as the full-screen draws, so this is the ceiling they are
  // measured against.
  Rate(state, double(kScreenW) * kScreenH);
}

// The whole source stretched over the whole screen.
void BM_DrawScaled(benchmark::State& state, uint32_t mulColour, int opacity, TBlendMode mode) {
  std::unique_ptr<TSimdLevelScope> scope;
  // When UseLevel refuses the argument, the benchmark returns before any timing. scope lives until
  // the function ends, so whatever it holds stays in force through the loop.
  if (!UseLevel(state, scope)) return;
  auto dst = Screen();
  for (auto _ : state)
    Source().DrawScaled(dst.get(), 0, 0, 0, kScreenW, kScreenH, 0, 0, kSrc, kSrc, mulColour, opacity, mode, 0,
                        kARGBAllRows);
  // Counts screen pixels, because the whole screen is written on each iteration.
  Rate(state, double(kScreenW) * kScreenH);
}

// The source turned by 30 degrees at its own size, in the middle of the screen.
void BM_DrawQuad(benchmark::State& state, uint32_t mulColour, int opacity, TBlendMode mode) {
  std::unique_ptr<TSimdLevelScope> scope;
  if (!UseLevel(state, scope)) return;
  auto dst = Screen();
  // 0.5236 radians is 30 degrees. Scale 1 keeps the source's own size.
  const TARGBQuad q = RotatedQuad(0.5236f, 1.0f);
  for (auto _ : state) Source().DrawQuad(dst.get(), q, 0, mulColour, opacity, mode, 0, kARGBAllRows);
  // Rotation keeps area, so at scale 1 the quad covers about kSrc * kSrc screen pixels, and that
  // is the count used.
  Rate(state, double(kSrc) * kSrc);
}

void BM_DrawQuadCrossfade(benchmark::State& state) {
  std::unique_ptr<TSimdLevelScope> scope;
  if (!UseLevel(state, scope)) return;
  auto dst = Screen();
  const TARGBQuad q = RotatedQuad(0.5236f, 1.0f);
  for (auto _ : state)
    Source().DrawQuadCrossfade(dst.get(), &Second(), q, 0, 0xFFFFFF, 255, 100, TBlendMode{2}, 0, kARGBAllRows);
  Rate(state, double(kSrc) * kSrc);
}

void BM_DrawQuadRule(benchmark::State& state) {
  std::unique_ptr<TSimdLevelScope> scope;
  if (!UseLevel(state, scope)) return;
  auto dst = Screen();
  const TARGBQuad q = RotatedQuad(0.5236f, 1.0f);
  for (auto _ : state)
    Source().DrawQuadRule(dst.get(), &Second(), q, 0, 0xFFFFFF, 255, 100, 3, TBlendMode{2}, 0, kARGBAllRows);
  Rate(state, double(kSrc) * kSrc);
}

void BM_FillQuad(benchmark::State& state) {
  std::unique_ptr<TSimdLevelScope> scope;
  if (!UseLevel(state, scope)) return;
  auto dst = Screen();
  const TARGBQuad q = RotatedQuad(0.5236f, 1.0f);
  // Fills the same rotated quad, so the pixel count matches the textured quad draws.
  for (auto _ : state) dst->FillQuad(q, 0, 0x804020, 128, TBlendMode{2}, 0, kARGBAllRows);
  Rate(state, double(kSrc) * kSrc);
}

// Filters on a copy of the 1024 x 1024 source (the copy is not timed).
template <class F>
void Filter(benchmark::State& state, F apply) {
  std::unique_ptr<TSimdLevelScope> scope;
  if (!UseLevel(state, scope)) return;
  TARGB8888 img(false);
  for (auto _ : state) {
    // The filters change img in place. Reassigning it from the source on each iteration, outside
    // the timed part, keeps every run working on the same input instead of on the last run's
    // result.
    state.PauseTiming();
    img.Assign(&Source());
    state.ResumeTiming();
    apply(img);
  }
  Rate(state, double(kSrc) * kSrc);
}

// The bilinear copy alone: the middle of the source enlarged 1.3 times.
void BM_StretchCopy(benchmark::State& state) {
  std::unique_ptr<TSimdLevelScope> scope;
  if (!UseLevel(state, scope)) return;
  TARGB8888 dst(false);
  dst.SetSize(kSrc, kSrc);
  // The source rectangle runs from 118 to 906, which is 788 pixels wide and centred because 118 +
  // 906 = 1024. Stretching it to 1024 enlarges it by 1024 / 788, about 1.3.
  for (auto _ : state) Source().StretchCopy(&dst, 0, 0, kSrc, kSrc, 118, 118, 906, 906);
  Rate(state, double(kSrc) * kSrc);
}

void BM_Zoom(benchmark::State& state) {
  // Zooms about 512, 512, the middle of the 1024 source.
  Filter(state, [](TARGB8888& m) { m.Zoom(512, 512, 1.3f, 1.3f); });
}
void BM_Blur(benchmark::State& state) {
  Filter(state, [](TARGB8888& m) { m.Blur(9, 9); });
}
void BM_Gamma(benchmark::State& state) {
  Filter(state, [](TARGB8888& m) { m.Gamma(1.8f); });
}
void BM_Chroma(benchmark::State& state) {
  Filter(state, [](TARGB8888& m) { m.Chroma(-0.5f); });
}
void BM_ShrinkDraw(benchmark::State& state) {
  std::unique_ptr<TSimdLevelScope> scope;
  if (!UseLevel(state, scope)) return;
  TARGB8888 dst(false);
  dst.SetSize(256, 256);
  for (auto _ : state) Source().ShrinkDraw(&dst, 0, 0, 256, 256, 0, 0, kSrc, kSrc);
  Rate(state, double(kSrc) * kSrc);  // source pixels read
}

}  // namespace

BENCHMARK(BM_MemcpyScreen);
// Appends arguments 0, 1 and 2 to each registration, so every benchmark runs once per path.
#define LEVELS ->Arg(0)->Arg(1)->Arg(2)
// Each capture gets its own name suffix and fixes the multiply colour, opacity and blend mode
// passed to BM_DrawScaled.
BENCHMARK_CAPTURE(BM_DrawScaled, alpha, 0xFFFFFF, 255, TBlendMode::Alpha) LEVELS;
BENCHMARK_CAPTURE(BM_DrawScaled, alpha_opacity, 0xFFFFFF, 200, TBlendMode::Alpha) LEVELS;
BENCHMARK_CAPTURE(BM_DrawScaled, alpha_colour, 0xC08040, 200, TBlendMode::Alpha) LEVELS;
BENCHMARK_CAPTURE(BM_DrawScaled, copy, 0xFFFFFF, 255, TBlendMode::Copy) LEVELS;
BENCHMARK_CAPTURE(BM_DrawQuad, alpha, 0xFFFFFF, 255, TBlendMode::Alpha) LEVELS;
BENCHMARK_CAPTURE(BM_DrawQuad, alpha_opacity, 0xFFFFFF, 200, TBlendMode::Alpha) LEVELS;
BENCHMARK_CAPTURE(BM_DrawQuad, alpha_colour, 0xC08040, 200, TBlendMode::Alpha) LEVELS;
BENCHMARK(BM_DrawQuadCrossfade) LEVELS;
BENCHMARK(BM_DrawQuadRule) LEVELS;
BENCHMARK(BM_FillQuad) LEVELS;
BENCHMARK(BM_StretchCopy) LEVELS;
BENCHMARK(BM_Zoom) LEVELS;
BENCHMARK(BM_Blur) LEVELS;
BENCHMARK(BM_Gamma) LEVELS;
BENCHMARK(BM_Chroma) LEVELS;
BENCHMARK(BM_ShrinkDraw) LEVELS;

BENCHMARK_MAIN();
