#include "foundation/turn_sin_cos.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vnrun {
namespace {

// The double libm is asked about, the product exactly as written.
double Radians(float turns) { return static_cast<double>(turns) * 2 * std::numbers::pi; }

}  // namespace

TSinCos SinCosOfTurnsLibm(float turns) {
  const double a = Radians(turns);
  TSinCos out;
  out.s = static_cast<float>(std::sin(a));
  out.c = static_cast<float>(std::cos(a));
  return out;
}

#if defined(__SSE2__)

namespace {

// 2 pi / 64 in three parts: the first two of 33 bits, so that k times either
// is exact for |k| <= 2^20; what the three leave out is below 2^-126.
constexpr double kStep1 = 0x1.921fb544p-4;
constexpr double kStep2 = 0x1.0b4611a6p-38;
constexpr double kStep3 = 0x1.3198a2e037073p-73;

// sin and cos of 2 pi j / 64, rounded to the nearest double (exactly 0 and
// +-1 at the quarter turns), then the same pair as (cos, -sin); an entry
// to a cache line.
alignas(64) constexpr double kCircle[64][4] = {
    {0, 1, 1, 0},
    {0x1.917a6bc29b42cp-4, 0x1.fd88da3d12526p-1, 0x1.fd88da3d12526p-1, -0x1.917a6bc29b42cp-4},
    {0x1.8f8b83c69a60bp-3, 0x1.f6297cff75cb0p-1, 0x1.f6297cff75cb0p-1, -0x1.8f8b83c69a60bp-3},
    {0x1.294062ed59f06p-2, 0x1.e9f4156c62ddap-1, 0x1.e9f4156c62ddap-1, -0x1.294062ed59f06p-2},
    {0x1.87de2a6aea963p-2, 0x1.d906bcf328d46p-1, 0x1.d906bcf328d46p-1, -0x1.87de2a6aea963p-2},
    {0x1.e2b5d3806f63bp-2, 0x1.c38b2f180bdb1p-1, 0x1.c38b2f180bdb1p-1, -0x1.e2b5d3806f63bp-2},
    {0x1.1c73b39ae68c8p-1, 0x1.a9b66290ea1a3p-1, 0x1.a9b66290ea1a3p-1, -0x1.1c73b39ae68c8p-1},
    {0x1.44cf325091dd6p-1, 0x1.8bc806b151741p-1, 0x1.8bc806b151741p-1, -0x1.44cf325091dd6p-1},
    {0x1.6a09e667f3bcdp-1, 0x1.6a09e667f3bcdp-1, 0x1.6a09e667f3bcdp-1, -0x1.6a09e667f3bcdp-1},
    {0x1.8bc806b151741p-1, 0x1.44cf325091dd6p-1, 0x1.44cf325091dd6p-1, -0x1.8bc806b151741p-1},
    {0x1.a9b66290ea1a3p-1, 0x1.1c73b39ae68c8p-1, 0x1.1c73b39ae68c8p-1, -0x1.a9b66290ea1a3p-1},
    {0x1.c38b2f180bdb1p-1, 0x1.e2b5d3806f63bp-2, 0x1.e2b5d3806f63bp-2, -0x1.c38b2f180bdb1p-1},
    {0x1.d906bcf328d46p-1, 0x1.87de2a6aea963p-2, 0x1.87de2a6aea963p-2, -0x1.d906bcf328d46p-1},
    {0x1.e9f4156c62ddap-1, 0x1.294062ed59f06p-2, 0x1.294062ed59f06p-2, -0x1.e9f4156c62ddap-1},
    {0x1.f6297cff75cb0p-1, 0x1.8f8b83c69a60bp-3, 0x1.8f8b83c69a60bp-3, -0x1.f6297cff75cb0p-1},
    {0x1.fd88da3d12526p-1, 0x1.917a6bc29b42cp-4, 0x1.917a6bc29b42cp-4, -0x1.fd88da3d12526p-1},
    {1, 0, 0, -1},
    {0x1.fd88da3d12526p-1, -0x1.917a6bc29b42cp-4, -0x1.917a6bc29b42cp-4, -0x1.fd88da3d12526p-1},
    {0x1.f6297cff75cb0p-1, -0x1.8f8b83c69a60bp-3, -0x1.8f8b83c69a60bp-3, -0x1.f6297cff75cb0p-1},
    {0x1.e9f4156c62ddap-1, -0x1.294062ed59f06p-2, -0x1.294062ed59f06p-2, -0x1.e9f4156c62ddap-1},
    {0x1.d906bcf328d46p-1, -0x1.87de2a6aea963p-2, -0x1.87de2a6aea963p-2, -0x1.d906bcf328d46p-1},
    {0x1.c38b2f180bdb1p-1, -0x1.e2b5d3806f63bp-2, -0x1.e2b5d3806f63bp-2, -0x1.c38b2f180bdb1p-1},
    {0x1.a9b66290ea1a3p-1, -0x1.1c73b39ae68c8p-1, -0x1.1c73b39ae68c8p-1, -0x1.a9b66290ea1a3p-1},
    {0x1.8bc806b151741p-1, -0x1.44cf325091dd6p-1, -0x1.44cf325091dd6p-1, -0x1.8bc806b151741p-1},
    {0x1.6a09e667f3bcdp-1, -0x1.6a09e667f3bcdp-1, -0x1.6a09e667f3bcdp-1, -0x1.6a09e667f3bcdp-1},
    {0x1.44cf325091dd6p-1, -0x1.8bc806b151741p-1, -0x1.8bc806b151741p-1, -0x1.44cf325091dd6p-1},
    {0x1.1c73b39ae68c8p-1, -0x1.a9b66290ea1a3p-1, -0x1.a9b66290ea1a3p-1, -0x1.1c73b39ae68c8p-1},
    {0x1.e2b5d3806f63bp-2, -0x1.c38b2f180bdb1p-1, -0x1.c38b2f180bdb1p-1, -0x1.e2b5d3806f63bp-2},
    {0x1.87de2a6aea963p-2, -0x1.d906bcf328d46p-1, -0x1.d906bcf328d46p-1, -0x1.87de2a6aea963p-2},
    {0x1.294062ed59f06p-2, -0x1.e9f4156c62ddap-1, -0x1.e9f4156c62ddap-1, -0x1.294062ed59f06p-2},
    {0x1.8f8b83c69a60bp-3, -0x1.f6297cff75cb0p-1, -0x1.f6297cff75cb0p-1, -0x1.8f8b83c69a60bp-3},
    {0x1.917a6bc29b42cp-4, -0x1.fd88da3d12526p-1, -0x1.fd88da3d12526p-1, -0x1.917a6bc29b42cp-4},
    {0, -1, -1, 0},
    {-0x1.917a6bc29b42cp-4, -0x1.fd88da3d12526p-1, -0x1.fd88da3d12526p-1, 0x1.917a6bc29b42cp-4},
    {-0x1.8f8b83c69a60bp-3, -0x1.f6297cff75cb0p-1, -0x1.f6297cff75cb0p-1, 0x1.8f8b83c69a60bp-3},
    {-0x1.294062ed59f06p-2, -0x1.e9f4156c62ddap-1, -0x1.e9f4156c62ddap-1, 0x1.294062ed59f06p-2},
    {-0x1.87de2a6aea963p-2, -0x1.d906bcf328d46p-1, -0x1.d906bcf328d46p-1, 0x1.87de2a6aea963p-2},
    {-0x1.e2b5d3806f63bp-2, -0x1.c38b2f180bdb1p-1, -0x1.c38b2f180bdb1p-1, 0x1.e2b5d3806f63bp-2},
    {-0x1.1c73b39ae68c8p-1, -0x1.a9b66290ea1a3p-1, -0x1.a9b66290ea1a3p-1, 0x1.1c73b39ae68c8p-1},
    {-0x1.44cf325091dd6p-1, -0x1.8bc806b151741p-1, -0x1.8bc806b151741p-1, 0x1.44cf325091dd6p-1},
    {-0x1.6a09e667f3bcdp-1, -0x1.6a09e667f3bcdp-1, -0x1.6a09e667f3bcdp-1, 0x1.6a09e667f3bcdp-1},
    {-0x1.8bc806b151741p-1, -0x1.44cf325091dd6p-1, -0x1.44cf325091dd6p-1, 0x1.8bc806b151741p-1},
    {-0x1.a9b66290ea1a3p-1, -0x1.1c73b39ae68c8p-1, -0x1.1c73b39ae68c8p-1, 0x1.a9b66290ea1a3p-1},
    {-0x1.c38b2f180bdb1p-1, -0x1.e2b5d3806f63bp-2, -0x1.e2b5d3806f63bp-2, 0x1.c38b2f180bdb1p-1},
    {-0x1.d906bcf328d46p-1, -0x1.87de2a6aea963p-2, -0x1.87de2a6aea963p-2, 0x1.d906bcf328d46p-1},
    {-0x1.e9f4156c62ddap-1, -0x1.294062ed59f06p-2, -0x1.294062ed59f06p-2, 0x1.e9f4156c62ddap-1},
    {-0x1.f6297cff75cb0p-1, -0x1.8f8b83c69a60bp-3, -0x1.8f8b83c69a60bp-3, 0x1.f6297cff75cb0p-1},
    {-0x1.fd88da3d12526p-1, -0x1.917a6bc29b42cp-4, -0x1.917a6bc29b42cp-4, 0x1.fd88da3d12526p-1},
    {-1, 0, 0, 1},
    {-0x1.fd88da3d12526p-1, 0x1.917a6bc29b42cp-4, 0x1.917a6bc29b42cp-4, 0x1.fd88da3d12526p-1},
    {-0x1.f6297cff75cb0p-1, 0x1.8f8b83c69a60bp-3, 0x1.8f8b83c69a60bp-3, 0x1.f6297cff75cb0p-1},
    {-0x1.e9f4156c62ddap-1, 0x1.294062ed59f06p-2, 0x1.294062ed59f06p-2, 0x1.e9f4156c62ddap-1},
    {-0x1.d906bcf328d46p-1, 0x1.87de2a6aea963p-2, 0x1.87de2a6aea963p-2, 0x1.d906bcf328d46p-1},
    {-0x1.c38b2f180bdb1p-1, 0x1.e2b5d3806f63bp-2, 0x1.e2b5d3806f63bp-2, 0x1.c38b2f180bdb1p-1},
    {-0x1.a9b66290ea1a3p-1, 0x1.1c73b39ae68c8p-1, 0x1.1c73b39ae68c8p-1, 0x1.a9b66290ea1a3p-1},
    {-0x1.8bc806b151741p-1, 0x1.44cf325091dd6p-1, 0x1.44cf325091dd6p-1, 0x1.8bc806b151741p-1},
    {-0x1.6a09e667f3bcdp-1, 0x1.6a09e667f3bcdp-1, 0x1.6a09e667f3bcdp-1, 0x1.6a09e667f3bcdp-1},
    {-0x1.44cf325091dd6p-1, 0x1.8bc806b151741p-1, 0x1.8bc806b151741p-1, 0x1.44cf325091dd6p-1},
    {-0x1.1c73b39ae68c8p-1, 0x1.a9b66290ea1a3p-1, 0x1.a9b66290ea1a3p-1, 0x1.1c73b39ae68c8p-1},
    {-0x1.e2b5d3806f63bp-2, 0x1.c38b2f180bdb1p-1, 0x1.c38b2f180bdb1p-1, 0x1.e2b5d3806f63bp-2},
    {-0x1.87de2a6aea963p-2, 0x1.d906bcf328d46p-1, 0x1.d906bcf328d46p-1, 0x1.87de2a6aea963p-2},
    {-0x1.294062ed59f06p-2, 0x1.e9f4156c62ddap-1, 0x1.e9f4156c62ddap-1, 0x1.294062ed59f06p-2},
    {-0x1.8f8b83c69a60bp-3, 0x1.f6297cff75cb0p-1, 0x1.f6297cff75cb0p-1, 0x1.8f8b83c69a60bp-3},
    {-0x1.917a6bc29b42cp-4, 0x1.fd88da3d12526p-1, 0x1.fd88da3d12526p-1, 0x1.917a6bc29b42cp-4}};

// Polynomials on [-pi/64, pi/64] (relative error below 2^-59.9 for sine,
// 2^-55.8 for cosine, also a little beyond): sin r = r + r z (S1 + S2 z + S3 z^2),
// cos r = 1 + z (-1/2 + C1 z + C2 z^2), z = r^2, as pairs for both at once.
alignas(16) constexpr double kTerms[3][2] = {{-0x1.5555555555462p-3, -0.5},
                                             {0x1.111111077f171p-7, 0x1.55555549d4e0ep-5},
                                             {-0x1.a01338b251731p-13, -0x1.6c107d3a0696ep-10}};

// The turns the fast path takes: 2^-100 <= |turns| < 2^14 (so |k| <= 2^20
// below); zero, the tiny, the huge and what is not a number go to libm.
constexpr uint32_t kLeastTurns = std::bit_cast<uint32_t>(0x1p-100f);
constexpr uint32_t kMostTurns = std::bit_cast<uint32_t>(0x1p14f);

// The rounding test, on the 29 bits of a double that a float drops: these
// at 2^28 are a midpoint between two floats. A result within kDoubt of it
// (in units of the double's last place) might round either way and goes to
// libm. Shifted to the top of the lane, the midpoint is at 2^31, and adding
// 8 kDoubt puts the window at the bottom of the signed range, so that one
// signed comparison finds it; the lanes' low halves, zero after the shift,
// land far from it.
constexpr int32_t kDoubt = 512;
constexpr int32_t kTailBias = 8 * kDoubt;
constexpr int32_t kTailEdge = INT32_MIN + 16 * kDoubt;

}  // namespace

// Why the floats are libm's. k = round(64 turns) is exact, and a lies within
// 2^-52 |a| of 2 pi turns, so r* = a - k 2pi/64 lies within pi/64 + 2^-30.
// With |k| <= 2^20, k P1 and k P2 are exact and so is a - k P1 (both are
// multiples of 2^-57 and the difference is below 2^-4); the two subtractions
// after it and k P3 round, and the parts miss 2 pi/64 by under 2^-126, so
// the reduced r is within 2^-51.9 |r*| + |k| 2^-124.4 of r*. For float
// turns, |r*| >= 2^-76 |k| (the nearest are whole 64ths of a turn, every one
// of which below the limit was checked). y = (sin, cos)(2 pi j/64 + r), with
// j = k mod 64, is found as s_j cos r + c_j sin r and c_j cos r - s_j sin r:
// at the quarter turns (j = 0, 16, 32, 48) that is +-sin r or +-cos r exactly,
// |y| >= 0.9 |r*| and r's error is under 2^-48.1 |y|; elsewhere
// |y| >= sin(pi/64) and it is under 2^-51.9 |y|. The two products add up to at
// most 3 |y|, so the roundings of the table, the polynomials (with their own
// error) and the products stay under 2^-49.5 |y|: the double y found is within
// 2^-47.4 |y| of the true value, and libm's double within 1 ulp of that, so
// the two are less than 2^5.8 ulps of y apart. A tail at least kDoubt = 2^9
// ulps from the midpoint (over eight times that) leaves libm's double on the
// same side of it, or in the next binade towards y's float, so it rounds to
// y's float. The results, from 2^-100 turns up, are normal floats, whose
// midpoints are all at that tail.
bool SinCosOfTurnsFast(float turns, TSinCos& out) {
  if ((std::bit_cast<uint32_t>(turns) & 0x7fffffff) - kLeastTurns >= kMostTurns - kLeastTurns) return false;
  const double t = turns;
  const double a = t * (2 * std::numbers::pi);  // Radians(turns): the doubling is exact either way
  const double shifted = 64 * t + 0x1.8p52;
  const double k = shifted - 0x1.8p52;
  const double* circle = kCircle[std::bit_cast<uint64_t>(shifted) & 63];  // k mod 64 in the low bits
  const double x1 = a - k * kStep1;
  const double x2 = x1 - k * kStep2;
  const double r = x2 - k * kStep3;
  // Squared before the last, smallest correction, which starts the
  // polynomials one step sooner: |k P3| < 2^-52.7, so z changes by under
  // 2 |r| 2^-52.7 and the results, whose z terms weigh at most half of it,
  // by under 2^-52.6 |y| (|y| >= 0.9 |r| or |y| >= sin(pi/64) >= |r| below).
  const double z = x2 * x2;

  // Both polynomials at once, the sine's in the low lane and the cosine's in
  // the high one.
  const __m128d zz = _mm_set1_pd(z);
  const __m128d p = _mm_add_pd(_mm_add_pd(_mm_load_pd(kTerms[0]), _mm_mul_pd(_mm_load_pd(kTerms[1]), zz)),
                               _mm_mul_pd(_mm_load_pd(kTerms[2]), _mm_set1_pd(z * z)));
  const __m128d near = _mm_add_pd(_mm_setr_pd(r, 1), _mm_mul_pd(_mm_setr_pd(r * z, z), p));  // sin r, cos r

  // (s_j, c_j) cos r + (c_j, -s_j) sin r.
  const __m128d sc = _mm_load_pd(circle), cs = _mm_load_pd(circle + 2);
  const __m128d y =
      _mm_add_pd(_mm_mul_pd(sc, _mm_unpackhi_pd(near, near)), _mm_mul_pd(cs, _mm_unpacklo_pd(near, near)));

  const __m128i tail = _mm_slli_epi64(_mm_castpd_si128(y), 35);
  const __m128i biased = _mm_add_epi32(tail, _mm_set1_epi32(kTailBias));
  if (_mm_movemask_epi8(_mm_cmpgt_epi32(_mm_set1_epi32(kTailEdge), biased)) != 0) [[unlikely]]
    return false;
  const __m128 f = _mm_cvtpd_ps(y);
  out.s = _mm_cvtss_f32(f);
  out.c = _mm_cvtss_f32(_mm_shuffle_ps(f, f, 1));
  return true;
}

#else

bool SinCosOfTurnsFast(float, TSinCos&) { return false; }

#endif

TSinCos SinCosOfTurns(float turns) {
  TSinCos out;
  if (SinCosOfTurnsFast(turns, out)) [[likely]]
    return out;
  return SinCosOfTurnsLibm(turns);
}

}  // namespace vnrun
