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
// sin r = r + r z (S1 + z S2 + ... + z^5 S6), cos r = 1 - z/2 + z^2 (C1 + ... + z^5 C6), z = r^2.
constexpr double kSin[6] = {-0x1.5555555555549p-3, 0x1.111111110f8a6p-7,   -0x1.a01a019c161d5p-13,
                            0x1.71de357b1fe7dp-19, -0x1.ae5e68a2b9cebp-26, 0x1.5d93a5acfd57cp-33};
constexpr double kCos[6] = {0x1.555555555554cp-5,   -0x1.6c16c16c15177p-10, 0x1.a01a019cb1590p-16,
                            -0x1.27e4f809c52adp-22, 0x1.1ee9ebdb4b1c4p-29,  -0x1.8fae9be8838d4p-37};

// Beyond this, libm answers.
constexpr double kMostTurns = 0x1p18;

}  // namespace

// Why the floats are libm's. k = round(4 turns) is exact, and a lies within
// 2^-51 |a| of 2 pi turns, so r* = a - k pi/2 lies within pi/4 + 2^-30.
// With |k| <= 2^20, k P1 and k P2 are exact and so is a - k P1 (both are
// multiples of 2^-53 and the difference is below 1); the two subtractions
// after it and k P3 round, and the parts miss pi/2 by under 2^-122, so the
// reduced r is within 2^-51.9 |r*| + |k| 2^-120 of r*. On [-pi/4, pi/4],
// |r*| <= 1.12 |sin r*| and |r*| <= 1.12 |cos r*|, so either result moves by
// under 2^-51.7 |y| + |k| 2^-120. The polynomials add 2^-57.8 and their
// roundings under 2^-52 (the correction terms are below a tenth of the
// leading r or 1 - z/2, whose rounding error (1 - w) - z/2 recovers): in all
// eps < 2^-50.5 |y| + |k| 2^-120 for the double y found. libm's double lies
// within 1 ulp (2^-52 |y|) of the true value, and y -+ bound round by half an
// ulp more: libm's double lies inside [y - bound, y + bound] for
// bound = 2^-46 |y| + |k| 2^-110, eight and a thousand times the need. When
// both ends round to one float, every double between does, libm's too.
// Results near zero (a near a multiple of pi/2) and at a float's rounding
// edge fail that test and go to libm.
bool SinCosOfTurnsFast(float turns, TSinCos& out) {
  const double t = turns;
  if (!(std::fabs(t) < kMostTurns)) return false;
  const double a = Radians(turns);
  const double shifted = 4 * t + 0x1.8p52;
  const double k = shifted - 0x1.8p52;
  const auto quarter = static_cast<unsigned>(std::bit_cast<uint64_t>(shifted));  // k mod 4 in its low bits
  const double x1 = a - k * kPiHalf1;
  const double x2 = x1 - k * kPiHalf2;
  const double r = x2 - k * kPiHalf3;
  const double z = r * r;

  // Both polynomials at once: the sine's in the low lane, the cosine's in the
  // high one.
  const __m128d zz = _mm_set1_pd(z);
  __m128d p = _mm_setr_pd(kSin[5], kCos[5]);
  for (int i = 4; i >= 0; --i) p = _mm_add_pd(_mm_mul_pd(p, zz), _mm_setr_pd(kSin[i], kCos[i]));
  const double hz = 0.5 * z, w = 1 - hz;
  const __m128d lead = _mm_setr_pd(r, w);
  const __m128d tail = _mm_add_pd(_mm_setr_pd(0, (1 - w) - hz), _mm_mul_pd(_mm_setr_pd(r * z, z * z), p));
  __m128d y = _mm_add_pd(lead, tail);

  // The quarter turn: an odd one swaps sine and cosine; the sine is negated
  // in quarters 2 and 3, the cosine in 1 and 2.
  const __m128d swap = _mm_castsi128_pd(_mm_set1_epi64x(-static_cast<int64_t>(quarter & 1)));
  y = _mm_or_pd(_mm_and_pd(swap, _mm_shuffle_pd(y, y, 1)), _mm_andnot_pd(swap, y));
  const auto sinSign = static_cast<int64_t>(static_cast<uint64_t>(quarter & 2) << 62);
  const auto cosSign = static_cast<int64_t>(static_cast<uint64_t>((quarter + 1) & 2) << 62);
  y = _mm_xor_pd(y, _mm_castsi128_pd(_mm_set_epi64x(cosSign, sinSign)));

  const __m128d size = _mm_and_pd(y, _mm_castsi128_pd(_mm_set1_epi64x(INT64_MAX)));
  // Never zero: turns of zero of either sign go to libm, which keeps the sign.
  const __m128d least = _mm_set1_pd((std::fabs(k) + 0x1p-900) * 0x1p-110);
  const __m128d bound = _mm_add_pd(_mm_mul_pd(size, _mm_set1_pd(0x1p-46)), least);
  const __m128i low = _mm_castps_si128(_mm_cvtpd_ps(_mm_sub_pd(y, bound)));
  const __m128i high = _mm_castps_si128(_mm_cvtpd_ps(_mm_add_pd(y, bound)));
  if ((_mm_movemask_epi8(_mm_cmpeq_epi32(low, high)) & 0xff) != 0xff) [[unlikely]]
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
