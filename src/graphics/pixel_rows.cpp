/*
 * Scalar reference kernels for the row conversions. All three tables (scalar, SSE2 and AVX2) are
 * handed to PickKernels, which picks the one in use.
 */
#include "graphics/pixel_rows.h"

#include "graphics/cpu_dispatch.h"

namespace vnrun {
namespace {

void BgrToArgbScalar(uint32_t* dst, const uint8_t* src, int n) {
  // Each pixel takes three source bytes in memory order blue, green, red and places them in the
  // low three bytes.
  for (int x = 0; x < n; ++x, src += 3)
    dst[x] = 0xFF000000u | static_cast<uint32_t>(src[2]) << 16 | static_cast<uint32_t>(src[1]) << 8 | src[0];
}

void GreyToArgbScalar(uint32_t* dst, const uint8_t* src, int n) {
  // Multiplying by 0x010101 copies the grey byte into blue, green and red; for example, 0x80 gives
  // 0xFF808080.
  for (int x = 0; x < n; ++x) dst[x] = 0xFF000000u | src[x] * 0x010101u;
}

void GreyToAlphaScalar(uint32_t* dst, const uint8_t* src, int n) {
  for (int x = 0; x < n; ++x) dst[x] = (dst[x] & 0x00FFFFFFu) | static_cast<uint32_t>(src[x]) << 24;
}

void Rgb565ToArgbScalar(uint32_t* dst, const uint8_t* src, int n) {
  for (int x = 0; x < n; ++x) {
    // Low byte first.
    const uint32_t v = src[2 * x] | src[2 * x + 1] << 8;
    const uint32_t r = v >> 11, g = (v >> 5) & 63, b = v & 31;
    // For example, red 31 becomes 248|3 = 255, and red 16 becomes 128|2 = 130.
    dst[x] = 0xFF000000u | ((r << 3) | (r >> 3)) << 16 | ((g << 2) | (g >> 4)) << 8 | ((b << 3) | (b >> 3));
  }
}

void Argb4444ToArgbScalar(uint32_t* dst, const uint8_t* src, int n) {
  for (int x = 0; x < n; ++x) {
    const uint32_t v = src[2 * x] | src[2 * x + 1] << 8;
    // For example, the nibble 0xA becomes 170, or 0xAA.
    dst[x] = ((v >> 12) * 17) << 24 | (((v >> 8) & 15) * 17) << 16 | (((v >> 4) & 15) * 17) << 8 | (v & 15) * 17;
  }
}

const TPixelRowKernels kScalar = {"scalar",          BgrToArgbScalar,    GreyToArgbScalar,
                                  GreyToAlphaScalar, Rgb565ToArgbScalar, Argb4444ToArgbScalar};

}  // namespace

const TPixelRowKernels& PixelRowKernelsScalar() { return kScalar; }

const TPixelRowKernels& PixelRowKernels() {
  return PickKernels(PixelRowKernelsScalar(), PixelRowKernelsSse2(), PixelRowKernelsAvx2());
}

}  // namespace vnrun
