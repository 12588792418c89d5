// Scalar reference of the pixel kernels: one channel at a time, written for
// clarity; the SSE2 and AVX2 tables must give the same bits.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "graphics/blend.h"
#include "graphics/cpu_dispatch.h"

namespace vnrun {

namespace {

// c selects a byte: 0 blue, 1 green, 2 red, 3 alpha.
inline int Ch(uint32_t p, int c) { return static_cast<int>((p >> (c * 8)) & 255); }
inline uint32_t Sat(int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); }

// The skip tests the raw source alpha before the colour stage, so an add colour cannot make a
// transparent source pixel visible.
template <int Stage, int Kernel>
void BlendRowScalar(uint32_t* dst, const uint32_t* src, int n, uint32_t mulWord, uint32_t addWord) {
  for (int i = 0; i < n; ++i) {
    const uint32_t s = src[i];
    if ((s >> 24) == 0) continue;
    dst[i] = ARGBBlendPixel(Kernel, ARGBColourStage(s, static_cast<TColourKernel>(Stage), mulWord, addWord), dst[i]);
  }
}

// A fill has no colour stage and no alpha-0 skip; every pixel of the row is written.
template <int Kernel>
void FillRowScalar(uint32_t* out, const uint32_t* d, int n, uint32_t colour) {
  for (int i = 0; i < n; ++i) out[i] = ARGBBlendPixel(Kernel, colour, d[i]);
}

void CopyRowScalar(uint32_t* dst, const uint32_t* src, int n) {
  // memmove tolerates overlapping rows, and a count of 0 or less writes nothing.
  if (n > 0) std::memmove(dst, src, static_cast<size_t>(n) * 4);
}
void SetRowScalar(uint32_t* dst, int n, uint32_t colour) { std::fill(dst, dst + std::max(n, 0), colour); }

// f 0 returns a, and larger f moves toward b. For example, x 100, y 200 and f 64 give 100 + ((100
// * 64) >> 7) = 150.
inline uint32_t MixPixel(uint32_t a, uint32_t b, int f) {
  uint32_t out = 0;
  for (int c = 0; c < 4; ++c) {
    int x = Ch(a, c), y = Ch(b, c);
    out |= Sat(x + (((y - x) * f) >> 7)) << (c * 8);
  }
  return out;
}

void CrossfadeRowScalar(uint32_t* out, const uint32_t* a, const uint32_t* b, int n, int f) {
  for (int i = 0; i < n; ++i) out[i] = MixPixel(a[i], b[i], f);
}

void RuleRowScalar(uint32_t* out, const uint32_t* a, const uint32_t* b, int n, int offset, int shift) {
  for (int i = 0; i < n; ++i) {
    int r = static_cast<int>(a[i] >> 24);
    // Multiplying by 1 << shift avoids shifting a negative difference. For example, r 150, offset
    // 100 and shift 2 give 200, so f is 100; r at or below offset gives f 0 and out equals a.
    int c = std::clamp((r - offset) * (1 << shift), 0, 255);
    out[i] = MixPixel(a[i], b[i], c >> 1);
  }
}

void AverageRowScalar(uint32_t* dst, const uint32_t* src, int n) {
  for (int i = 0; i < n; ++i) {
    uint32_t out = 0;
    // Halving each side first keeps the sum at 254 or less, so no channel carries into the next.
    // For example, 255 and 255 give 254.
    for (int c = 0; c < 4; ++c) out |= static_cast<uint32_t>((Ch(src[i], c) >> 1) + (Ch(dst[i], c) >> 1)) << (c * 8);
    dst[i] = out;
  }
}

void SetAlphaRowScalar(uint32_t* dst, int n, uint32_t alpha) {
  for (int i = 0; i < n; ++i) dst[i] = (dst[i] & 0xFFFFFFu) | (alpha << 24);
}
void BlueToAlphaRowScalar(uint32_t* dst, const uint32_t* b, int n) {
  for (int i = 0; i < n; ++i) dst[i] = (dst[i] & 0xFFFFFFu) | ((b[i] & 255u) << 24);
}

void ToSurface32Scalar(uint8_t* out, const uint32_t* src, int n) {
  for (int i = 0; i < n; ++i) {
    // The surface pixel always gets alpha 255 whatever the source alpha.
    uint32_t p = src[i] | 0xFF000000u;
    std::memcpy(out + i * 4, &p, 4);
  }
}
void ToSurface24Scalar(uint8_t* out, const uint32_t* src, int n) {
  for (int i = 0; i < n; ++i) {
    // The alpha byte is dropped and bytes go out as blue, green, red.
    out[i * 3 + 0] = static_cast<uint8_t>(src[i]);
    out[i * 3 + 1] = static_cast<uint8_t>(src[i] >> 8);
    out[i * 3 + 2] = static_cast<uint8_t>(src[i] >> 16);
  }
}
void ToSurface565Scalar(uint8_t* out, const uint32_t* src, int n) {
  for (int i = 0; i < n; ++i) {
    uint32_t p = src[i];
    // Blue takes bits 0-4, green bits 5-10 and red bits 11-15, so white 0xFFFFFF gives 0xFFFF.
    uint16_t v =
        static_cast<uint16_t>(((p & 255) >> 3) | (((p >> 8) & 255) >> 2) << 5 | (((p >> 16) & 255) >> 3) << 11);
    std::memcpy(out + i * 2, &v, 2);
  }
}
void ToSurface555Scalar(uint8_t* out, const uint32_t* src, int n) {
  for (int i = 0; i < n; ++i) {
    uint32_t p = src[i];
    // Five bits per channel leave the top bit 0, so white gives 0x7FFF.
    uint16_t v =
        static_cast<uint16_t>(((p & 255) >> 3) | (((p >> 8) & 255) >> 3) << 5 | (((p >> 16) & 255) >> 3) << 10);
    std::memcpy(out + i * 2, &v, 2);
  }
}

template <int Stage>
constexpr void FillStage(TBlendRowFn (&row)[10]) {
  // SelectBlendKernel never answers 0, so slot 0 is never called.
  row[0] = nullptr;
  row[1] = &BlendRowScalar<Stage, 1>;
  row[2] = &BlendRowScalar<Stage, 2>;
  row[3] = &BlendRowScalar<Stage, 3>;
  row[4] = &BlendRowScalar<Stage, 4>;
  row[5] = &BlendRowScalar<Stage, 5>;
  row[6] = &BlendRowScalar<Stage, 6>;
  row[7] = &BlendRowScalar<Stage, 7>;
  row[8] = &BlendRowScalar<Stage, 8>;
  row[9] = &BlendRowScalar<Stage, 9>;
}

// Value-initialising k leaves FillRow[0] null.
TBlendKernels MakeScalar() {
  TBlendKernels k{};
  k.Name = "scalar";
  FillStage<0>(k.BlendRow[0]);
  FillStage<1>(k.BlendRow[1]);
  FillStage<2>(k.BlendRow[2]);
  FillStage<3>(k.BlendRow[3]);
  k.FillRow[1] = &FillRowScalar<1>;
  k.FillRow[2] = &FillRowScalar<2>;
  k.FillRow[3] = &FillRowScalar<3>;
  k.FillRow[4] = &FillRowScalar<4>;
  k.FillRow[5] = &FillRowScalar<5>;
  k.FillRow[6] = &FillRowScalar<6>;
  k.FillRow[7] = &FillRowScalar<7>;
  k.FillRow[8] = &FillRowScalar<8>;
  k.FillRow[9] = &FillRowScalar<9>;
  k.CopyRow = &CopyRowScalar;
  k.SetRow = &SetRowScalar;
  k.CrossfadeRow = &CrossfadeRowScalar;
  k.RuleRow = &RuleRowScalar;
  k.AverageRow = &AverageRowScalar;
  k.SetAlphaRow = &SetAlphaRowScalar;
  k.BlueToAlphaRow = &BlueToAlphaRowScalar;
  k.ToSurface32 = &ToSurface32Scalar;
  k.ToSurface24 = &ToSurface24Scalar;
  k.ToSurface565 = &ToSurface565Scalar;
  k.ToSurface555 = &ToSurface555Scalar;
  return k;
}

}  // namespace

TColourKernel SelectColourKernel(uint32_t addWord, uint32_t mulWord) {
  // An all-ones multiply word skips the multiply step. Multiplying by 255 is not exact, since (255
  // * 255) >> 8 is 254.
  if (mulWord == 0xFFFFFFFFu) return addWord == 0 ? TColourKernel::None : TColourKernel::Add;
  return addWord == 0 ? TColourKernel::Multiply : TColourKernel::MultiplyAdd;
}

int SelectBlendKernel(TBlendMode mode) {
  // The top bit of the mode is ignored, so mode 130 blends as alpha. Modes 0, 1 and 10..127 copy.
  int m = static_cast<int>(mode) & 127;
  return (m >= 2 && m <= 9) ? m : kKernelCopy;
}

uint32_t ARGBColourStage(uint32_t s, TColourKernel kernel, uint32_t mulWord, uint32_t addWord) {
  const int k = static_cast<int>(kernel);
  uint32_t out = 0;
  for (int c = 0; c < 4; ++c) {
    int v = Ch(s, c);
    // Bit 0 of the kernel number turns on the multiply and bit 1 turns on the saturating add;
    // MultiplyAdd (3) does both in that order.
    if (k & 1) v = (v * Ch(mulWord, c)) >> 8;
    if (k & 2) v = std::min(v + Ch(addWord, c), 255);
    out |= static_cast<uint32_t>(v) << (c * 8);
  }
  return out;
}

uint32_t ARGBBlendPixel(int kernel, uint32_t s, uint32_t d) {
  if (kernel == kKernelCopy) return s;
  // The staged alpha drives both the mix factor f and the source weighting of screen, add and
  // subtract.
  const int a = Ch(s, 3);
  const int f = (255 - a) >> 1;
  uint32_t out = 0;
  for (int c = 0; c < 4; ++c) {
    const int sc = Ch(s, c);
    int dc = Ch(d, c);
    auto mix = [&](int x) { return x + (((dc - x) * f) >> 7); };
    int r = 0;
    switch (kernel) {
      case kKernelAlpha:
        r = mix(sc);
        break;
      case kKernelScreen: {
        int p = (sc * a) >> 8;
        r = p + dc - ((p * dc) >> 8);
        break;
      }
      case kKernelMultiply:
        r = mix((sc * dc) >> 8);
        break;
      case kKernelDifference: {
        // On the alpha channel the destination is taken as 0, so x is the source alpha, and the
        // result then mixes toward 0.
        if (c == 3) dc = 0;
        int x = std::abs(sc - dc);
        r = x + (((dc - x) * f) >> 7);
        break;
      }
      case kKernelLighten:
        r = mix(std::max(sc, dc));
        break;
      case kKernelDarken:
        r = mix(std::min(sc, dc));
        break;
      case kKernelAdd:
        // Add and subtract do not mix; the alpha channel is treated the same way, and Sat clamps
        // to 0..255.
        r = ((sc * a) >> 8) + dc;
        break;
      case kKernelSubtract:
        r = dc - ((sc * a) >> 8);
        break;
      default:
        r = sc;
        break;
    }
    out |= Sat(r) << (c * 8);
  }
  return out;
}

const TBlendKernels& BlendKernelsScalar() {
  // The table is built once, on the first call; C++ makes that initialisation thread-safe.
  static const TBlendKernels kernels = MakeScalar();
  return kernels;
}

const TBlendKernels& BlendKernels() {
  // ActiveSimdLevel decides which table every caller of BlendKernels gets.
  switch (ActiveSimdLevel()) {
    case TSimdLevel::Avx2:
      return BlendKernelsAvx2();
    case TSimdLevel::Sse2:
      return BlendKernelsSse2();
    default:
      return BlendKernelsScalar();
  }
}

}  // namespace vnrun
