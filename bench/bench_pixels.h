// Shared by the pixel benchmarks: a source with the usual mix of opaque,
// hidden and translucent pixels, a filled screen, the SIMD level argument and
// the megapixel rate.
#pragma once

#include <cstdint>
#include <memory>
#include <random>

#include <benchmark/benchmark.h>

#include "graphics/argb8888.h"
#include "graphics/cpu_dispatch.h"

namespace vnrun::bench {

constexpr int kScreenW = 1920, kScreenH = 1080, kSrc = 1024;

// 60 % opaque, 30 % alpha 0, 10 % partial alpha.
inline std::unique_ptr<TARGB8888> MixedSource(int w, int h, unsigned seed) {
  auto img = std::make_unique<TARGB8888>(false);
  img->SetSize(w, h);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t colour = rng() & 0xFFFFFF, pick = rng() % 10;
      const uint32_t alpha = pick < 6 ? 255 : pick < 9 ? 0 : 1 + rng() % 254;
      img->ScanLine(y)[x] = alpha << 24 | colour;
    }
  img->UpdateTransparent();
  return img;
}

inline std::unique_ptr<TARGB8888> Screen(uint32_t colour = 0xFF336699) {
  auto img = std::make_unique<TARGB8888>(false);
  img->SetSize(kScreenW, kScreenH);
  img->FillRect(0, 0, kScreenW, kScreenH, colour);
  return img;
}

// Forces the level of the argument; false (and the benchmark skipped) when
// the processor lacks it.
inline bool UseLevel(benchmark::State& state, std::unique_ptr<TSimdLevelScope>& scope) {
  const auto level = static_cast<TSimdLevel>(state.range(0));
  if (level > DetectedSimdLevel()) {
    state.SkipWithError("level not available on this processor");
    return false;
  }
  scope = std::make_unique<TSimdLevelScope>(level);
  state.SetLabel(SimdLevelName(level));
  return true;
}

inline void Rate(benchmark::State& state, double pixelsPerIteration) {
  state.counters["MP/s"] = benchmark::Counter(pixelsPerIteration * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace vnrun::bench
