#include "foundation/checksum.h"

#include <emmintrin.h>

#include <cstring>
#include <vector>

namespace vnrun {

namespace {

constexpr uint16_t kKeyStep = 0x0307;

// Lane-wise 16-bit addition of two words of four lanes.
inline uint64_t AddLanes16(uint64_t x, uint64_t y) {
  constexpr uint64_t kLow = 0x7FFF7FFF7FFF7FFFull;
  constexpr uint64_t kHigh = 0x8000800080008000ull;
  return ((x & kLow) + (y & kLow)) ^ ((x ^ y) & kHigh);
}

inline uint64_t Splat16(uint16_t v) { return v * 0x0001000100010001ull; }

inline uint32_t Fold(uint64_t s) { return static_cast<uint32_t>(s) ^ static_cast<uint32_t>(s >> 32); }

// Continues the scalar sum over words [first, count) of p.
uint64_t ScalarTail(const uint8_t* p, size_t first, size_t count, uint64_t sum) {
  for (size_t w = first; w < count; ++w) {
    const uint64_t key = Splat16(static_cast<uint16_t>(kKeyStep * (w + 1)));
    sum = AddLanes16(sum, LoadU64LE(p + 8 * w) ^ key);
  }
  return sum;
}

// A buffer too short for one word is summed as one zero-padded word, so that
// small entries and containers are still protected.
uint32_t ShortChecksum(const void* buffer, size_t size) {
  uint8_t word[8] = {};
  if (size) std::memcpy(word, buffer, size);
  return Fold(ScalarTail(word, 0, 1, 0));
}

}  // namespace

uint32_t Checksum64Scalar(const void* buffer, size_t size) {
  if (size < 8) return ShortChecksum(buffer, size);
  return Fold(ScalarTail(static_cast<const uint8_t*>(buffer), 0, size / 8, 0));
}

uint32_t Checksum64(const void* buffer, size_t size) {
  if (size < 8) return ShortChecksum(buffer, size);
  const auto* p = static_cast<const uint8_t*>(buffer);
  const size_t words = size / 8;
  // Four words per round in two registers; each register holds two words, so
  // its key lanes are the keys of two consecutive words.
  const size_t rounds = words / 4;
  __m128i keyA = _mm_set_epi16(2 * kKeyStep, 2 * kKeyStep, 2 * kKeyStep, 2 * kKeyStep,  //
                               kKeyStep, kKeyStep, kKeyStep, kKeyStep);
  __m128i keyB = _mm_add_epi16(keyA, _mm_set1_epi16(2 * kKeyStep));
  const __m128i step = _mm_set1_epi16(static_cast<int16_t>(4 * kKeyStep));
  __m128i sumA = _mm_setzero_si128(), sumB = _mm_setzero_si128();
  for (size_t r = 0; r < rounds; ++r, p += 32) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    sumA = _mm_add_epi16(sumA, _mm_xor_si128(a, keyA));
    sumB = _mm_add_epi16(sumB, _mm_xor_si128(b, keyB));
    keyA = _mm_add_epi16(keyA, step);
    keyB = _mm_add_epi16(keyB, step);
  }
  const __m128i sum = _mm_add_epi16(sumA, sumB);
  alignas(16) uint8_t lanes[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sum);
  uint64_t s = AddLanes16(LoadU64LE(lanes), LoadU64LE(lanes + 8));
  // The remaining words keep their place in the key sequence.
  s = ScalarTail(static_cast<const uint8_t*>(buffer), rounds * 4, words, s);
  return Fold(s);
}

bool WriteChecksummedStream(TStream* data, TStream* destination) {
  if (!data || !destination) return false;
  const int64_t size = data->Size();
  if (size < 0 || size > 0xFFFFFFFFll) return false;
  std::vector<uint8_t> copy;
  const uint8_t* bytes;
  if (auto* m = dynamic_cast<TMemoryStream*>(data)) {
    bytes = m->Memory();
  } else {
    copy.resize(static_cast<size_t>(size));
    data->SetPosition(0);
    data->ReadBuffer(copy.data(), copy.size());
    bytes = copy.data();
  }
  destination->WriteU32(kChecksumMagic);
  destination->WriteU32(Checksum64(bytes, static_cast<size_t>(size)));
  destination->WriteU32(static_cast<uint32_t>(size));
  destination->WriteBuffer(bytes, static_cast<size_t>(size));
  return true;
}

std::unique_ptr<TMemoryStream> ReadChecksummedStream(TStream* source) {
  if (!source) return nullptr;
  uint8_t header[12];
  if (source->Read(header, sizeof header) != sizeof header) return nullptr;
  if (LoadU32LE(header) != kChecksumMagic) return nullptr;
  const uint32_t sum = LoadU32LE(header + 4);
  const uint32_t size = LoadU32LE(header + 8);
  if (static_cast<int64_t>(size) > source->Remaining()) return nullptr;
  auto out = std::make_unique<TMemoryStream>();
  out->SetSize(size);
  source->ReadBuffer(out->Memory(), size);
  if (Checksum64(out->Memory(), size) != sum) return nullptr;
  out->SetPosition(0);
  return out;
}

}  // namespace vnrun
