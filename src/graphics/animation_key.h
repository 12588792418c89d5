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

// a + b, and a's NaN where both are NaN, as the state's own sum gives it:
// the compiler may swap the operands of a plain sum.
inline float Sum(float a, float b) { return _mm_cvtss_f32(_mm_add_ss(_mm_set_ss(a), _mm_set_ss(b))); }
inline float Product(float a, float b) { return _mm_cvtss_f32(_mm_mul_ss(_mm_set_ss(a), _mm_set_ss(b))); }

}  // namespace key_detail

inline void ApplyKeyEntry(const TKeyEntry& key, TABMPDrawState& st, bool secondSource) {
  using namespace key_detail;
  // The sums one field at a time: the state was mostly just written field
  // by field, and a wider load of fields still on their way to memory waits
  // for them all to land.
  const float keyX = key.X, keyY = key.Y, keyDepth = key.Depth, keyRotation = key.Rotation;
  const float keyAngle2 = key.Angle2, keyAngle3 = key.Angle3, keySrcX = key.SrcX, keySrcY = key.SrcY;
  const float keyFactor = key.Factor;
  const uint32_t keyAdd = key.AddColour, keyMul = key.MulColour;
  const int keyAlpha = key.Alpha;

  st.X = Sum(st.X, keyX);
  st.Y = Sum(st.Y, keyY);
  st.Depth = Sum(st.Depth, keyDepth);
  st.Rotation = Sum(st.Rotation, keyRotation);
  st.Angle2 = Sum(st.Angle2, keyAngle2);
  st.Angle3 = Sum(st.Angle3, keyAngle3);
  st.Src[0] = Sum(st.Src[0], keySrcX);
  st.Src[1] = Sum(st.Src[1], keySrcY);
  if (secondSource) {
    st.Src2[0] = Sum(st.Src2[0], keySrcX);
    st.Src2[1] = Sum(st.Src2[1], keySrcY);
  }
  st.Factor = Product(st.Factor, keyFactor);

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
