// Per-row kernels of the image filters. Each has a plain scalar version (the
// reference) and SSE2 and AVX2 versions that give the same bits; the table in
// use follows the active level of graphics/cpu_dispatch.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vnrun {

struct TFilterKernels {
  const char* name;
  // Bilinear row of the stretch copy: for i in 0..n-1, fx := fx0 + i stepX
  // (22.10 fixed point), neighbours x0 = fx >> 10 and x0 + 1 (both the last
  // column when x0 >= width - 1) of rows r0 and r1, 7-bit weights; wy is the
  // row weight 0..127.
  void (*StretchRow)(uint32_t* out, const uint32_t* r0, const uint32_t* r1, int width, int32_t fx0, int32_t stepX,
                     int wy, int n);
  // sums[4 x + c] += mult x channel c of row[x] (channels in memory order B, G, R, A).
  void (*ColumnAdd)(int32_t* sums, const uint32_t* row, int width, int mult);
  // sums[4 x + c] += channel c of add[x] - channel c of sub[x].
  void (*ColumnUpdate)(int32_t* sums, const uint32_t* add, const uint32_t* sub, int width);
  // out[x] := per channel, the sum of the column sums over [x - rx, x + rx]
  // (indexes outside clamped to the edge columns) divided by count.
  // Column sums times (2 rx + 1) must stay below 2^31.
  void (*BoxRow)(uint32_t* out, const int32_t* sums, int width, int rx, int count);
  // R, G, B through one table of 768 words: [0..255] red values shifted to
  // bits 16-23, [256..511] green shifted to bits 8-15, [512..767] blue.
  void (*LutRow)(uint32_t* px, int n, const uint32_t* lut);
  // X' := clamp((X q + (sum of the other two) p) >> 8, 0, 255) for R, G, B;
  // |p| <= 255 and |q| <= 765.
  void (*ChromaRow)(uint32_t* px, int n, int p, int q);
  // Sum of a block of bw x bh pixels per channel, for n blocks: block i
  // starts at column col0 + (i stepX >> 10) of the row top (rows below it are
  // top + k rowStep). sums receives 4 x n 64-bit sums (B, G, R, A order).
  void (*BlockSums)(uint64_t* sums, const uint32_t* top, ptrdiff_t rowStep, int col0, int32_t stepX, int bw, int bh,
                    int n);
};

const TFilterKernels& FilterKernelsScalar();
const TFilterKernels& FilterKernelsSse2();
const TFilterKernels& FilterKernelsAvx2();  // only when the processor has AVX2
// The table of the active level (graphics/cpu_dispatch.h).
const TFilterKernels& FilterKernels();

}  // namespace vnrun
