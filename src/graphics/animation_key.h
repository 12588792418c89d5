// What a key layer hands down, applied to the state of a layer below it:
// position, depth, turns and source corners add, the factor multiplies, the
// colours add (each channel saturated) and multiply channel by channel, and
// the opacity is scaled by the key's twice. SSE2 does the colour channels
// lane by lane with the operations of the plain version, and the sums are
// the plain version's own, so both give the same state, -0.0 and numbers
// that are not included.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "graphics/animation_bmp.h"
#include "graphics/animation_draw_state.h"

namespace vnrun {

// Every drawn layer under a key asks: inline. Without secondSource the
// second source rectangle, which only the two-image kinds read, is left as
// it was.
inline void ApplyKeyEntry(const TKeyEntry& key, TABMPDrawState& st, bool secondSource = true);
// The plain version the SSE2 one is tested against.
void ApplyKeyEntryScalar(const TKeyEntry& key, TABMPDrawState& st);

// The opacity scaled by the key's twice, as the player does it.
inline int KeyAlpha(int alpha, int keyAlpha) {
  if (keyAlpha == 255) return alpha;
  // Opacities of 0..255, as states hold them, divide without a sign.
  if (static_cast<unsigned>(alpha | keyAlpha) <= 255) {
    const unsigned once = static_cast<unsigned>(alpha * keyAlpha) / 255;
    return static_cast<int>(once * static_cast<unsigned>(keyAlpha) / 255);
  }
  alpha = alpha * keyAlpha / 255;
  return alpha * keyAlpha / 255;
}

#if defined(__SSE2__)

namespace key_detail {

// The three colour channels of a and b (their top bytes dropped) in the low
// bytes of two lanes of 16 bits each.
inline __m128i Channels(uint32_t c) {
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(c & 0xFFFFFF)), _mm_setzero_si128());
}

// field += addend and field *= factor with the state's field first, as the
// plain sums give them (a NaN field keeps its own NaN even when the key's is
// one too): the compiler may swap the operands of a plain sum. Both are read
// from memory, which the scalar loads do without a step to clear the upper
// lanes.
inline void Sum(float& field, const float& addend) {
  _mm_store_ss(&field, _mm_add_ss(_mm_load_ss(&field), _mm_load_ss(&addend)));
}
inline void Product(float& field, const float& factor) {
  _mm_store_ss(&field, _mm_mul_ss(_mm_load_ss(&field), _mm_load_ss(&factor)));
}

}  // namespace key_detail

inline void ApplyKeyEntry(const TKeyEntry& key, TABMPDrawState& st, bool secondSource) {
  using namespace key_detail;
  // The sums one field at a time: the state was mostly just written field
  // by field, and a wider load of fields still on their way to memory waits
  // for them all to land.
  const uint32_t keyAdd = key.AddColour, keyMul = key.MulColour;
  const int keyAlpha = key.Alpha;
  Sum(st.X, key.X);
  Sum(st.Y, key.Y);
  Sum(st.Depth, key.Depth);
  Sum(st.Rotation, key.Rotation);
  Sum(st.Angle2, key.Angle2);
  Sum(st.Angle3, key.Angle3);
  Sum(st.Src[0], key.SrcX);
  Sum(st.Src[1], key.SrcY);
  if (secondSource) {
    Sum(st.Src2[0], key.SrcX);
    Sum(st.Src2[1], key.SrcY);
  }
  Product(st.Factor, key.Factor);

  // Adding 0 or multiplying by white gives each channel back: such a key
  // only drops the top byte (the layers under one key all go one way).
  if ((keyAdd & 0xFFFFFF) == 0) {
    st.AddColour &= 0xFFFFFF;
  } else {
    const __m128i added = _mm_adds_epu8(_mm_cvtsi32_si128(static_cast<int>(st.AddColour & 0xFFFFFF)),
                                        _mm_cvtsi32_si128(static_cast<int>(keyAdd & 0xFFFFFF)));
    st.AddColour = static_cast<uint32_t>(_mm_cvtsi128_si32(added));
  }
  if ((keyMul & 0xFFFFFF) == 0xFFFFFF) {
    st.MulColour &= 0xFFFFFF;
  } else {
    // p / 255 for the products p of two bytes: (p + 1 + (p >> 8)) >> 8.
    const __m128i p = _mm_mullo_epi16(Channels(st.MulColour), Channels(keyMul));
    const __m128i q = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(p, _mm_set1_epi16(1)), _mm_srli_epi16(p, 8)), 8);
    st.MulColour = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(q, _mm_setzero_si128())));
  }
  st.Alpha = KeyAlpha(st.Alpha, keyAlpha);
}

#else

inline void ApplyKeyEntry(const TKeyEntry& key, TABMPDrawState& st, bool secondSource) {
  const float src2[2] = {st.Src2[0], st.Src2[1]};
  ApplyKeyEntryScalar(key, st);
  if (!secondSource) {
    st.Src2[0] = src2[0];
    st.Src2[1] = src2[1];
  }
}

#endif

}  // namespace vnrun
