// 1:1 draws per blend mode, with and without the colour stage, transition
// blends and surface conversion, in megapixels per second on one core, for
// the scalar, SSE2 and AVX2 paths side by side (first argument: 0 scalar,
// 1 SSE2, 2 AVX2). The source is 1024 x 1024 with 60 % opaque, 30 % alpha-0
// and 10 % partial pixels, drawn onto a 1920 x 1080 screen. A memcpy of the
// screen's size, in screen pixels per second, is the ceiling.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench_pixels.h"
#include "graphics/argb8888.h"
#include "graphics/blend.h"
#include "graphics/cpu_dispatch.h"
#include "graphics/surface_convert.h"

using namespace vnrun;
using namespace vnrun::bench;

namespace {

TARGB8888& Source() {
  static auto src = MixedSource(kSrc, kSrc, 1);
  return *src;
}

// Arguments: level, mode, colour stage (0 none, 1 multiply colour with
// opacity 200 and an add colour, 2 opacity 200 alone).
void BM_Draw(benchmark::State& state) {
  std::unique_ptr<TSimdLevelScope> scope;
  if (!UseLevel(state, scope)) return;
  const auto mode = static_cast<TBlendMode>(state.range(1));
  uint32_t mul = 0xFFFFFF, add = 0;
  int opacity = 255;
  if (state.range(2) == 1) {
    mul = 0xE0C0A0;
    add = 0x101010;
    opacity = 200;
  } else if (state.range(2) == 2) {
    opacity = 200;
  }
  auto screen = Screen(0xFF336699);
  TARGB8888& src = Source();
  for (auto _ : state) {
    src.Draw(screen.get(), add, 448, 28, 0, 0, kSrc, kSrc, mul, opacity, mode, 0, kARGBAllRows);
    benchmark::ClobberMemory();
  }
  Rate(state, static_cast<double>(kSrc) * kSrc);
}

void DrawArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"level", "mode", "colour"});
  for (int mode = 1; mode <= 9; ++mode)
    for (int colour : {0, 1})
      for (int level = 0; level <= 2; ++level) b->Args({level, mode, colour});
  for (int level = 0; level <= 2; ++level) b->Args({level, 2, 2});  // the alpha blend with opacity
}
BENCHMARK(BM_Draw)->Apply(DrawArgs)->Unit(benchmark::kMicrosecond);

// The pipeline alone on one 1024-pixel row that stays in the L1 cache: the
// compute rate of the alpha blend with opacity, without the memory traffic.
void BM_AlphaRowInCache(benchmark::State& state) {
  std::unique_ptr<TSimdLevelScope> scope;
  if (!UseLevel(state, scope)) return;
  const uint32_t* src = Source().ScanLine(0);
  std::vector<uint32_t> dst(kSrc, 0xFF336699u);
  const TBlendRowFn row = BlendKernels().BlendRow[static_cast<int>(TColourKernel::Multiply)][kKernelAlpha];
  for (auto _ : state) {
    row(dst.data(), src, kSrc, ARGBMultiplyWord(0xFFFFFF, 200), 0);
    benchmark::ClobberMemory();
  }
  Rate(state, kSrc);
}
BENCHMARK(BM_AlphaRowInCache)->ArgName("level")->DenseRange(0, 2);

// The ceiling: one memcpy of the screen's size.
void BM_MemcpyScreen(benchmark::State& state) {
  std::vector<uint32_t> a(static_cast<size_t>(kScreenW) * kScreenH, 1), b(a.size(), 2);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  Rate(state, static_cast<double>(kScreenW) * kScreenH);
}
BENCHMARK(BM_MemcpyScreen)->Unit(benchmark::kMicrosecond);

// Full-screen transition blends (argument 1: 0 crossfade, 1 rule dissolve,
// 2 average, 3 colour blend).
void BM_Transition(benchmark::State& state) {
  std::unique_ptr<TSimdLevelScope> scope;
  if (!UseLevel(state, scope)) return;
  auto a = MixedSource(kScreenW, kScreenH, 3), b = MixedSource(kScreenW, kScreenH, 4);
  auto out = Screen(0);
  const int kind = static_cast<int>(state.range(1));
  for (auto _ : state) {
    switch (kind) {
      case 0:
        a->CrossfadeTo(out.get(), b.get(), 0, 0, 0, 0, kScreenW, kScreenH, 100);
        break;
      case 1:
        a->RuleDissolveTo(out.get(), b.get(), 0, 0, 0, 0, kScreenW, kScreenH, 100, 4);
        break;
      case 2:
        a->AverageTo(out.get(), 0, 0, 0, 0, kScreenW, kScreenH);
        break;
      default:
        a->ColourBlendTo(out.get(), 0, 0, kScreenW, kScreenH, 0x80FF8040u, TBlendMode{2});
        break;
    }
    benchmark::ClobberMemory();
  }
  Rate(state, static_cast<double>(kScreenW) * kScreenH);
}
BENCHMARK(BM_Transition)
    ->ArgNames({"level", "kind"})
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMicrosecond);

// Conversion of the screen into a back buffer (argument 1: bits per pixel,
// 15 meaning 5-5-5).
void BM_Surface(benchmark::State& state) {
  std::unique_ptr<TSimdLevelScope> scope;
  if (!UseLevel(state, scope)) return;
  auto screen = MixedSource(kScreenW, kScreenH, 5);
  const int depth = static_cast<int>(state.range(1));
  TSurfaceDesc desc;
  desc.Width = kScreenW;
  desc.Height = kScreenH;
  desc.Format.BitCount = depth == 15 ? 16 : depth;
  desc.Format.GMask = depth == 16 ? 0x07E0 : depth == 15 ? 0x03E0 : 0xFF00;
  desc.Pitch = kScreenW * (desc.Format.BitCount / 8);
  std::vector<uint8_t> mem(static_cast<size_t>(desc.Pitch) * kScreenH);
  desc.Bits = mem.data();
  for (auto _ : state) {
    ARGBConvertSurfaceRows(screen.get(), desc, 0, 0, 0, 0, kScreenW, kScreenH);
    benchmark::ClobberMemory();
  }
  Rate(state, static_cast<double>(kScreenW) * kScreenH);
}
BENCHMARK(BM_Surface)
    ->ArgNames({"level", "depth"})
    ->ArgsProduct({{0, 1, 2}, {32, 24, 16, 15}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
