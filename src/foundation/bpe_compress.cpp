// The byte-pair compressor: the same choices as BPECompressScalar, made in
// far fewer steps, with the blocks of a large source packed on several
// threads.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include <emmintrin.h>

#include "foundation/bpe.h"
#include "foundation/bpe_blocks.h"
#include "foundation/work_pool.h"

namespace vnrun {

namespace {

using namespace bpe;

// A source of fewer blocks packs on the caller alone: starting threads would
// cost more than they save.
constexpr int kParallelBlocks = 16;
constexpr int kMostThreads = 4;

using TSeen = std::array<uint8_t, 256>;  // 1 for every byte value a block holds

// Marks the values of n bytes; a stretch of 16 equal bytes, as in the long
// zero runs of saved records, takes one store.
void MarkSeen(TSeen& seen, const uint8_t* p, size_t n) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(p[i])))) == 0xFFFF) {
      seen[p[i]] = 1;
      continue;
    }
    for (size_t k = i; k < i + 16; k += 4) {
      seen[p[k]] = 1;
      seen[p[k + 1]] = 1;
      seen[p[k + 2]] = 1;
      seen[p[k + 3]] = 1;
    }
  }
  for (; i < n; ++i) seen[p[i]] = 1;
}

// How many values seen holds.
int Distinct(const TSeen& seen) {
  __m128i sum = _mm_setzero_si128();
  for (size_t i = 0; i < seen.size(); i += 16)
    sum = _mm_add_epi64(
        sum, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(seen.data() + i)), _mm_setzero_si128()));
  return _mm_cvtsi128_si32(sum) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(sum, sum));
}

using TValues = std::array<uint64_t, 4>;  // the byte values a block holds, one bit each

TValues ValueBits(const TSeen& seen) {
  TValues bits{};
  for (size_t i = 0; i < seen.size(); i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(seen.data() + i));
    const auto set = static_cast<uint64_t>(~_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) & 0xFFFF);
    bits[i / 64] |= set << (i % 64);
  }
  return bits;
}

// Where the block that starts at pos ends: after kBlockSize bytes, at the
// source's end, or just after the byte that brings the kMaxDistinct-th
// distinct value; values gets the block's values. Marking values seen chunk
// by chunk needs only stores, so the byte-at-a-time walk with its counter
// runs only in the chunk where the limit falls.
size_t BlockEnd(const uint8_t* src, size_t pos, size_t end, TValues& values) {
  constexpr size_t kStep = 256;
  const size_t limit = pos + std::min(end - pos, kBlockSize);
  TSeen seen{};
  for (size_t k = pos; k < limit; k += kStep) {
    const size_t stop = std::min(limit, k + kStep);
    const TSeen before = seen;
    MarkSeen(seen, src + k, stop - k);
    if (Distinct(seen) < kMaxDistinct) continue;
    seen = before;
    int distinct = Distinct(seen);
    for (size_t i = k; i < stop; ++i) {
      distinct += !seen[src[i]];
      seen[src[i]] = 1;
      if (distinct == kMaxDistinct) {
        values = ValueBits(seen);
        return i + 1;
      }
    }
  }
  values = ValueBits(seen);
  return limit;
}

// The same choices as BPECompressScalar, made faster:
// - every pair keeps the slot the probing hash would give it (the best pair
//   is the first slot holding the top count, so slots decide ties), but is
//   found through a direct index of all 65536 pairs instead of by probing;
//   free slots are found in an occupancy bitmap;
// - each chunk of 64 slots keeps its top count, so the best pair is a scan
//   of 128 chunk tops and one chunk instead of all 8192 slots;
// - a replacement pass finds the pair 32 positions at a time and copies the
//   block into a second buffer, so stretches move with whole-vector copies;
// - a run of one byte replaced by its own pair (the zero runs of saved
//   records) is written with one fill and has its neighbour counts updated
//   in a few steps, not one occurrence after another. Most of a saved game
//   is such runs.
class TFastCompressor {
 public:
  TFastCompressor() { slotOf_.fill(kNoSlot); }
  TFastCompressor(const TFastCompressor&) = delete;
  TFastCompressor& operator=(const TFastCompressor&) = delete;

  // Takes the block src[begin, end), whose end and values BlockEnd gave.
  void Load(const uint8_t* src, size_t begin, size_t end, const TValues& values) {
    ClearCounts();
    for (int i = 0; i < 256; ++i) {
      left_[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
      used_[static_cast<size_t>(i)] = (values[static_cast<size_t>(i) / 64] >> (i % 64) & 1) != 0;
    }
    uint8_t* buf = cur_;
    const size_t size = end - begin;
    if (size) std::memcpy(buf, src + begin, size);
    size_ = size;
    // Counting pair by pair would claim slots as pairs first occur; counting
    // by pair first and claiming in order of first occurrence afterwards
    // gives the same slots and counts (only increments happen here, and at
    // most kBlockSize - 1 pairs cannot fill the table) without a branch on
    // whether each pair is new.
    size_t fresh = 0;
    auto count = [&](size_t key, unsigned times) {
      const uint8_t n = fillCount_[key];
      firstSeen_[fresh] = static_cast<uint16_t>(key);
      fresh += n == 0;
      fillCount_[key] = static_cast<uint8_t>(std::min(255u, n + times));
    };
    size_t k = 1;
    // 17 equal bytes are 16 times the same pair.
    for (; k + 16 <= size; k += 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + k - 1));
      const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + k));
      if (_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)) == 0xFFFF) {
        count(Pair(buf[k], buf[k]), 16);
        continue;
      }
      for (size_t i = k; i < k + 16; ++i) count(Pair(buf[i - 1], buf[i]), 1);
    }
    for (; k < size; ++k) count(Pair(buf[k - 1], buf[k]), 1);
    for (size_t j = 0; j < fresh; ++j) {
      const size_t key = firstSeen_[j];
      const auto i = static_cast<size_t>(Claim(static_cast<uint8_t>(key >> 8), static_cast<uint8_t>(key)));
      const uint8_t n = fillCount_[key];
      fillCount_[key] = 0;
      count_[i] = n;
      uint8_t& top = chunkTop_[i / kChunk];
      top = std::max(top, n);
    }
  }

  void Compress() {
    int code = 256;
    for (;;) {
      do --code;
      while (code >= 0 && used_[static_cast<size_t>(code)]);
      if (code < 0) return;
      uint8_t a, b;
      if (!Best(a, b)) return;
      const auto c = static_cast<uint8_t>(code);
      const bool full = a == b ? Replace<true>(a, b, c) : Replace<false>(a, b, c);
      left_[c] = a;
      right_[c] = b;
      used_[c] = true;
      Lower(slotOf_[Pair(a, b)], 1);
      // A full pair table ends the block after this replacement.
      if (full) return;
    }
  }

  void Write(TMemoryStream& out) const { WriteBlock(out, left_, right_, cur_, size_); }

 private:
  static constexpr uint16_t kNoSlot = 0xFFFF;
  static constexpr int kChunk = 64;  // slots per chunk top
  static constexpr int kChunks = kHashSize / kChunk;
  static constexpr size_t kPad = 32;     // vector reads and copies run past the block's end
  static constexpr size_t kLongRun = 4;  // runs this long have their counts updated at once

  static size_t Pair(uint8_t a, uint8_t b) { return static_cast<size_t>(a) << 8 | b; }

  // Every taken slot back to free, and its pair out of the index.
  void ClearCounts() {
    for (int w = 0; w < kHashSize / 64; ++w) {
      for (uint64_t bits = taken_[static_cast<size_t>(w)]; bits; bits &= bits - 1) {
        const auto i = static_cast<size_t>(w * 64 + std::countr_zero(bits));
        slotOf_[Pair(pairLeft_[i], pairRight_[i])] = kNoSlot;
        count_[i] = 0;
      }
    }
    taken_.fill(0);
    takenCount_ = 0;
    chunkTop_.fill(0);
    stale_.fill(0);
  }

  // The slot of (a, b), claiming the first free slot from its probe start
  // for a new pair; -1 when every slot holds another pair.
  int Claim(uint8_t a, uint8_t b) {
    uint16_t& slot = slotOf_[Pair(a, b)];
    if (slot != kNoSlot) return slot;
    if (takenCount_ == kHashSize) return -1;
    const auto h = static_cast<size_t>(PairSlot(a, b));
    size_t w = h / 64;
    uint64_t freeBits = ~taken_[w] & (~uint64_t{0} << (h % 64));
    while (!freeBits) {  // a free slot exists, so this ends
      w = (w + 1) % taken_.size();
      freeBits = ~taken_[w];
    }
    const size_t i = w * 64 + static_cast<size_t>(std::countr_zero(freeBits));
    taken_[w] |= uint64_t{1} << (i % 64);
    ++takenCount_;
    pairLeft_[i] = a;
    pairRight_[i] = b;
    slot = static_cast<uint16_t>(i);
    return static_cast<int>(i);
  }

  // False when the table is full and the pair could not be counted.
  bool Increment(uint8_t a, uint8_t b) {
    const int s = Claim(a, b);
    if (s < 0) return false;
    const auto i = static_cast<size_t>(s);
    if (count_[i] < 255) {
      const uint8_t n = ++count_[i];
      uint8_t& top = chunkTop_[i / kChunk];
      if (n > top) top = n;
    }
    return true;
  }

  void Decrement(uint8_t a, uint8_t b) {
    const uint16_t s = slotOf_[Pair(a, b)];
    if (s != kNoSlot && count_[s] > 1) Lower(s, static_cast<uint8_t>(count_[s] - 1));
  }

  void Lower(size_t i, uint8_t n) {
    if (count_[i] == chunkTop_[i / kChunk]) stale_[i / kChunk / 64] |= uint64_t{1} << (i / kChunk % 64);
    count_[i] = n;
  }

  // Sets count i to n at once, keeping every chunk top exact unless marked
  // stale.
  void SetCount(size_t i, uint8_t n) {
    uint8_t& top = chunkTop_[i / kChunk];
    if (n > top)
      top = n;
    else if (n < count_[i] && count_[i] == top)
      stale_[i / kChunk / 64] |= uint64_t{1} << (i / kChunk % 64);
    count_[i] = n;
  }

  // n increments of (a, b) at once; the pair has had its slot claimed.
  void Add(uint8_t a, uint8_t b, size_t n) {
    const uint16_t i = slotOf_[Pair(a, b)];
    if (i != kNoSlot && n) SetCount(i, static_cast<uint8_t>(std::min<size_t>(255, count_[i] + n)));
  }

  // n decrements of (a, b) at once.
  void Subtract(uint8_t a, uint8_t b, size_t n) {
    const uint16_t i = slotOf_[Pair(a, b)];
    if (i != kNoSlot && n && count_[i] > 1)
      SetCount(i, static_cast<uint8_t>(std::max<size_t>(1, count_[i] - std::min<size_t>(n, count_[i]))));
  }

  // Increments and decrements of (a, b) taking turns, an increment first:
  // ups is downs or downs + 1. An increment and a decrement together leave a
  // count as it was, but for the floor of 1 and the ceiling of 255.
  void Alternate(uint8_t a, uint8_t b, size_t ups, size_t downs) {
    const uint16_t i = slotOf_[Pair(a, b)];
    if (i == kNoSlot) return;
    uint8_t n = count_[i];
    if (downs) n = n == 0 ? 1 : n == 255 ? 254 : n;
    if (ups > downs && n < 255) ++n;
    SetCount(i, n);
  }

  // The count updates of replacing a run of len >= kLongRun bytes a by
  // codes c = (a, a), with p before the run and q after it when there are:
  // the same as one occurrence after another, in fewer steps. The first
  // increment of each new pair is made in the procedure's order, as it
  // claims the pair's slot; a pair's other updates touch no other pair, so
  // they may be gathered. True when the pair table filled up.
  bool ReplaceRun(bool hasP, uint8_t p, uint8_t a, uint8_t c, size_t len, bool hasQ, uint8_t q) {
    const size_t m = len / 2;                // codes written
    const size_t inner = (len - 1) / 2 - 1;  // (a, a) right of a code, after the first
    bool full = false;
    // The first occurrence, and the left side of the second.
    if (hasP) {
      Decrement(p, a);
      full |= !Increment(p, c);
    }
    Decrement(a, a);
    full |= !Increment(c, a);
    Decrement(c, a);
    full |= !Increment(c, c);
    // From the right side of the second occurrence on: every further code
    // adds (c, c) on its left, and each (a, a) still right of a code turns
    // into (c, a) until the next code takes it.
    Add(c, c, m - 2);
    Subtract(a, a, inner);
    Alternate(c, a, inner, m - 2);
    // An even run's last code meets q.
    if (len % 2 == 0 && hasQ) {
      Decrement(a, q);
      full |= !Increment(c, q);
    }
    return full;
  }

  // How many bytes from h on are a.
  static size_t RunLength(const uint8_t* in, size_t h, size_t size, __m128i va) {
    for (size_t k = h; k < size; k += 16) {
      const auto same = static_cast<uint32_t>(
          _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k)), va)));
      if (same != 0xFFFF) return std::min(k + static_cast<size_t>(std::countr_zero(~same)), size) - h;
    }
    return size - h;
  }

  static uint8_t MaxOf(const uint8_t* p, int n) {
    __m128i m = _mm_setzero_si128();
    for (int i = 0; i < n; i += 16) m = _mm_max_epu8(m, _mm_load_si128(reinterpret_cast<const __m128i*>(p + i)));
    m = _mm_max_epu8(m, _mm_srli_si128(m, 8));
    m = _mm_max_epu8(m, _mm_srli_si128(m, 4));
    m = _mm_max_epu8(m, _mm_srli_si128(m, 2));
    m = _mm_max_epu8(m, _mm_srli_si128(m, 1));
    return static_cast<uint8_t>(_mm_cvtsi128_si32(m));
  }

  // The first pair, in slot order, with the highest count of at least
  // kMinPairCount; false when there is none.
  bool Best(uint8_t& a, uint8_t& b) {
    for (size_t w = 0; w < stale_.size(); ++w) {
      for (uint64_t bits = stale_[w]; bits; bits &= bits - 1) {
        const size_t k = w * 64 + static_cast<size_t>(std::countr_zero(bits));
        chunkTop_[k] = MaxOf(count_.data() + k * kChunk, kChunk);
      }
      stale_[w] = 0;
    }
    const uint8_t top = MaxOf(chunkTop_.data(), kChunks);
    if (top < kMinPairCount) return false;
    const auto* chunk = static_cast<const uint8_t*>(std::memchr(chunkTop_.data(), top, kChunks));
    const size_t from = static_cast<size_t>(chunk - chunkTop_.data()) * kChunk;
    const auto* hit = static_cast<const uint8_t*>(std::memchr(count_.data() + from, top, kChunk));
    const size_t best = static_cast<size_t>(hit - count_.data());
    a = pairLeft_[best];
    b = pairRight_[best];
    return true;
  }

  // Copies 16 bytes at a time; both buffers have kPad bytes of room.
  // The bytes past n it writes are written again before they are read.
  static void CopyRun(uint8_t* to, const uint8_t* from, size_t n) {
    size_t i = 0;
    do
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
    while ((i += 16) < n);
  }

  // Replaces every non-overlapping (a, b) from left to right by c, updating
  // the neighbour counts; true when the pair table filled up on the way.
  // kSame: a == b, so that runs of a may occur.
  template <bool kSame>
  bool Replace(uint8_t a, uint8_t b, uint8_t c) {
    const uint8_t* in = cur_;
    uint8_t* out = next_;
    const size_t size = size_;
    bool full = false;
    size_t w = 0, r = 0;  // out[0, w) is done; in[r..] is still to do
    const __m128i va = _mm_set1_epi8(static_cast<char>(a));
    const __m128i vb = _mm_set1_epi8(static_cast<char>(b));
    auto at = [&](size_t k) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k));
      const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k + 1));
      return static_cast<uint32_t>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(y, vb))));
    };
    // 32 positions a step; a replacement reaches at most 1 position into
    // the next step unless it is a run, after which the walk goes on from
    // the run's end.
    for (size_t s = 0; s + 1 < size; s += 32) {
      uint32_t hits = at(s) | at(s + 16) << 16;
      // A pair starts at size - 2 at the latest.
      if (size - 1 - s < 32) hits &= (1u << (size - 1 - s)) - 1;
      while (hits) {
        const size_t h = s + static_cast<size_t>(std::countr_zero(hits));
        CopyRun(out + w, in + r, h - r);
        w += h - r;
        if constexpr (kSame) {
          // A run is found at its start: the byte before it is no a.
          const size_t len = RunLength(in, h, size, va);
          if (len >= kLongRun) {
            const size_t m = len / 2;
            const bool hasQ = h + len < size;
            full |= ReplaceRun(w > 0, w > 0 ? out[w - 1] : 0, a, c, len, hasQ, hasQ ? in[h + len] : 0);
            std::memset(out + w, c, m);
            w += m;
            r = h + 2 * m;
          }
        }
        if (!kSame || r <= h) {
          if (w > 0) {
            const uint8_t p = out[w - 1];
            Decrement(p, a);
            if (!Increment(p, c)) full = true;
          }
          if (h + 2 < size) {
            const uint8_t q = in[h + 2];
            Decrement(b, q);
            if (!Increment(c, q)) full = true;
          }
          out[w++] = c;
          r = h + 2;
        }
        if constexpr (!kSame) {
          // Two different bytes never overlap themselves, and the next
          // step cannot find the pair at the b this one ends with.
          hits &= hits - 1;
          continue;
        }
        if (r >= s + 32) {
          s = r - 32;
          break;
        }
        hits &= ~0u << (r - s);  // overlaps with the occurrence just replaced
      }
    }
    if (r == 0) return full;  // no occurrence: the block stays as it is
    CopyRun(out + w, in + r, size - r);
    size_ = w + size - r;
    std::swap(cur_, next_);
    return full;
  }

  std::array<uint16_t, 65536> slotOf_;            // slot of each pair, or kNoSlot
  std::array<uint8_t, 65536> fillCount_{};        // counts by pair while a block fills
  std::array<uint16_t, kBlockSize> firstSeen_{};  // pairs in order of first occurrence
  alignas(16) std::array<uint8_t, kHashSize> count_{};
  std::array<uint8_t, kHashSize> pairLeft_{};
  std::array<uint8_t, kHashSize> pairRight_{};
  std::array<uint64_t, kHashSize / 64> taken_{};
  size_t takenCount_ = 0;
  alignas(16) std::array<uint8_t, kChunks> chunkTop_{};  // at least the top count of each chunk
  std::array<uint64_t, kChunks / 64> stale_{};           // chunks whose top may have dropped
  alignas(16) std::array<uint8_t, kBlockSize + kPad> bufferA_{};
  alignas(16) std::array<uint8_t, kBlockSize + kPad> bufferB_{};
  uint8_t* cur_ = bufferA_.data();
  uint8_t* next_ = bufferB_.data();
  size_t size_ = 0;
  TCodes left_{};
  TCodes right_{};
  std::array<bool, 256> used_{};  // occurs in the block, or taken as a code
};

}  // namespace

std::unique_ptr<TMemoryStream> BPECompress(std::unique_ptr<TStream> source) {
  std::vector<uint8_t> copy;
  size_t n = 0;
  const uint8_t* src = source ? StreamBytes(*source, copy, n) : nullptr;
  if (n > 0xFFFFFFFFu) throw EStreamError("byte-pair source too large");
  // Where each block ends depends only on the source's bytes, and a block's
  // packing only on its own bytes, so the blocks pack on several threads and
  // are joined in order into the same stream one thread would write.
  std::vector<size_t> ends;
  std::vector<TValues> values;
  size_t pos = 0;
  do {  // at least one block, so an empty source still has one
    pos = BlockEnd(src, pos, n, values.emplace_back());
    ends.push_back(pos);
  } while (pos < n);
  const auto blocks = static_cast<int>(ends.size());
  auto out = std::make_unique<TMemoryStream>();
  // Room for the source and the block headers of data that does not pack.
  out->Reserve(n + n / 16 + 1024);
  out->WriteU32(kBPEMagic);
  out->WriteU32(1);  // 16-bit block lengths
  out->WriteU32(static_cast<uint32_t>(n));
  const int threads = blocks >= kParallelBlocks ? TWorkPool::MachineThreads(kMostThreads) : 1;
  if (threads <= 1) {
    auto work = std::make_unique<TFastCompressor>();
    for (int b = 0; b < blocks; ++b) {
      const auto i = static_cast<size_t>(b);
      work->Load(src, i ? ends[i - 1] : 0, ends[i], values[i]);
      work->Compress();
      work->Write(*out);
    }
  } else {
    TWorkPool pool(threads);
    std::vector<std::unique_ptr<TFastCompressor>> works(static_cast<size_t>(pool.ThreadCount()));
    std::vector<TMemoryStream> pieces(ends.size());
    pool.Run(blocks, [&](int b, int slot) {
      auto& work = works[static_cast<size_t>(slot)];
      if (!work) work = std::make_unique<TFastCompressor>();
      const auto i = static_cast<size_t>(b);
      work->Load(src, i ? ends[i - 1] : 0, ends[i], values[i]);
      work->Compress();
      work->Write(pieces[i]);
    });
    for (const TMemoryStream& piece : pieces) out->WriteBuffer(piece.Data().data(), piece.Data().size());
  }
  source.reset();
  out->SetPosition(0);
  return out;
}

}  // namespace vnrun
