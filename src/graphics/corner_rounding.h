// The queue rounds every corner it takes (positions and source corners, four
// at a time) half up as RoundHalfUp does; SSE2 handles the four together.
#pragma once

#include "graphics/cpu_dispatch.h"

namespace vnrun {

// The short paths add the half in single precision, as the float just
// under it: for every float the sum then truncates as the exact sum with a
// half does (a whole half would round 0.49999997 up to 1, its sum rounding
// to even). They hold below 2^22, where nothing saturates and taking back
// the negative side's shift stays exact.
inline constexpr float kShortHalf = 0.49999997f;

// v[0..3] = RoundHalfUp(v[i]) as floats.
void RoundFourHalfUp(float* v);
// The same for count rows of four (a quad's x, y, u and v corners).
void RoundFourHalfUp(float* const* rows, int count);
// The plain version the SSE2 one is tested against.
void RoundFourHalfUpScalar(float* v);
// Rows of four read from in and written rounded to out, which may be in (a
// quad's corners lie in one block); for the four rows of a plain image and
// the six of a two-image command the range test that picks the short path
// is made once for the whole block. Any count of rows; the queue itself
// takes the four- and six-row entries below.
void RoundRowsHalfUp(const float* in, float* out, int rows);
// The same for the four rows of a plain image's quad and the six of a
// two-image command's: AVX2 straight away once the level is known to be
// that, else by way of the level's first answer.
void RoundFourRowsHalfUpAvx2(const float* in, float* out);
void RoundSixRowsHalfUpAvx2(const float* in, float* out);
void RoundFourRowsHalfUpAny(const float* in, float* out);
void RoundSixRowsHalfUpAny(const float* in, float* out);
inline void RoundFourRowsHalfUp(const float* in, float* out) {
  if (Avx2KnownActive())
    RoundFourRowsHalfUpAvx2(in, out);
  else
    RoundFourRowsHalfUpAny(in, out);
}
inline void RoundSixRowsHalfUp(const float* in, float* out) {
  if (Avx2KnownActive())
    RoundSixRowsHalfUpAvx2(in, out);
  else
    RoundSixRowsHalfUpAny(in, out);
}
// The plain version the SIMD ones are tested against.
void RoundRowsHalfUpScalar(const float* in, float* out, int rows);
// The short path of four or six rows in AVX2; false (out untouched) when a
// value lies outside the short path's range or rows is another count.
bool RoundRowsShortAvx2(const float* in, float* out, int rows);
// RoundRowsHalfUp in AVX2: the short path, else the long way of SSE2.
void RoundRowsHalfUpAvx2(const float* in, float* out, int rows);
// RoundRowsHalfUp without AVX2 (SSE2 where there is SSE2).
void RoundRowsHalfUpSse2(const float* in, float* out, int rows);

}  // namespace vnrun
