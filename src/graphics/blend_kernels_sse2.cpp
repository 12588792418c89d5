// SSE2 build of the pixel kernels (four pixels per step).
#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "graphics/blend.h"

namespace vnrun {

namespace {

// V maps the operations used by blend_simd_impl.h onto SSE2 intrinsics. Including that header here
// gives this file its own kernel copies, each working on N = 4 pixels per register.
struct V {
  using reg = __m128i;
  static constexpr int N = 4;
  static reg Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void Store(uint32_t* p, reg x) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x); }
  static reg Set32(uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
  static reg Set16(int16_t v) { return _mm_set1_epi16(v); }
  static reg Zero() { return _mm_setzero_si128(); }
  static reg And(reg a, reg b) { return _mm_and_si128(a, b); }
  static reg Or(reg a, reg b) { return _mm_or_si128(a, b); }
  static reg AndNot(reg a, reg b) { return _mm_andnot_si128(a, b); }
  static reg Add16(reg a, reg b) { return _mm_add_epi16(a, b); }
  static reg Sub16(reg a, reg b) { return _mm_sub_epi16(a, b); }
  static reg Mullo16(reg a, reg b) { return _mm_mullo_epi16(a, b); }
  template <int k>
  static reg Srli16(reg a) {
    return _mm_srli_epi16(a, k);
  }
  template <int k>
  static reg Srai16(reg a) {
    return _mm_srai_epi16(a, k);
  }
  template <int k>
  static reg Slli16(reg a) {
    return _mm_slli_epi16(a, k);
  }
  template <int k>
  static reg Srli32(reg a) {
    return _mm_srli_epi32(a, k);
  }
  template <int k>
  static reg Slli32(reg a) {
    return _mm_slli_epi32(a, k);
  }
  static reg Sll16(reg a, int k) { return _mm_sll_epi16(a, _mm_cvtsi32_si128(k)); }
  // SSE2 has only signed 16-bit min and max; channel values 0..255 compare correctly with them.
  static reg Min16(reg a, reg b) { return _mm_min_epi16(a, b); }
  static reg Max16(reg a, reg b) { return _mm_max_epi16(a, b); }
  static reg AlphaBoth(reg ga) {
    // Within each 64-bit half, words 1 and 3 are copied into words 0-1 and 2-3.
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(ga, _MM_SHUFFLE(3, 3, 1, 1)), _MM_SHUFFLE(3, 3, 1, 1));
  }
  static reg MulhiU16(reg a, reg b) { return _mm_mulhi_epu16(a, b); }
  static reg CmpEq32(reg a, reg b) { return _mm_cmpeq_epi32(a, b); }
  // All 16 byte sign bits must be set.
  static bool AllOnes(reg m) { return _mm_movemask_epi8(m) == 0xFFFF; }
  // Values below 65536 in 32-bit lanes to 16-bit: biased into the signed
  // range so that the saturating pack keeps them exactly.
  static void StoreNarrow16(uint8_t* out, reg v) {
    const reg bias = _mm_set1_epi32(0x8000);
    // Subtracting 0x8000 maps 0..65535 onto -32768..32767, which the signed pack keeps unchanged,
    // and the XOR undoes the bias. For example, 40000 becomes 7232, then 7232 ^ 0x8000 = 40000.
    reg p = _mm_packs_epi32(_mm_sub_epi32(v, bias), _mm_sub_epi32(v, bias));
    p = _mm_xor_si128(p, _mm_set1_epi16(static_cast<int16_t>(0x8000)));
    // The low 8 bytes hold the four 16-bit values.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), p);
  }
  static void StoreNarrow16x2(uint8_t* out, reg a, reg b) {
    const reg bias = _mm_set1_epi32(0x8000);
    reg p = _mm_packs_epi32(_mm_sub_epi32(a, bias), _mm_sub_epi32(b, bias));
    // Eight 16-bit values are written: a's four followed by b's four.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_xor_si128(p, _mm_set1_epi16(static_cast<int16_t>(0x8000))));
  }
  // Four pixels as 12 bytes B, G, R.
  static void Store24(uint8_t* out, reg x) {
    const reg lowDword = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
    const reg highDword = _mm_set_epi32(0x00FFFFFF, 0, 0x00FFFFFF, 0);
    // Per 64-bit half: pixel 0 in bits 0-23, pixel 1 in bits 24-47.
    reg q = _mm_or_si128(_mm_and_si128(x, lowDword), _mm_srli_epi64(_mm_and_si128(x, highDword), 8));
    // Bytes 0-5 and 8-13 become bytes 0-11.
    const reg lowQword = _mm_set_epi32(0, 0, -1, -1);
    // After the shift, bytes 12-15 are zero, so only 12 bytes carry pixels.
    reg r = _mm_or_si128(_mm_and_si128(q, lowQword), _mm_srli_si128(_mm_andnot_si128(lowQword, q), 2));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), r);
    // Bytes 8-11 are written with memcpy, so exactly 12 bytes are stored.
    const int tail = _mm_cvtsi128_si32(_mm_srli_si128(r, 8));
    std::memcpy(out + 8, &tail, 4);
  }
};

#include "graphics/blend_simd_impl.h"

}  // namespace

const TBlendKernels& BlendKernelsSse2() {
  // Name becomes "sse2".
  static const TBlendKernels kernels = MakeKernelsV("sse2");
  return kernels;
}

}  // namespace vnrun
