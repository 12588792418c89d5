/*
 * Plain reference kernels: each function walks the pixels one at a time and treats every 32-bit
 * pixel as four byte channels, low byte first. They are collected into one table in the field
 * order of TFilterKernels. FilterKernels passes that table, together with the SSE2 and AVX2
 * tables, to PickKernels, which returns one of them. The vector kernels call back into this table
 * for row tails and for cases they hand over.
 */
#include "graphics/filter_kernels.h"

#include "graphics/cpu_dispatch.h"

#include <algorithm>

namespace vnrun {
namespace {

// Channel c of p, where 0 is the low byte (blue in memory order) and 3 is the high byte (alpha).
inline uint32_t Ch(uint32_t p, int c) { return (p >> (8 * c)) & 255; }

void StretchRowScalar(uint32_t* out, const uint32_t* r0, const uint32_t* r1, int width, int32_t fx0, int32_t stepX,
                      int wy, int n) {
  int32_t fx = fx0;
  for (int i = 0; i < n; ++i, fx += stepX) {
    // Example: fx = 1536 gives x0 = 1 and wx = 512 >> 3 = 64, so channel values 100 and 200 mix to
    // (100 x 63 + 200 x 64) >> 7 = 19100 >> 7 = 149.
    int x0 = fx >> 10, x1 = x0 + 1;
    if (x0 >= width - 1) x0 = x1 = width - 1;
    const uint32_t wx = static_cast<uint32_t>(fx & 1023) >> 3;
    uint32_t s = 0;
    for (int c = 0; c < 4; ++c) {
      // The weights sum to 127, not 128: each stage loses a little, by design.
      const uint32_t top = (Ch(r0[x0], c) * (127 - wx) + Ch(r0[x1], c) * wx) >> 7;
      const uint32_t bottom = (Ch(r1[x0], c) * (127 - wx) + Ch(r1[x1], c) * wx) >> 7;
      s |= ((top * (127 - static_cast<uint32_t>(wy)) + bottom * static_cast<uint32_t>(wy)) >> 7) << (8 * c);
    }
    out[i] = s;
  }
}

void ColumnAddScalar(int32_t* sums, const uint32_t* row, int width, int mult) {
  for (int x = 0; x < width; ++x)
    for (int c = 0; c < 4; ++c) sums[4 * x + c] += mult * static_cast<int32_t>(Ch(row[x], c));
}

void ColumnUpdateScalar(int32_t* sums, const uint32_t* add, const uint32_t* sub, int width) {
  for (int x = 0; x < width; ++x)
    for (int c = 0; c < 4; ++c)
      sums[4 * x + c] += static_cast<int32_t>(Ch(add[x], c)) - static_cast<int32_t>(Ch(sub[x], c));
}

void BoxRowScalar(uint32_t* out, const int32_t* sums, int width, int rx, int count) {
  int32_t s[4];
  const int inside = std::min(rx, width - 1);
  for (int c = 0; c < 4; ++c) {
    // The window of x = 0 covers [-rx, rx]: rx + 1 copies of column 0, then columns 1 to inside,
    // then rx - inside copies of the last column for indexes past it. With width 3 and rx 2 this
    // is 3 c0 + c1 + c2.
    s[c] = (rx + 1) * sums[c] + (rx - inside) * sums[4 * (width - 1) + c];
    for (int i = 1; i <= inside; ++i) s[c] += sums[4 * i + c];
  }
  for (int x = 0; x < width; ++x) {
    uint32_t p = 0;
    for (int c = 0; c < 4; ++c) p |= static_cast<uint32_t>(s[c] / count) << (8 * c);
    out[x] = p;
    // Slides the window one step: the clamped column entering on the right is added and the
    // clamped one leaving on the left is removed, so each output costs one add per channel.
    const int leave = std::max(x - rx, 0), enter = std::min(x + rx + 1, width - 1);
    for (int c = 0; c < 4; ++c) s[c] += sums[4 * enter + c] - sums[4 * leave + c];
  }
}

void LutRowScalar(uint32_t* px, int n, const uint32_t* lut) {
  for (int i = 0; i < n; ++i) {
    const uint32_t p = px[i];
    // Alpha passes through unchanged; the table words are already shifted into their channel's
    // bits, so the three look-ups are simply ORed.
    px[i] = (p & 0xFF000000u) | lut[(p >> 16) & 255] | lut[256 + ((p >> 8) & 255)] | lut[512 + (p & 255)];
  }
}

void ChromaRowScalar(uint32_t* px, int n, int p, int q) {
  for (int i = 0; i < n; ++i) {
    const uint32_t v = px[i];
    const int b = static_cast<int>(v & 255), g = static_cast<int>((v >> 8) & 255),
              r = static_cast<int>((v >> 16) & 255);
    // A negative numerator clamps to 0 whichever way the shift rounds.
    const int nr = std::clamp((r * q + (g + b) * p) >> 8, 0, 255);
    const int ng = std::clamp((g * q + (r + b) * p) >> 8, 0, 255);
    const int nb = std::clamp((b * q + (r + g) * p) >> 8, 0, 255);
    px[i] = (v & 0xFF000000u) | static_cast<uint32_t>(nr << 16 | ng << 8 | nb);
  }
}

void BlockSumsScalar(uint64_t* sums, const uint32_t* top, ptrdiff_t rowStep, int col0, int32_t stepX, int bw, int bh,
                     int n) {
  for (int i = 0; i < n; ++i) {
    // The offset is computed in 64 bits so that i x stepX cannot overflow on long rows.
    const uint32_t* start = top + col0 + ((static_cast<int64_t>(i) * stepX) >> 10);
    uint64_t s[4] = {0, 0, 0, 0};
    for (int k = 0; k < bh; ++k) {
      const uint32_t* row = start + k * rowStep;
      for (int x = 0; x < bw; ++x)
        for (int c = 0; c < 4; ++c) s[c] += Ch(row[x], c);
    }
    for (int c = 0; c < 4; ++c) sums[4 * i + c] = s[c];
  }
}

const TFilterKernels kScalar = {"scalar",     StretchRowScalar, ColumnAddScalar, ColumnUpdateScalar,
                                BoxRowScalar, LutRowScalar,     ChromaRowScalar, BlockSumsScalar};

}  // namespace

const TFilterKernels& FilterKernelsScalar() { return kScalar; }

const TFilterKernels& FilterKernels() {
  return PickKernels(FilterKernelsScalar(), FilterKernelsSse2(), FilterKernelsAvx2());
}

}  // namespace vnrun
