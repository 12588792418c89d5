/*
 * Rounds four- or six-row corner blocks on the AVX2 short path, and falls back to the SSE2 long
 * way for other counts or values out of range.
 */
#include "graphics/corner_rounding_avx2.h"

namespace vnrun {

bool RoundRowsShortAvx2(const float* in, float* out, int rows) {
  if (rows == 4) return corner_avx2::RoundPairs<2>(in, out);
  if (rows == 6) return corner_avx2::RoundPairs<3>(in, out);
  return false;
}

void RoundRowsHalfUpAvx2(const float* in, float* out, int rows) {
  // A failed short path leaves out untouched, so SSE2 starts again from in.
  if (!RoundRowsShortAvx2(in, out, rows)) RoundRowsHalfUpSse2(in, out, rows);
}

void RoundFourRowsHalfUpAvx2(const float* in, float* out) { corner_avx2::RoundFourRows(in, out); }

void RoundSixRowsHalfUpAvx2(const float* in, float* out) {
  if (!corner_avx2::RoundPairs<3>(in, out)) RoundRowsHalfUpSse2(in, out, 6);
}

}  // namespace vnrun
