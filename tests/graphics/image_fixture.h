// Small images for the drawing tests, built and read top row first.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "graphics/argb8888.h"
#include "graphics/cpu_dispatch.h"

namespace vnrun::testimg {

using Pixels = std::vector<uint32_t>;  // top row first

// Copies px row by row into a new w by h image; px must hold at least w*h pixels.
inline std::unique_ptr<TARGB8888> MakeImage(int w, int h, const Pixels& px) {
  auto img = std::make_unique<TARGB8888>(false);
  img->SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img->ScanLine(y)[x] = px[static_cast<size_t>(y) * w + x];
  // The pixels were written straight through ScanLine, so the transparency state is refreshed from
  // them.
  img->UpdateTransparent();
  return img;
}

inline std::unique_ptr<TARGB8888> Uniform(int w, int h, uint32_t c) {
  return MakeImage(w, h, Pixels(static_cast<size_t>(w) * h, c));
}

inline Pixels Read(const TARGB8888& img) {
  Pixels out;
  for (int y = 0; y < img.GetHeight(); ++y)
    for (int x = 0; x < img.GetWidth(); ++x) out.push_back(img.ScanLine(y)[x]);
  return out;
}

// The same seed always gives the same pixels, and each 32-bit value, alpha included, is random.
inline Pixels RandomPixels(int n, unsigned seed) {
  std::mt19937 rng(seed);
  Pixels v(n);
  for (auto& p : v) p = rng();
  return v;
}

// Runs a test once per SIMD level the processor has.
class LevelTest : public ::testing::TestWithParam<TSimdLevel> {
 protected:
  void SetUp() override {
    // A level above what the processor supports is skipped, not failed.
    if (GetParam() > DetectedSimdLevel()) GTEST_SKIP() << "processor lacks " << SimdLevelName(GetParam());
    // Held for the whole test, so the chosen level is in force while it runs.
    scope_ = std::make_unique<TSimdLevelScope>(GetParam());
  }

 private:
  std::unique_ptr<TSimdLevelScope> scope_;
};

// Instantiates the suite once each for scalar, SSE2 and AVX2, naming each instance by its level.
#define VNRUN_INSTANTIATE_LEVELS(suite)                                                                              \
  INSTANTIATE_TEST_SUITE_P(Levels, suite, ::testing::Values(TSimdLevel::Scalar, TSimdLevel::Sse2, TSimdLevel::Avx2), \
                           [](const auto& info) { return std::string(SimdLevelName(info.param)); })

}  // namespace vnrun::testimg
