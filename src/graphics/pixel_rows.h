// Row conversions of the decoders into 32-bit pixels (0xAARRGGBB, bytes
// B, G, R, A in memory). Each has a plain scalar version (the reference) and
// SSE2 and AVX2 versions that give the same bits; the table in use follows
// the active level of graphics/cpu_dispatch.h. Every kernel reads exactly its
// n source pixels and writes exactly n destination pixels.
#pragma once

#include <cstdint>

namespace vnrun {

struct TPixelRowKernels {
  const char* name;
  // src: n x (blue, green, red) -> alpha 255.
  void (*BgrToArgb)(uint32_t* dst, const uint8_t* src, int n);
  // src: n grey bytes -> (g, g, g), alpha 255.
  void (*GreyToArgb)(uint32_t* dst, const uint8_t* src, int n);
  // src: n grey bytes -> the alpha byte of dst (colour kept).
  void (*GreyToAlpha)(uint32_t* dst, const uint8_t* src, int n);
  // src: n little-endian 16-bit 5-6-5 values (red on top) -> alpha 255; a
  // 5-bit v becomes (v << 3) | (v >> 3), a 6-bit v (v << 2) | (v >> 4).
  void (*Rgb565ToArgb)(uint32_t* dst, const uint8_t* src, int n);
  // src: n little-endian 16-bit 4-4-4-4 values (alpha, red, green, blue from
  // the top); each 4-bit v becomes v x 17.
  void (*Argb4444ToArgb)(uint32_t* dst, const uint8_t* src, int n);
};

const TPixelRowKernels& PixelRowKernelsScalar();
const TPixelRowKernels& PixelRowKernelsSse2();
const TPixelRowKernels& PixelRowKernelsAvx2();
// The table of the active level.
const TPixelRowKernels& PixelRowKernels();

}  // namespace vnrun
