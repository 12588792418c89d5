/*
 * SSE2 versions of the four row kernels, four pixels per loop pass, matching the scalar table bit
 * for bit. SSE2 has no gather, byte blend, 32-bit multiply or 32-bit min/max. So the gather uses
 * four scalar loads, hidden pixels are swapped with and/andnot/or, and the rule and mask kernels
 * narrow to 16-bit lanes. Leftover pixels go to the scalar kernels, or to a per-pixel loop in the
 * case of the gather.
 */
#include <emmintrin.h>

#include "graphics/transform_kernels.h"

namespace vnrun {
namespace {

// SSE2 has no gather: four plain loads, then one store. Loading before
// storing matters: source rows 4 KB apart alias the row buffer's addresses,
// and a load queued behind such a store waits for it.
void GatherRowSse2(uint32_t* out, const uint32_t* row0, ptrdiff_t rowStep, int32_t u, int32_t du, int32_t v, int32_t dv,
                   int n) {
  auto at = [&](int32_t uu, int32_t vv) {
    return static_cast<int>(row0[static_cast<ptrdiff_t>(vv >> 12) * rowStep + (uu >> 12)]);
  };
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    // The four positions are offsets of 0 to 3 steps of du and dv from the current u and v, after
    // which both advance by four steps.
    const int a = at(u, v), b = at(u + du, v + dv), c = at(u + 2 * du, v + 2 * dv), d = at(u + 3 * du, v + 3 * dv);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_setr_epi32(a, b, c, d));
    u += 4 * du;
    v += 4 * dv;
  }
  for (; i < n; ++i, u += du, v += dv) out[i] = static_cast<uint32_t>(at(u, v));
}

inline __m128i ReplaceHidden(__m128i x, __m128i other) {
  const __m128i hidden = _mm_cmpeq_epi32(_mm_and_si128(x, _mm_set1_epi32(int(0xFF000000u))), _mm_setzero_si128());
  return _mm_or_si128(_mm_andnot_si128(hidden, x),
                      _mm_and_si128(hidden, _mm_and_si128(other, _mm_set1_epi32(0x00FFFFFF))));
}

void CrossfadeRowSse2(uint32_t* p, const uint32_t* q, int n, int ratio) {
  const __m128i g = _mm_set1_epi16(static_cast<short>((255 - ratio) >> 1));
  const __m128i zero = _mm_setzero_si128();
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + i));
    b = ReplaceHidden(b, a);
    a = ReplaceHidden(a, b);
    const __m128i alo = _mm_unpacklo_epi8(a, zero), ahi = _mm_unpackhi_epi8(a, zero);
    const __m128i blo = _mm_unpacklo_epi8(b, zero), bhi = _mm_unpackhi_epi8(b, zero);
    // This is the same arithmetic as the AVX2 version; here unpacklo covers pixels 0 to 1 and
    // unpackhi covers pixels 2 to 3.
    const __m128i lo = _mm_add_epi16(blo, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(alo, blo), g), 7));
    const __m128i hi = _mm_add_epi16(bhi, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(ahi, bhi), g), 7));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), _mm_packus_epi16(lo, hi));
  }
  if (i < n) TransformKernelsScalar().CrossfadeRow(p + i, q + i, n - i, ratio);
}

// New alpha bytes a (four 16-bit values in the low half) go into p's alpha.
inline __m128i WithAlpha16(__m128i p, __m128i a16) {
  // Widening with zeros and then shifting by 24 puts each value in its own pixel's top byte.
  const __m128i a32 = _mm_slli_epi32(_mm_unpacklo_epi16(a16, _mm_setzero_si128()), 24);
  return _mm_or_si128(_mm_and_si128(p, _mm_set1_epi32(0x00FFFFFF)), a32);
}

void RuleRowSse2(uint32_t* p, const uint32_t* q, int n, int offset, int shift) {
  const __m128i off = _mm_set1_epi32(offset), cnt = _mm_cvtsi32_si128(shift);
  const __m128i zero = _mm_setzero_si128(), max255 = _mm_set1_epi16(255), blue = _mm_set1_epi32(255);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + i));
    const __m128i t = _mm_sll_epi32(_mm_sub_epi32(_mm_and_si128(b, blue), off), cnt);
    // Saturating to 16 bits keeps each value's sign and keeps large values above 255, so the clamp
    // that follows gives the same c as it would on 32 bits.
    __m128i c = _mm_packs_epi32(t, t);
    c = _mm_srli_epi16(_mm_min_epi16(_mm_max_epi16(c, zero), max255), 1);
    // Alpha bytes go into four 16-bit lanes in the low half with zeros above, matching the low
    // half of c.
    const __m128i pa = _mm_packs_epi32(_mm_srli_epi32(a, 24), zero);
    // 255 * 127 = 32385 fits in a 16-bit lane, so the low product is exact.
    const __m128i na = _mm_srli_epi16(_mm_mullo_epi16(pa, c), 7);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), WithAlpha16(a, na));
  }
  if (i < n) TransformKernelsScalar().RuleRow(p + i, q + i, n - i, offset, shift);
}

void MaskedRowSse2(uint32_t* p, const uint32_t* q, int n, int factor) {
  const __m128i f = _mm_set1_epi16(static_cast<short>((255 - factor) >> 1));
  const __m128i zero = _mm_setzero_si128(), blue = _mm_set1_epi32(255);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + i));
    const __m128i pa = _mm_packs_epi32(_mm_srli_epi32(a, 24), zero);
    const __m128i qb = _mm_packs_epi32(_mm_and_si128(b, blue), zero);
    // A product of up to 255 * 255 = 65025 overflows a signed 16-bit lane, but the low 16 bits
    // still hold it as unsigned, so the logical shift takes >> 8 exactly.
    const __m128i ma = _mm_srli_epi16(_mm_mullo_epi16(qb, pa), 8);
    const __m128i na = _mm_add_epi16(ma, _mm_srli_epi16(_mm_mullo_epi16(_mm_sub_epi16(pa, ma), f), 7));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), WithAlpha16(a, na));
  }
  if (i < n) TransformKernelsScalar().MaskedRow(p + i, q + i, n - i, factor);
}

const TTransformKernels kSse2 = {"sse2", GatherRowSse2, CrossfadeRowSse2, RuleRowSse2, MaskedRowSse2};

}  // namespace

const TTransformKernels& TransformKernelsSse2() { return kSse2; }

}  // namespace vnrun
