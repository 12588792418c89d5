// The queue rounds every corner it takes (positions and source corners, four
// at a time) half up as RoundHalfUp does; SSE2 handles the four together.
#pragma once

#include "graphics/cpu_dispatch.h"

namespace vnrun {

// Below 2^22 the half can be added in single precision, as the float just
// under it: where the sum is not exact it has just passed a power of two
// and rounds to within half a unit above it, so it truncates as the exact
// sum does. (A whole half would round 0.49999997 up to 1.)
inline constexpr float kShortHalf = 0.49999997f;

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
// The short path of four or six rows in AVX2; false (out untouched) when a
// value lies outside the short path's range or rows is another count.
bool RoundRowsShortAvx2(const float* in, float* out, int rows);
// RoundRowsHalfUp in AVX2: the short path, else the long way of SSE2.
void RoundRowsHalfUpAvx2(const float* in, float* out, int rows);
// RoundRowsHalfUp without AVX2 (SSE2 where there is SSE2).
void RoundRowsHalfUpSse2(const float* in, float* out, int rows);

// Either way ends in one call, which the queue makes as its last step.
inline void RoundRowsHalfUp(const float* in, float* out, int rows) {
  if (ActiveSimdLevel() == TSimdLevel::Avx2)
    RoundRowsHalfUpAvx2(in, out, rows);
  else
    RoundRowsHalfUpSse2(in, out, rows);
}

}  // namespace vnrun
