// What a key layer hands down, applied to the state of a layer below it:
// position, depth, turns and source corners add, the factor multiplies, the
// colours add (each channel saturated) and multiply channel by channel, and
// the opacity is scaled by the key's twice. SSE2 does the sums and the colour
// channels lane by lane with the operations of the plain version, so both
// give the same state, -0.0 and numbers that are not included.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "graphics/animation_bmp.h"
#include "graphics/animation_draw_state.h"

namespace vnrun {

// Every drawn layer under a key asks: inline.
inline void ApplyKeyEntry(const TKeyEntry& key, TABMPDrawState& st);
// The plain version the SSE2 one is tested against.
void ApplyKeyEntryScalar(const TKeyEntry& key, TABMPDrawState& st);

// The opacity scaled by the key's twice, as the player does it.
inline int KeyAlpha(int alpha, int keyAlpha) {
  if (keyAlpha == 255) return alpha;
  alpha = alpha * keyAlpha / 255;
  return alpha * keyAlpha / 255;
}

#if defined(__SSE2__)

namespace key_detail {

inline __m128 LoadTwo(const float* p) { return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))); }
inline void StoreTwo(float* p, __m128 v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(v)); }

// The three colour channels of a and b (their top bytes dropped) in the low
// bytes of two lanes of 16 bits each.
inline __m128i Channels(uint32_t c) {
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(c & 0xFFFFFF)), _mm_setzero_si128());
}

}  // namespace key_detail

inline void ApplyKeyEntry(const TKeyEntry& key, TABMPDrawState& st) {
  using namespace key_detail;
  static_assert(offsetof(TABMPDrawState, Y) == offsetof(TABMPDrawState, X) + 4);
  static_assert(offsetof(TABMPDrawState, Rotation) == offsetof(TABMPDrawState, Depth) + 4 &&
                offsetof(TABMPDrawState, Angle2) == offsetof(TABMPDrawState, Depth) + 8 &&
                offsetof(TABMPDrawState, Angle3) == offsetof(TABMPDrawState, Depth) + 12);
  static_assert(offsetof(TKeyEntry, Y) == offsetof(TKeyEntry, X) + 4 &&
                offsetof(TKeyEntry, Rotation) == offsetof(TKeyEntry, Depth) + 4 &&
                offsetof(TKeyEntry, Angle2) == offsetof(TKeyEntry, Depth) + 8 &&
                offsetof(TKeyEntry, Angle3) == offsetof(TKeyEntry, Depth) + 12 &&
                offsetof(TKeyEntry, SrcY) == offsetof(TKeyEntry, SrcX) + 4);
  // The key is read whole before the state is written.
  const __m128 keyXY = LoadTwo(&key.X), keyTurns = _mm_loadu_ps(&key.Depth), keySrc = LoadTwo(&key.SrcX);
  const float keyFactor = key.Factor;
  const uint32_t keyAdd = key.AddColour, keyMul = key.MulColour;
  const int keyAlpha = key.Alpha;

  StoreTwo(&st.X, _mm_add_ps(LoadTwo(&st.X), keyXY));
  _mm_storeu_ps(&st.Depth, _mm_add_ps(_mm_loadu_ps(&st.Depth), keyTurns));
  StoreTwo(st.Src.data(), _mm_add_ps(LoadTwo(st.Src.data()), keySrc));
  StoreTwo(st.Src2.data(), _mm_add_ps(LoadTwo(st.Src2.data()), keySrc));
  st.Factor *= keyFactor;

  // Adding 0 or multiplying by white gives each channel back, so no case
  // needs a test of its own.
  const __m128i added = _mm_adds_epu8(_mm_cvtsi32_si128(static_cast<int>(st.AddColour & 0xFFFFFF)),
                                      _mm_cvtsi32_si128(static_cast<int>(keyAdd & 0xFFFFFF)));
  st.AddColour = static_cast<uint32_t>(_mm_cvtsi128_si32(added));
  // p / 255 for the products p of two bytes: (p + 1 + (p >> 8)) >> 8.
  const __m128i p = _mm_mullo_epi16(Channels(st.MulColour), Channels(keyMul));
  const __m128i q = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(p, _mm_set1_epi16(1)), _mm_srli_epi16(p, 8)), 8);
  st.MulColour = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(q, _mm_setzero_si128())));
  st.Alpha = KeyAlpha(st.Alpha, keyAlpha);
}

#else

inline void ApplyKeyEntry(const TKeyEntry& key, TABMPDrawState& st) { ApplyKeyEntryScalar(key, st); }

#endif

}  // namespace vnrun
