#include <immintrin.h>

#include "graphics/corner_rounding.h"

namespace vnrun {

namespace {

// Two rows of the SSE2 short path in eight lanes: the negative side shifted
// by 65536 in single precision, the half added where the shifted value lies
// below 2^22. False when a lane lies outside that range (or is not a number).
inline bool RoundTwoRows(__m256 x, __m256& rounded) {
  const __m256 zero = _mm256_setzero_ps();
  const __m256 negative = _mm256_cmp_ps(x, zero, _CMP_NGE_UQ);  // NaN counts as negative
  const __m256 z = _mm256_blendv_ps(x, _mm256_add_ps(x, _mm256_set1_ps(65536.0f)), negative);
  const __m256 magnitude = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), z);
  if (_mm256_movemask_ps(_mm256_cmp_ps(magnitude, _mm256_set1_ps(4194304.0f), _CMP_LT_OQ)) != 0xFF) return false;
  const __m256 half = _mm256_blendv_ps(_mm256_set1_ps(-0.5f), _mm256_set1_ps(0.5f), _mm256_cmp_ps(z, zero, _CMP_GE_OQ));
  const __m256i shiftBack = _mm256_and_si256(_mm256_castps_si256(negative), _mm256_set1_epi32(65536));
  rounded = _mm256_cvtepi32_ps(_mm256_sub_epi32(_mm256_cvttps_epi32(_mm256_add_ps(z, half)), shiftBack));
  return true;
}

// Each row is read on its own: the rows were mostly just written a row at a
// time, and a load that spans two stores waits for them to reach the cache.
inline __m256 LoadTwoRows(const float* in) {
  return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(in)), _mm_loadu_ps(in + 4), 1);
}

template <int Pairs>
bool RoundPairs(const float* in, float* out) {
  __m256 rounded[Pairs];
  for (int pair = 0; pair < Pairs; ++pair)
    if (!RoundTwoRows(LoadTwoRows(in + 8 * pair), rounded[pair])) return false;
  for (int pair = 0; pair < Pairs; ++pair) _mm256_storeu_ps(out + 8 * pair, rounded[pair]);
  return true;
}

}  // namespace

bool RoundRowsShortAvx2(const float* in, float* out, int rows) {
  if (rows == 4) return RoundPairs<2>(in, out);
  if (rows == 6) return RoundPairs<3>(in, out);
  return false;
}

}  // namespace vnrun
