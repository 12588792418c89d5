#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "graphics/cpu_dispatch.h"
#include "graphics/pixel_rows.h"

namespace vnrun {
namespace {

// Every level's kernels against the scalar reference, at lengths around the
// vector widths, with guard pixels after the row that must stay untouched.
TEST(PixelRows, EveryLevelMatchesTheScalarReference) {
  using TKernel = void (*)(uint32_t*, const uint8_t*, int);
  struct TCase {
    const char* name;
    TKernel TPixelRowKernels::*kernel;
    int bytesPerPixel;
  };
  const TCase cases[] = {{"bgr", &TPixelRowKernels::BgrToArgb, 3},
                         {"grey", &TPixelRowKernels::GreyToArgb, 1},
                         {"grey to alpha", &TPixelRowKernels::GreyToAlpha, 1},
                         {"565", &TPixelRowKernels::Rgb565ToArgb, 2},
                         {"4444", &TPixelRowKernels::Argb4444ToArgb, 2}};
  std::mt19937 rng(7);
  const TPixelRowKernels& scalar = PixelRowKernelsScalar();
  for (const TPixelRowKernels* level : {&PixelRowKernelsSse2(), &PixelRowKernelsAvx2()}) {
    if (level == &PixelRowKernelsAvx2() && DetectedSimdLevel() < TSimdLevel::Avx2) continue;
    for (const TCase& c : cases) {
      for (int n = 0; n <= 70; ++n) {
        SCOPED_TRACE(std::string(level->name) + " " + c.name + " n=" + std::to_string(n));
        // The source ends exactly after its n pixels: a read past it is an
        // error under AddressSanitizer.
        std::vector<uint8_t> src(static_cast<size_t>(n) * c.bytesPerPixel);
        for (auto& b : src) b = static_cast<uint8_t>(rng());
        std::vector<uint32_t> expected(n + 4), actual(n + 4);
        for (size_t i = 0; i < expected.size(); ++i) expected[i] = actual[i] = rng();
        (scalar.*c.kernel)(expected.data(), src.data(), n);
        (level->*c.kernel)(actual.data(), src.data(), n);
        ASSERT_EQ(actual, expected);
      }
    }
  }
}

TEST(PixelRows, ExpansionRules) {
  uint32_t out[2];
  const uint8_t white565[] = {0xFF, 0xFF, 0x00, 0x00};
  PixelRowKernelsScalar().Rgb565ToArgb(out, white565, 2);
  EXPECT_EQ(out[0], 0xFFFBFFFBu);
  EXPECT_EQ(out[1], 0xFF000000u);
  const uint8_t argb4444[] = {0x0F, 0xF0};  // alpha 15, red 0, green 0, blue 15
  PixelRowKernelsScalar().Argb4444ToArgb(out, argb4444, 1);
  EXPECT_EQ(out[0], 0xFF0000FFu);
}

}  // namespace
}  // namespace vnrun
