/*
 * AVX2 versions of the four row kernels, eight pixels per loop pass, with any remainder handed to
 * the scalar table so that results match it. Crossfade works on bytes widened to 16-bit lanes,
 * while the rule and mask kernels stay in 32-bit lanes. The gather loads pixels through the
 * hardware gather, using indices computed from the fixed-point positions.
 */
#include <immintrin.h>

#include "graphics/transform_kernels.h"

namespace vnrun {
namespace {

void GatherRowAvx2(uint32_t* out, const uint32_t* row0, ptrdiff_t rowStep, int32_t u, int32_t du, int32_t v, int32_t dv,
                   int n) {
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  // Lane k starts at u + k du and each pass adds 8 du; e.g. du 0x800 gives lanes 0x0 to 0x3800,
  // and the next pass starts at 0x4000.
  __m256i uu = _mm256_add_epi32(_mm256_set1_epi32(u), _mm256_mullo_epi32(lane, _mm256_set1_epi32(du)));
  __m256i vv = _mm256_add_epi32(_mm256_set1_epi32(v), _mm256_mullo_epi32(lane, _mm256_set1_epi32(dv)));
  const __m256i du8 = _mm256_set1_epi32(du * 8), dv8 = _mm256_set1_epi32(dv * 8);
  const __m256i step = _mm256_set1_epi32(static_cast<int32_t>(rowStep));
  const int* base = reinterpret_cast<const int*>(row0);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i idx =
        _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(vv, 12), step), _mm256_srai_epi32(uu, 12));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_i32gather_epi32(base, idx, 4));
    uu = _mm256_add_epi32(uu, du8);
    vv = _mm256_add_epi32(vv, dv8);
  }
  // The tail restarts at the i-th pixel's position, u + i du, which is the value the scalar loop
  // would have reached.
  if (i < n) TransformKernelsScalar().GatherRow(out + i, row0, rowStep, u + i * du, du, v + i * dv, dv, n - i);
}

inline __m256i ReplaceHidden(__m256i x, __m256i other) {
  const __m256i hidden =
      _mm256_cmpeq_epi32(_mm256_and_si256(x, _mm256_set1_epi32(int(0xFF000000u))), _mm256_setzero_si256());
  // The compare gives all-ones for each hidden pixel, so the byte blend swaps whole pixels for the
  // other's colour with alpha 0.
  return _mm256_blendv_epi8(x, _mm256_and_si256(other, _mm256_set1_epi32(0x00FFFFFF)), hidden);
}

void CrossfadeRowAvx2(uint32_t* p, const uint32_t* q, int n, int ratio) {
  const __m256i g = _mm256_set1_epi16(static_cast<short>((255 - ratio) >> 1));
  const __m256i zero = _mm256_setzero_si256();
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + i));
    b = ReplaceHidden(b, a);
    a = ReplaceHidden(a, b);
    const __m256i alo = _mm256_unpacklo_epi8(a, zero), ahi = _mm256_unpackhi_epi8(a, zero);
    const __m256i blo = _mm256_unpacklo_epi8(b, zero), bhi = _mm256_unpackhi_epi8(b, zero);
    // (a - b) * g stays within ±32385, which fits in 16 bits, and the arithmetic shift floors just
    // like the scalar >> 7.
    const __m256i lo = _mm256_add_epi16(blo, _mm256_srai_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(alo, blo), g), 7));
    const __m256i hi = _mm256_add_epi16(bhi, _mm256_srai_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(ahi, bhi), g), 7));
    // Unpack and pack both work within each 128-bit half, so pixels come back in their order; the
    // results stay in 0..255, so the saturating pack changes nothing.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), _mm256_packus_epi16(lo, hi));
  }
  if (i < n) TransformKernelsScalar().CrossfadeRow(p + i, q + i, n - i, ratio);
}

inline __m256i WithAlpha32(__m256i p, __m256i a32) {
  return _mm256_or_si256(_mm256_and_si256(p, _mm256_set1_epi32(0x00FFFFFF)), _mm256_slli_epi32(a32, 24));
}

// 32-bit lanes throughout: AVX2 has 32-bit multiplies and min/max.
void RuleRowAvx2(uint32_t* p, const uint32_t* q, int n, int offset, int shift) {
  const __m256i off = _mm256_set1_epi32(offset), zero = _mm256_setzero_si256();
  const __m256i max255 = _mm256_set1_epi32(255);
  const __m128i cnt = _mm_cvtsi32_si128(shift);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + i));
    __m256i c = _mm256_sll_epi32(_mm256_sub_epi32(_mm256_and_si256(b, max255), off), cnt);
    // Shifting left, clamping to 0..255 and then halving matches the scalar clamp((m - offset) *
    // 2^shift) >> 1.
    c = _mm256_srli_epi32(_mm256_min_epi32(_mm256_max_epi32(c, zero), max255), 1);
    const __m256i na = _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(a, 24), c), 7);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), WithAlpha32(a, na));
  }
  if (i < n) TransformKernelsScalar().RuleRow(p + i, q + i, n - i, offset, shift);
}

void MaskedRowAvx2(uint32_t* p, const uint32_t* q, int n, int factor) {
  const __m256i f = _mm256_set1_epi32((255 - factor) >> 1), blue = _mm256_set1_epi32(255);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + i));
    const __m256i pa = _mm256_srli_epi32(a, 24);
    const __m256i ma = _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_and_si256(b, blue), pa), 8);
    // ma never exceeds pa, so pa - ma is non-negative and the logical shifts give the scalar
    // results.
    const __m256i na = _mm256_add_epi32(ma, _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(pa, ma), f), 7));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), WithAlpha32(a, na));
  }
  if (i < n) TransformKernelsScalar().MaskedRow(p + i, q + i, n - i, factor);
}

const TTransformKernels kAvx2 = {"avx2", GatherRowAvx2, CrossfadeRowAvx2, RuleRowAvx2, MaskedRowAvx2};

}  // namespace

const TTransformKernels& TransformKernelsAvx2() { return kAvx2; }

}  // namespace vnrun
