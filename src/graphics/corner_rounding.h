// The queue rounds every corner it takes (positions and source corners, four
// at a time) half up as RoundHalfUp does; SSE2 handles the four together.
#pragma once

#include "graphics/cpu_dispatch.h"

namespace vnrun {

// v[0..3] = RoundHalfUp(v[i]) as floats.
void RoundFourHalfUp(float* v);
// The same for count rows of four (a quad's x, y, u and v corners).
void RoundFourHalfUp(float* const* rows, int count);
// The plain version the SSE2 one is tested against.
void RoundFourHalfUpScalar(float* v);
// Rows of four read from in and written rounded to out, which may be in (a
// quad's corners lie in one block); for the four rows of a plain image and the six of a
// two-image command the range test that picks the short path is made once
// for the whole block.
// Every queued command asks, so the choice of the AVX2 short path is made
// inline.
inline void RoundRowsHalfUp(const float* in, float* out, int rows);
void RoundRowsHalfUpScalar(const float* in, float* out, int rows);
// The short path of four or six rows in AVX2, which RoundRowsHalfUp takes
// when the processor has it; false (out untouched) when a value lies outside
// the short path's range or rows is another count.
bool RoundRowsShortAvx2(const float* in, float* out, int rows);
// RoundRowsHalfUp without AVX2 (SSE2 where there is SSE2).
void RoundRowsHalfUpSse2(const float* in, float* out, int rows);

inline void RoundRowsHalfUp(const float* in, float* out, int rows) {
  if (ActiveSimdLevel() == TSimdLevel::Avx2 && RoundRowsShortAvx2(in, out, rows)) return;
  RoundRowsHalfUpSse2(in, out, rows);
}

}  // namespace vnrun
