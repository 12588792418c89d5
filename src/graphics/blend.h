// The per-pixel pipeline shared by every draw: the skip of transparent
// source pixels, the colour stage (multiply colour with the opacity as its
// alpha byte, then add colour) and the blend kernels of the ten modes.
//
// Arithmetic, per channel (A, R, G, B), with s the source after the colour
// stage, d the destination, a = s.A and f = (255 - a) >> 1:
//   mix(x) = x + (((d - x) * f) >> 7)        (arithmetic shift)
//   copy s | alpha mix(s) | screen p + d - ((p * d) >> 8), p = (s * a) >> 8
//   multiply mix((s * d) >> 8) | difference on d with A := 0, x = |s - d|,
//   x + (((d - x) * f) >> 7) | lighten mix(max) | darken mix(min)
//   add min(p + d, 255) | subtract max(d - p, 0)
// A raw source pixel of alpha 0 leaves its destination pixel alone.
//
// Every row routine has a scalar version (the reference) and SSE2 and AVX2
// versions that give the same bits; BlendKernels() answers the table of the
// active level (graphics/cpu_dispatch.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "graphics/argb8888.h"

namespace vnrun {

enum class TColourKernel : uint8_t { None = 0, Multiply = 1, Add = 2, MultiplyAdd = 3 };

// Kernel numbers 1..9 (1 copy, 2 alpha, 3 screen, 4 multiply, 5 difference,
// 6 lighten, 7 darken, 8 add, 9 subtract).
inline constexpr int kKernelCopy = 1;
inline constexpr int kKernelAlpha = 2;
inline constexpr int kKernelScreen = 3;
inline constexpr int kKernelMultiply = 4;
inline constexpr int kKernelDifference = 5;
inline constexpr int kKernelLighten = 6;
inline constexpr int kKernelDarken = 7;
inline constexpr int kKernelAdd = 8;
inline constexpr int kKernelSubtract = 9;

TColourKernel SelectColourKernel(uint32_t addWord, uint32_t mulWord);
// Kernel of (mode & 127): 0, 1 and 10..127 copy.
int SelectBlendKernel(TBlendMode mode);

// Colour words of a draw.
inline uint32_t ARGBMultiplyWord(uint32_t mulColour, int opacity) {
  return (mulColour & 0xFFFFFFu) | (static_cast<uint32_t>(opacity & 255) << 24);
}
inline uint32_t ARGBAddWord(uint32_t addColour) { return addColour & 0xFFFFFFu; }

// dst[i] := kernel(stage(src[i]), dst[i]) for every i in [0, n) whose raw
// src[i] alpha is not 0. dst and src must not overlap.
using TBlendRowFn = void (*)(uint32_t* dst, const uint32_t* src, int n, uint32_t mulWord, uint32_t addWord);
// out[i] := kernel(colour, d[i]) for every i (no stage, no skip). out may
// equal d.
using TFillRowFn = void (*)(uint32_t* out, const uint32_t* d, int n, uint32_t colour);

struct TBlendKernels {
  const char* Name;
  TBlendRowFn BlendRow[4][10];  // [colour kernel][blend kernel]; [..][0] unused
  TFillRowFn FillRow[10];       // [blend kernel]; [0] unused
  // Verbatim copy and solid fill.
  void (*CopyRow)(uint32_t* dst, const uint32_t* src, int n);
  void (*SetRow)(uint32_t* dst, int n, uint32_t colour);
  // out := a + (((b - a) * f) >> 7) per channel, f 0..127. out may equal a or b.
  void (*CrossfadeRow)(uint32_t* out, const uint32_t* a, const uint32_t* b, int n, int f);
  // As CrossfadeRow with f per pixel from a's alpha r:
  // f = clamp((r - offset) << shift, 0, 255) >> 1, shift 0..7.
  void (*RuleRow)(uint32_t* out, const uint32_t* a, const uint32_t* b, int n, int offset, int shift);
  // dst := (src >> 1) + (dst >> 1) per channel.
  void (*AverageRow)(uint32_t* dst, const uint32_t* src, int n);
  // dst := (dst & 0xFFFFFF) | (alpha << 24).
  void (*SetAlphaRow)(uint32_t* dst, int n, uint32_t alpha);
  // dst := (dst & 0xFFFFFF) | (blue byte of b << 24).
  void (*BlueToAlphaRow)(uint32_t* dst, const uint32_t* b, int n);
  // Surface rows: 32-bit with alpha 255; 24-bit B, G, R; 16-bit 5-6-5 and 5-5-5.
  void (*ToSurface32)(uint8_t* out, const uint32_t* src, int n);
  void (*ToSurface24)(uint8_t* out, const uint32_t* src, int n);
  void (*ToSurface565)(uint8_t* out, const uint32_t* src, int n);
  void (*ToSurface555)(uint8_t* out, const uint32_t* src, int n);
};

const TBlendKernels& BlendKernelsScalar();
const TBlendKernels& BlendKernelsSse2();
const TBlendKernels& BlendKernelsAvx2();  // call only when the processor has AVX2
// The table of the active level.
const TBlendKernels& BlendKernels();

// Rows lie 4 KB or more apart, so each one starts on pages the hardware
// prefetcher has not seen. Row loops therefore run a row in chunks and ask,
// chunk by chunk, for the same columns of the rows they do next.
struct TARGBNextRow {
  const void* Row = nullptr;  // start of the drawn columns of the next row, or null
  int BytesPerPixel = 4;
};
constexpr int kARGBRowChunk = 128;
template <class F>
inline void ARGBRunRowChunked(int n, std::initializer_list<TARGBNextRow> next, F&& fn) {
  for (int c = 0; c < n; c += kARGBRowChunk) {
    const int count = n - c < kARGBRowChunk ? n - c : kARGBRowChunk;
    for (const TARGBNextRow& r : next) {
      if (!r.Row) continue;
      const char* p = static_cast<const char*>(r.Row) + static_cast<ptrdiff_t>(c) * r.BytesPerPixel;
      for (int off = 0; off < count * r.BytesPerPixel; off += 64) __builtin_prefetch(p + off);
    }
    fn(c, count);
  }
}

// The pipeline of one pixel (scalar reference; tests use it as the oracle).
uint32_t ARGBColourStage(uint32_t s, TColourKernel kernel, uint32_t mulWord, uint32_t addWord);
uint32_t ARGBBlendPixel(int kernel, uint32_t s, uint32_t d);

}  // namespace vnrun
