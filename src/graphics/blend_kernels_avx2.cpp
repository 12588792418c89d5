// AVX2 build of the pixel kernels (eight pixels per step).
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "graphics/blend.h"

namespace vnrun {

namespace {

// V maps the operations used by blend_simd_impl.h onto AVX2 intrinsics. Including that header
// inside this anonymous namespace gives this file its own kernel copies, each working on N = 8
// pixels per register.
struct V {
  using reg = __m256i;
  static constexpr int N = 8;
  // Loads and stores are unaligned, so rows need no particular alignment.
  static reg Load(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void Store(uint32_t* p, reg x) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), x); }
  static reg Set32(uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
  static reg Set16(int16_t v) { return _mm256_set1_epi16(v); }
  static reg Zero() { return _mm256_setzero_si256(); }
  static reg And(reg a, reg b) { return _mm256_and_si256(a, b); }
  static reg Or(reg a, reg b) { return _mm256_or_si256(a, b); }
  static reg AndNot(reg a, reg b) { return _mm256_andnot_si256(a, b); }
  static reg Add16(reg a, reg b) { return _mm256_add_epi16(a, b); }
  static reg Sub16(reg a, reg b) { return _mm256_sub_epi16(a, b); }
  static reg Mullo16(reg a, reg b) { return _mm256_mullo_epi16(a, b); }
  template <int k>
  static reg Srli16(reg a) {
    return _mm256_srli_epi16(a, k);
  }
  template <int k>
  static reg Srai16(reg a) {
    return _mm256_srai_epi16(a, k);
  }
  template <int k>
  static reg Slli16(reg a) {
    return _mm256_slli_epi16(a, k);
  }
  template <int k>
  static reg Srli32(reg a) {
    return _mm256_srli_epi32(a, k);
  }
  template <int k>
  static reg Slli32(reg a) {
    return _mm256_slli_epi32(a, k);
  }
  // The shift count is a runtime value, placed in the low bits of a 128-bit register.
  static reg Sll16(reg a, int k) { return _mm256_sll_epi16(a, _mm_cvtsi32_si128(k)); }
  // These are signed 16-bit comparisons, exact for channel values 0..255.
  static reg Min16(reg a, reg b) { return _mm256_min_epi16(a, b); }
  static reg Max16(reg a, reg b) { return _mm256_max_epi16(a, b); }
  // In each 32-bit lane, bytes 2 and 3 (the upper 16-bit word) are copied into both words.
  static reg AlphaBoth(reg ga) {
    const reg m = _mm256_setr_epi8(2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15,  //
                                   2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15);
    return _mm256_shuffle_epi8(ga, m);
  }
  static reg MulhiU16(reg a, reg b) { return _mm256_mulhi_epu16(a, b); }
  static reg CmpEq32(reg a, reg b) { return _mm256_cmpeq_epi32(a, b); }
  static bool AllOnes(reg m) { return _mm256_movemask_epi8(m) == -1; }
  static void StoreNarrow16(uint8_t* out, reg v) {
    // The pack saturates each 32-bit value to unsigned 16 bits and works within each 128-bit lane.
    reg p = _mm256_packus_epi32(v, v);      // per 128-bit lane: 4 values twice
    // 0x08 picks qwords 0, 2, 0, 0, so the first four values of each lane end up side by side.
    p = _mm256_permute4x64_epi64(p, 0x08);  // qwords 0 and 2 to the low half
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(p));
  }
  static void StoreNarrow16x2(uint8_t* out, reg a, reg b) {
    // 0xD8 orders the qwords 0, 2, 1, 3, undoing the lane interleave of the pack so that a's eight
    // values come before b's.
    const reg p = _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), p);
  }
  // Eight pixels as 24 bytes B, G, R.
  static void Store24(uint8_t* out, reg x) {
    // Each pixel's alpha byte (offset 3) is dropped, and the -1 entries zero the last four bytes
    // of each lane.
    const reg shuffle = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                         0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const reg packed = _mm256_shuffle_epi8(x, shuffle);
    // Lane 1's 12 bytes follow lane 0's.
    const reg moved = _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(moved));
    // 16 bytes plus 8 bytes write exactly 24, nothing past the eighth pixel.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(moved, 1));
  }
};

#include "graphics/blend_simd_impl.h"

}  // namespace

const TBlendKernels& BlendKernelsAvx2() {
  // Name becomes "avx2".
  static const TBlendKernels kernels = MakeKernelsV("avx2");
  return kernels;
}

}  // namespace vnrun
