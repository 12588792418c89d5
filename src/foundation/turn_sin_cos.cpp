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

// pi / 2 in three parts: the first two of 33 bits, so that k times either is
// exact for |k| <= 2^20; what the three leave out is below 2^-122.
constexpr double kPiHalf1 = 0x1.921fb544p+0;
constexpr double kPiHalf2 = 0x1.0b4611a6p-34;
constexpr double kPiHalf3 = 0x1.3198a2e037073p-69;

// Minimax polynomials on [-pi/4, pi/4] (relative error below 2^-57.8 for
// sine, 2^-59.3 for cosine, also a little beyond pi/4):
// sin r = r + r z (S1 + z S2 + ... + z^5 S6), cos r = 1 - z/2 + z^2 (C1 + ... + z^5 C6), z = r^2,
// as pairs (Si, Ci) for both at once.
alignas(16) constexpr double kTerms[6][2] = {
    {-0x1.5555555555549p-3, 0x1.555555555554cp-5},   {0x1.111111110f8a6p-7, -0x1.6c16c16c15177p-10},
    {-0x1.a01a019c161d5p-13, 0x1.a01a019cb1590p-16}, {0x1.71de357b1fe7dp-19, -0x1.27e4f809c52adp-22},
    {-0x1.ae5e68a2b9cebp-26, 0x1.1ee9ebdb4b1c4p-29}, {0x1.5d93a5acfd57cp-33, -0x1.8fae9be8838d4p-37}};

// The turns the fast path takes: 2^-100 <= |turns| < 2^18 (so |k| <= 2^20
// below); zero, the tiny, the huge and what is not a number go to libm.
constexpr uint32_t kLeastTurns = std::bit_cast<uint32_t>(0x1p-100f);
constexpr uint32_t kMostTurns = std::bit_cast<uint32_t>(0x1p18f);

// What a quarter turn does to the pair (sin r, cos r): y keep + (its lanes
// swapped) swap, by factors of 0 and +-1. An odd quarter swaps the two; the
// sine is negated in quarters 2 and 3, the cosine in 1 and 2.
struct alignas(16) TQuarter {
  double keep[2], swap[2];
};
constexpr TQuarter kQuarters[4] = {{{1, 1}, {0, 0}}, {{0, 0}, {1, -1}}, {{-1, -1}, {0, 0}}, {{0, 0}, {-1, 1}}};

// The rounding test, on the 29 bits of a double that a float drops: these
// at 2^28 are a midpoint between two floats. A result within kDoubt of it
// (in units of the double's last place) might round either way and goes to
// libm. Adding kTailBias puts that window at the bottom of the signed range,
// so that one signed comparison finds it; the high halves of the lanes are
// masked to zero, which lands far from it.
constexpr int32_t kDoubt = 512;
constexpr uint32_t kTailBias = 0x80000000u - 0x10000000u + kDoubt;
constexpr int32_t kTailEdge = INT32_MIN + 2 * kDoubt;

}  // namespace

// Why the floats are libm's. k = round(4 turns) is exact, and a lies within
// 2^-52 |a| of 2 pi turns, so r* = a - k pi/2 lies within pi/4 + 2^-30.
// With |k| <= 2^20, k P1 and k P2 are exact and so is a - k P1 (both are
// multiples of 2^-53 and the difference is below 1); the two subtractions
// after it and k P3 round, and the parts miss pi/2 by under 2^-122, so the
// reduced r is within 2^-51.9 |r*| + |k| 2^-120 of r*. For float turns,
// |r*| >= 2^-72 |k| (the nearest are whole quarter turns, every one of which
// below the limit was checked; for the others |r*| >= 2^-24 |k|), so r is
// within 2^-47.9 |r*|. On [-pi/4, pi/4], |r*| <= 1.12 |sin r*| and
// |r*| <= 1.12 |cos r*|, so either result moves by under 2^-47.7 |y|. The
// polynomials add 2^-57.8 and their roundings under 2^-51.8 |y| (the terms
// after the leading r or 1 - z/2 are below a tenth of it): the double y found
// is within 2^-47.6 |y| of the true value, and libm's double within 1 ulp of
// it, so the two are less than 2^5.5 ulps of y apart. A tail at least
// kDoubt = 2^9 ulps from the midpoint (over ten times that) leaves libm's
// double on the same side of it, or in the next binade towards y's float,
// so it rounds to y's float. The results, from 2^-100 turns up, are normal
// floats, whose midpoints are all at that tail.
bool SinCosOfTurnsFast(float turns, TSinCos& out) {
  if ((std::bit_cast<uint32_t>(turns) & 0x7fffffff) - kLeastTurns >= kMostTurns - kLeastTurns) return false;
  const double t = turns;
  const double a = Radians(turns);
  const double shifted = 4 * t + 0x1.8p52;
  const double k = shifted - 0x1.8p52;
  const TQuarter& quarter = kQuarters[std::bit_cast<uint64_t>(shifted) & 3];  // k mod 4 in the low bits
  const double x1 = a - k * kPiHalf1;
  const double x2 = x1 - k * kPiHalf2;
  const double r = x2 - k * kPiHalf3;
  const double z = r * r, z2 = z * z;

  // Both polynomials at once, the sine's in the low lane and the cosine's in
  // the high one, in pairs of terms (a shorter chain than one term at a
  // time, with as many operations).
  const __m128d zz = _mm_set1_pd(z), zz2 = _mm_set1_pd(z2);
  auto pair = [&](int i) { return _mm_add_pd(_mm_load_pd(kTerms[i]), _mm_mul_pd(_mm_load_pd(kTerms[i + 1]), zz)); };
  const __m128d p01 = pair(0), p23 = pair(2), p45 = pair(4);
  const __m128d p = _mm_add_pd(p01, _mm_mul_pd(zz2, _mm_add_pd(p23, _mm_mul_pd(zz2, p45))));
  __m128d y = _mm_add_pd(_mm_setr_pd(r, 1 - 0.5 * z), _mm_mul_pd(_mm_setr_pd(r * z, z2), p));
  y = _mm_add_pd(_mm_mul_pd(y, _mm_load_pd(quarter.keep)),
                 _mm_mul_pd(_mm_shuffle_pd(y, y, 1), _mm_load_pd(quarter.swap)));

  const __m128i tail = _mm_and_si128(_mm_castpd_si128(y), _mm_setr_epi32(0x1fffffff, 0, 0x1fffffff, 0));
  const __m128i biased = _mm_add_epi32(tail, _mm_set1_epi32(static_cast<int32_t>(kTailBias)));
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
