// The AVX2 short path of the corner rounding, in a header so that code built
// for AVX2 (the AVX2 build of the layer pass) takes it inline; code built
// otherwise calls it, and only once the level is known to be AVX2.
#pragma once

#include "graphics/corner_rounding.h"

#if defined(__x86_64__) || defined(__i386__)
#define VNRUN_HAS_ROUNDING_AVX2 1
#include <immintrin.h>

#define VNRUN_AVX2_CODE [[gnu::target("avx2")]]

namespace vnrun::corner_avx2 {

// The constants of the short path, loaded once per block of rows.
struct TShortPath {
  __m256 zero, sign, half, halfDown, shift, limit;
  VNRUN_AVX2_CODE TShortPath()
      : zero(_mm256_setzero_ps()),
        sign(_mm256_set1_ps(-0.0f)),
        half(_mm256_set1_ps(kShortHalf)),
        halfDown(_mm256_set1_ps(-kShortHalf)),
        shift(_mm256_set1_ps(65536.0f)),
        limit(_mm256_set1_ps(4194304.0f)) {}
};

// Each row is read on its own: the rows were mostly just written a row at a
// time, and a load that spans two stores waits for them to reach the cache.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 LoadTwoRows(const float* in) {
  return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(in)), _mm_loadu_ps(in + 4), 1);
}

// Two rows of the SSE2 short path in eight lanes. The negative side (its
// sign bit set: -0 too, which rounds to 0 either way) is shifted by 65536 in
// single precision; the shifted value z is then rounded half away from
// zero, which is the scalar's half up above zero and half down below it,
// and the shift taken back (exactly: every value involved is a whole number
// below 2^23). magnitude: the bits of |z|, which the caller checks against
// the short path's range (below 2^22, not a NaN), where the half can be
// added in single precision (kShortHalf).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 RoundTwoRows(const TShortPath& k, __m256 x,
                                                                       __m256i& magnitude) {
  // Blends pick by the sign bit alone.
  const __m256 shift = _mm256_blendv_ps(k.zero, k.shift, x);
  const __m256 z = _mm256_add_ps(x, shift);
  magnitude = _mm256_castps_si256(_mm256_andnot_ps(k.sign, z));
  const __m256 half = _mm256_blendv_ps(k.half, k.halfDown, z);
  const __m256 whole = _mm256_round_ps(_mm256_add_ps(z, half), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  return _mm256_sub_ps(whole, shift);
}

// Nothing is stored until every lane is known to lie in range, so that the
// long way can start again from rows rounded in place. Magnitudes compare
// as their bits do (a NaN's above every number's); the largest of them is
// tested once.
template <int Pairs>
[[gnu::target("avx2"), gnu::always_inline]] inline bool RoundPairs(const float* in, float* out) {
  const TShortPath k;
  __m256 rounded[Pairs];
  __m256i magnitude, largest;
  for (int pair = 0; pair < Pairs; ++pair) {
    rounded[pair] = RoundTwoRows(k, LoadTwoRows(in + 8 * pair), magnitude);
    largest = pair == 0 ? magnitude : _mm256_max_epu32(largest, magnitude);
  }
  // The largest compared as a float again: a NaN among them is unordered.
  const __m256 beyond = _mm256_cmp_ps(_mm256_castsi256_ps(largest), k.limit, _CMP_NLT_UQ);
  if (!_mm256_testz_ps(beyond, beyond)) return false;
  for (int pair = 0; pair < Pairs; ++pair) _mm256_storeu_ps(out + 8 * pair, rounded[pair]);
  return true;
}

// A plain image's four rows: the short path, else the long way of SSE2.
VNRUN_AVX2_CODE inline void RoundFourRows(const float* in, float* out) {
  const bool done = RoundPairs<2>(in, out);
  if (!done) [[unlikely]]
    RoundRowsHalfUpSse2(in, out, 4);
}

}  // namespace vnrun::corner_avx2

#endif
