#include "foundation/scramble.h"

#include <emmintrin.h>

#include <algorithm>

#include "foundation/stream.h"

namespace vnrun {

namespace {

// The scrambler's constants. Data scrambled with other values is not
// readable, so these never change once archives and saves exist.
constexpr uint32_t kScrambleKeyMask = 0x5A3C96E1u;  // mixed into size + seed
constexpr uint32_t kScrambleStart = 0x9E3779B9u;    // both keystream lanes at the start
constexpr uint32_t kScrambleStep = 0x7F4A7C15u;     // added to each keystream lane per word
constexpr uint8_t kStringKeyMask = 0xA7u;           // mixed into the name seed

}  // namespace

void ScrambleBufferScalar(void* buffer, size_t size, int direction, uint32_t seed) {
  auto* p = static_cast<uint8_t*>(buffer);
  const size_t words = size / 8;
  if (words == 0) return;
  const uint32_t key = (static_cast<uint32_t>(size) + seed) ^ kScrambleKeyMask;
  uint32_t ks0 = kScrambleStart, ks1 = kScrambleStart;
  uint32_t ch0 = key, ch1 = key;
  // Each keystream word depends on the previous plain word, so the words are
  // a serial chain: two 32-bit lanes per step is all the parallelism there is.
  if (direction == 0) {
    for (size_t w = 0; w < words; ++w, p += 8) {
      const uint32_t d0 = LoadU32LE(p), d1 = LoadU32LE(p + 4);
      ks0 = (ks0 + kScrambleStep) ^ ch0;
      ks1 = (ks1 + kScrambleStep) ^ ch1;
      StoreU32LE(p, d0 ^ ks0);
      StoreU32LE(p + 4, d1 ^ ks1);
      ch0 = d0;
      ch1 = d1;
    }
  } else {
    for (size_t w = 0; w < words; ++w, p += 8) {
      ks0 = (ks0 + kScrambleStep) ^ ch0;
      ks1 = (ks1 + kScrambleStep) ^ ch1;
      ch0 = LoadU32LE(p) ^ ks0;
      ch1 = LoadU32LE(p + 4) ^ ks1;
      StoreU32LE(p, ch0);
      StoreU32LE(p + 4, ch1);
    }
  }
}

void UnscrambleHead(void* buffer, size_t headSize, size_t wholeSize, uint32_t seed) {
  auto* p = static_cast<uint8_t*>(buffer);
  const size_t words = std::min(headSize, wholeSize) / 8;
  const uint32_t key = (static_cast<uint32_t>(wholeSize) + seed) ^ kScrambleKeyMask;
  uint32_t ks0 = kScrambleStart, ks1 = kScrambleStart;
  uint32_t ch0 = key, ch1 = key;
  for (size_t w = 0; w < words; ++w, p += 8) {
    ks0 = (ks0 + kScrambleStep) ^ ch0;
    ks1 = (ks1 + kScrambleStep) ^ ch1;
    ch0 = LoadU32LE(p) ^ ks0;
    ch1 = LoadU32LE(p + 4) ^ ks1;
    StoreU32LE(p, ch0);
    StoreU32LE(p + 4, ch1);
  }
}

void ScrambleBuffer(void* buffer, size_t size, int direction, uint32_t seed) {
  // The same chain as the scalar version, with both 32-bit lanes of a word in
  // one register: fewer instructions per word on the serial path.
  auto* p = static_cast<uint8_t*>(buffer);
  const size_t words = size / 8;
  if (words == 0) return;
  const uint32_t key = (static_cast<uint32_t>(size) + seed) ^ kScrambleKeyMask;
  const __m128i step = _mm_set1_epi32(static_cast<int>(kScrambleStep));
  __m128i ks = _mm_set1_epi32(static_cast<int>(kScrambleStart));
  __m128i ch = _mm_set1_epi32(static_cast<int>(key));
  if (direction == 0) {
    for (size_t w = 0; w < words; ++w, p += 8) {
      const __m128i d = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
      ks = _mm_xor_si128(_mm_add_epi32(ks, step), ch);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_xor_si128(d, ks));
      ch = d;
    }
  } else {
    for (size_t w = 0; w < words; ++w, p += 8) {
      const __m128i d = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
      ks = _mm_xor_si128(_mm_add_epi32(ks, step), ch);
      ch = _mm_xor_si128(d, ks);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(p), ch);
    }
  }
}

std::string ScrambleString(std::string_view text, int /*direction*/, uint32_t seed) {
  std::string out(text);
  const uint32_t k = (static_cast<uint32_t>(out.size()) + (seed ^ kStringKeyMask)) & 255;
  for (size_t i = 1; i <= out.size(); ++i) {
    const uint32_t n = static_cast<uint32_t>(i);
    out[i - 1] = static_cast<char>(static_cast<uint8_t>(out[i - 1]) ^ (((n ^ k) + n) & 255));
  }
  return out;
}

}  // namespace vnrun
