#include "graphics/corner_rounding.h"

#include "graphics/cell_draw.h"
#include "graphics/cpu_dispatch.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vnrun {

void RoundFourHalfUpScalar(float* v) {
  for (int i = 0; i < 4; ++i) v[i] = static_cast<float>(RoundHalfUp(v[i]));
}

void RoundRowsHalfUpScalar(const float* in, float* out, int rows) {
  for (int i = 0; i < rows * 4; ++i) out[i] = static_cast<float>(RoundHalfUp(in[i]));
}

namespace {

// Whether the AVX2 way is taken. The level's first answer is asked for
// apart, so that the usual case is one load and compare.
inline bool UseAvx2() {
  const int level = simd_detail::GActive.load(std::memory_order_relaxed);
  if (level == static_cast<int>(TSimdLevel::Avx2)) return true;
  return level < 0 && ActiveSimdLevel() == TSimdLevel::Avx2;
}

}  // namespace

void RoundRowsHalfUp(const float* in, float* out, int rows) {
  if (UseAvx2())
    RoundRowsHalfUpAvx2(in, out, rows);
  else
    RoundRowsHalfUpSse2(in, out, rows);
}

void RoundFourRowsHalfUpAny(const float* in, float* out) {
  if (UseAvx2())
    RoundFourRowsHalfUpAvx2(in, out);
  else
    RoundRowsHalfUpSse2(in, out, 4);
}

void RoundSixRowsHalfUpAny(const float* in, float* out) {
  if (UseAvx2())
    RoundSixRowsHalfUpAvx2(in, out);
  else
    RoundRowsHalfUpSse2(in, out, 6);
}

#if defined(__SSE2__)

namespace {

// Two lanes of RoundHalfUp from z (x, or x + 65536 on the negative side, as
// floats widened) with the negative side's mask. The bounds stand in for the
// scalar saturation: clamping before the truncation gives the same integer
// as clamping after it, since both bounds are whole numbers, and the lower
// bound of the negative side leaves room for the shift back by 65536.
__m128d RoundLanes(__m128d z, __m128d negative) {
  const __m128d up = _mm_cmpge_pd(z, _mm_setzero_pd());  // the half goes down below zero (and for NaN)
  __m128d d = _mm_add_pd(z, _mm_or_pd(_mm_and_pd(up, _mm_set1_pd(0.5)), _mm_andnot_pd(up, _mm_set1_pd(-0.5))));
  d = _mm_and_pd(d, _mm_cmpord_pd(d, d));  // NaN truncates to 0
  d = _mm_min_pd(d, _mm_set1_pd(2147483647.0));
  const __m128d low =
      _mm_or_pd(_mm_and_pd(negative, _mm_set1_pd(-2147418112.0)), _mm_andnot_pd(negative, _mm_set1_pd(-2147483648.0)));
  return _mm_max_pd(d, low);
}

// The negative side shifted by 65536, and the shift to take back.
struct TShiftedRow {
  __m128 z;
  __m128i shiftBack;
};

inline TShiftedRow Shift(__m128 x, __m128 negative) {
  const __m128 shifted = _mm_add_ps(x, _mm_set1_ps(65536.0f));
  return {_mm_or_ps(_mm_and_ps(negative, shifted), _mm_andnot_ps(negative, x)),
          _mm_and_si128(_mm_castps_si128(negative), _mm_set1_epi32(65536))};
}

// Lanes whose shifted value lies below 2^22, where the short path holds.
inline __m128 ShortPathLanes(__m128 z) {
  return _mm_cmplt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), z), _mm_set1_ps(4194304.0f));
}

inline __m128 RoundShort(const TShiftedRow& r) {
  const __m128 up = _mm_cmpge_ps(r.z, _mm_setzero_ps());
  const __m128 half = _mm_or_ps(_mm_and_ps(up, _mm_set1_ps(kShortHalf)), _mm_andnot_ps(up, _mm_set1_ps(-kShortHalf)));
  return _mm_cvtepi32_ps(_mm_sub_epi32(_mm_cvttps_epi32(_mm_add_ps(r.z, half)), r.shiftBack));
}

inline void RoundRow(float* v) {
  const __m128 x = _mm_loadu_ps(v);
  const __m128 negative = _mm_cmpnge_ps(x, _mm_setzero_ps());  // NaN too
  const TShiftedRow row = Shift(x, negative);
  if (_mm_movemask_ps(ShortPathLanes(row.z)) == 15) {
    _mm_storeu_ps(v, RoundShort(row));
    return;
  }
  const __m128 z = row.z;
  const __m128i shiftBack = row.shiftBack;
  const __m128 negHi = _mm_movehl_ps(negative, negative);
  const __m128d lo = RoundLanes(_mm_cvtps_pd(z), _mm_castps_pd(_mm_unpacklo_ps(negative, negative)));
  const __m128d hi = RoundLanes(_mm_cvtps_pd(_mm_movehl_ps(z, z)), _mm_castps_pd(_mm_unpacklo_ps(negHi, negHi)));
  __m128i n = _mm_unpacklo_epi64(_mm_cvttpd_epi32(lo), _mm_cvttpd_epi32(hi));
  n = _mm_sub_epi32(n, shiftBack);
  _mm_storeu_ps(v, _mm_cvtepi32_ps(n));
}

}  // namespace

void RoundFourHalfUp(float* v) { RoundRow(v); }

void RoundFourHalfUp(float* const* rows, int count) {
  for (int i = 0; i < count; ++i) RoundRow(rows[i]);
}

namespace {

// A fixed count of rows, so that every row stays in registers.
template <int Rows>
void RoundRowsFixed(const float* in, float* out) {
  TShiftedRow shifted[Rows];
  __m128 inRange = _mm_castsi128_ps(_mm_set1_epi32(-1));
  for (int r = 0; r < Rows; ++r) {
    const __m128 x = _mm_loadu_ps(in + 4 * r);
    shifted[r] = Shift(x, _mm_cmpnge_ps(x, _mm_setzero_ps()));  // NaN counts as negative
    inRange = _mm_and_ps(inRange, ShortPathLanes(shifted[r].z));
  }
  if (_mm_movemask_ps(inRange) == 15) {
    for (int r = 0; r < Rows; ++r) _mm_storeu_ps(out + 4 * r, RoundShort(shifted[r]));
    return;
  }
  for (int r = 0; r < Rows; ++r) {
    _mm_storeu_ps(out + 4 * r, _mm_loadu_ps(in + 4 * r));
    RoundRow(out + 4 * r);
  }
}

}  // namespace

void RoundRowsHalfUpSse2(const float* in, float* out, int rows) {
  switch (rows) {
    case 4:
      RoundRowsFixed<4>(in, out);
      break;
    case 6:
      RoundRowsFixed<6>(in, out);
      break;
    default:
      for (int r = 0; r < rows; ++r) RoundRowsFixed<1>(in + 4 * r, out + 4 * r);
      break;
  }
}

#else

void RoundFourHalfUp(float* v) { RoundFourHalfUpScalar(v); }

void RoundFourHalfUp(float* const* rows, int count) {
  for (int i = 0; i < count; ++i) RoundFourHalfUpScalar(rows[i]);
}

void RoundRowsHalfUpSse2(const float* in, float* out, int rows) { RoundRowsHalfUpScalar(in, out, rows); }

#endif

}  // namespace vnrun
