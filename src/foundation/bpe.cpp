#include "foundation/bpe.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include <emmintrin.h>

#include "foundation/bpe_blocks.h"
#include "foundation/work_pool.h"

namespace vnrun {

namespace {

using namespace bpe;

constexpr size_t kStackSize = 256;  // pending bytes while expanding

// A source of fewer blocks packs on the caller alone: starting threads would
// cost more than they save.
constexpr int kParallelBlocks = 16;
constexpr int kMostThreads = 4;

// ------------------------------------------------------------------ compressor

// Where the block that starts at pos ends: after kBlockSize bytes, at the
// source's end, or just after the byte that brings the kMaxDistinct-th
// distinct value. Marking values seen chunk by chunk needs only stores, so
// the byte-at-a-time walk with its counter runs only in the chunk where the
// limit falls.
size_t BlockEnd(const uint8_t* src, size_t pos, size_t end) {
  constexpr size_t kStep = 256;
  const size_t limit = pos + std::min(end - pos, kBlockSize);
  std::array<uint8_t, 256> seen{};
  for (size_t k = pos; k < limit; k += kStep) {
    const size_t stop = std::min(limit, k + kStep);
    const std::array<uint8_t, 256> before = seen;
    for (size_t i = k; i < stop; ++i) seen[src[i]] = 1;
    int distinct = 0;
    for (const uint8_t s : seen) distinct += s;
    if (distinct < kMaxDistinct) continue;
    seen = before;
    distinct = 0;
    for (const uint8_t s : seen) distinct += s;
    for (size_t i = k; i < stop; ++i) {
      distinct += !seen[src[i]];
      seen[src[i]] = 1;
      if (distinct == kMaxDistinct) return i + 1;
    }
  }
  return limit;
}

// The same choices as BPECompressScalar, made faster:
// - every pair keeps the slot the probing hash would give it (the best pair
//   is the first slot holding the top count, so slots decide ties), but is
//   found through a direct index of all 65536 pairs instead of by probing;
//   free slots are found in an occupancy bitmap;
// - each chunk of 64 slots keeps its top count, so the best pair is a scan
//   of 128 chunk tops and one chunk instead of all 8192 slots;
// - a replacement pass finds the pair 16 positions at a time and copies the
//   block into a second buffer, so stretches move with whole-vector copies.
class TFastCompressor {
 public:
  TFastCompressor() { slotOf_.fill(kNoSlot); }
  TFastCompressor(const TFastCompressor&) = delete;
  TFastCompressor& operator=(const TFastCompressor&) = delete;

  // Takes the block src[begin, end), whose end BlockEnd gave.
  void Load(const uint8_t* src, size_t begin, size_t end) {
    ClearCounts();
    used_.fill(false);
    for (int i = 0; i < 256; ++i) left_[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    uint8_t* buf = cur_;
    const size_t size = end - begin;
    if (size) std::memcpy(buf, src + begin, size);
    for (size_t k = 0; k < size; ++k) used_[buf[k]] = true;
    size_ = size;
    // Counting pair by pair would claim slots as pairs first occur; counting
    // by pair first and claiming in order of first occurrence afterwards
    // gives the same slots and counts (only increments happen here, and at
    // most kBlockSize - 1 pairs cannot fill the table) without a branch on
    // whether each pair is new.
    size_t fresh = 0;
    for (size_t k = 1; k < size; ++k) {
      const size_t key = Pair(buf[k - 1], buf[k]);
      const uint8_t n = fillCount_[key];
      firstSeen_[fresh] = static_cast<uint16_t>(key);
      fresh += n == 0;
      fillCount_[key] = static_cast<uint8_t>(n + (n != 255));
    }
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
      const bool full = Replace(a, b, c);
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
  static constexpr size_t kPad = 32;  // vector reads and copies run past the block's end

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
  static void CopyRun(uint8_t* to, const uint8_t* from, size_t n) {
    for (size_t i = 0; i < n; i += 16)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
  }

  // Replaces every non-overlapping (a, b) from left to right by c, updating
  // the neighbour counts; true when the pair table filled up on the way.
  bool Replace(uint8_t a, uint8_t b, uint8_t c) {
    const uint8_t* in = cur_;
    uint8_t* out = next_;
    const size_t size = size_;
    bool full = false;
    size_t w = 0, r = 0;  // out[0, w) is done; in[r..] is still to do
    const __m128i va = _mm_set1_epi8(static_cast<char>(a));
    const __m128i vb = _mm_set1_epi8(static_cast<char>(b));
    for (size_t s = 0; s + 1 < size; s += 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + s));
      const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + s + 1));
      auto hits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(y, vb))));
      // A pair starts at size - 2 at the latest.
      if (size - 1 - s < 16) hits &= (1u << (size - 1 - s)) - 1;
      for (; hits; hits &= hits - 1) {
        const size_t h = s + static_cast<size_t>(std::countr_zero(hits));
        if (h < r) continue;  // overlaps the occurrence just replaced
        CopyRun(out + w, in + r, h - r);
        w += h - r;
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

// ------------------------------------------------------------------ expander

// Every code, literal or pair, is an entry of up to kShortMax bytes in one
// table, so that the expansion of a packed byte is a fixed-size copy and a
// length, with no branch on what kind of code it is.
constexpr size_t kShortMax = 32;

struct TShortTable {
  alignas(64) std::array<std::array<uint8_t, kShortMax>, 256> bytes;
  std::array<uint8_t, 256> length;  // 0: expand through the stack

  TShortTable() {
    for (int c = 0; c < 256; ++c) SetLiteral(static_cast<uint8_t>(c));
  }

  void SetLiteral(uint8_t c) {
    length[c] = 1;
    bytes[c][0] = c;
  }

  // Only the block's pair codes change; literal codes keep their entries, so
  // a block of few pairs costs little to set up. pairs is in ascending code
  // order.
  void Build(const std::array<uint8_t, 256>& left, const std::array<uint8_t, 256>& right, const uint8_t* pairs,
             size_t count) {
    // A writer hands out codes downward and pairs only codes it already
    // holds, so walking down the codes meets both halves of a pair first.
    std::array<bool, 256> ready;
    for (size_t i = 0; i < count; ++i) ready[pairs[i]] = false;
    auto isReady = [&](uint8_t k) { return left[k] == k || ready[k]; };
    for (size_t i = count; i-- > 0;) {
      const uint8_t c = pairs[i], a = left[c], b = right[c];
      if (!isReady(a) || !isReady(b)) {
        BuildAnyOrder(left, right, pairs, count);
        return;
      }
      Join(c, a, b);
      ready[c] = true;
    }
  }

 private:
  // The entry of c as a's bytes then b's, or length 0 when either half is
  // long or the whole does not fit. Copies are whole entries through a
  // scratch buffer, so no variable-length copy is needed.
  void Join(uint8_t c, uint8_t a, uint8_t b) {
    const size_t la = length[a], lb = length[b];
    if (!la || !lb || la + lb > kShortMax) {
      length[c] = 0;
      return;
    }
    uint8_t joined[2 * kShortMax];
    std::memcpy(joined, bytes[a].data(), kShortMax);
    std::memcpy(joined + la, bytes[b].data(), kShortMax);
    std::memcpy(bytes[c].data(), joined, kShortMax);
    length[c] = static_cast<uint8_t>(la + lb);
  }

  // Any order of codes, cycles included (a damaged or foreign stream).
  void BuildAnyOrder(const std::array<uint8_t, 256>& left, const std::array<uint8_t, 256>& right, const uint8_t* pairs,
                     size_t count) {
    std::array<uint8_t, 256> state{};  // 0 unseen, 1 in progress, 2 done
    for (size_t i = 0; i < count; ++i) Visit(pairs[i], left, right, state);
  }

  // Recursion is at most 256 deep: the in-progress mark cuts every cycle, and
  // a code that reaches a cycle gets length 0, so the stack walk refuses it.
  void Visit(uint8_t c, const std::array<uint8_t, 256>& left, const std::array<uint8_t, 256>& right,
             std::array<uint8_t, 256>& state) {
    if (left[c] == c || state[c] == 2) return;
    if (state[c] == 1) {  // a cycle: never short
      length[c] = 0;
      return;
    }
    state[c] = 1;
    const uint8_t a = left[c], b = right[c];
    Visit(a, left, right, state);
    Visit(b, left, right, state);
    auto done = [&](uint8_t k) { return left[k] == k || state[k] == 2; };
    if (done(a) && done(b))
      Join(c, a, b);
    else
      length[c] = 0;
    state[c] = 2;
  }
};

class TExpander {
 public:
  TExpander(const uint8_t* in, size_t n) : in_(in), n_(n) {
    for (int i = 0; i < 256; ++i) left_[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  }

  std::unique_ptr<TMemoryStream> Run() {
    if (n_ < 4) return nullptr;
    uint32_t flags = 0;
    if (LoadU32LE(in_) == kBPEMagic) {
      if (n_ < 12) return nullptr;
      flags = LoadU32LE(in_ + 4);
      size_ = LoadU32LE(in_ + 8);
      pos_ = 12;
    } else {
      size_ = LoadU32LE(in_);  // the older form: size only, 32-bit lengths
      pos_ = 4;
    }
    if (size_ > kBPEMaxExpandedSize) return nullptr;
    const bool shortLengths = (flags & 1) != 0;
    // The stated size is trusted only as a bound; the buffer grows with the
    // bytes actually produced, so a lying header costs little memory. Saved
    // games expand about ten times, and a buffer sized right at once is
    // neither copied nor zeroed twice. The buffer always keeps kShortMax bytes
    // of slack past the stated size, so that every table copy is one
    // fixed-size move.
    out_.resize(std::min<size_t>(size_, std::max<size_t>(4096, n_ * 32)) + kShortMax);
    while (pos_ < n_) {
      if (!ReadTable()) return nullptr;
      size_t packed;
      if (shortLengths) {
        if (n_ - pos_ < 2) return nullptr;
        packed = LoadU16LE(in_ + pos_);
        pos_ += 2;
      } else {
        if (n_ - pos_ < 4) return nullptr;
        packed = LoadU32LE(in_ + pos_);
        pos_ += 4;
      }
      if (packed > n_ - pos_) return nullptr;
      if (!ExpandBlock(in_ + pos_, packed)) return nullptr;
      pos_ += packed;
    }
    if (written_ != size_) return nullptr;
    out_.resize(written_);
    return std::make_unique<TMemoryStream>(std::move(out_));
  }

 private:
  bool ReadTable() {
    // Every code is literal again; only last block's pair codes need undoing.
    for (size_t i = 0; i < pairCount_; ++i) {
      left_[pairCodes_[i]] = pairCodes_[i];
      shortTable_.SetLiteral(pairCodes_[i]);
      longLength_[pairCodes_[i]] = 0;
    }
    pairCount_ = 0;
    size_t c = 0;
    for (;;) {
      if (pos_ >= n_) return false;
      size_t count = in_[pos_++];
      if (count > 127) {
        c += count - 127;
        count = 0;
      }
      if (c == 256) break;
      if (c > 256 || c + count > 255) return false;  // the run passes code 255
      for (size_t i = 0; i <= count; ++i, ++c) {
        if (pos_ >= n_) return false;
        const uint8_t l = in_[pos_++];
        left_[c] = l;
        if (l != c) {
          if (pos_ >= n_) return false;
          right_[c] = in_[pos_++];
          pairCodes_[pairCount_++] = static_cast<uint8_t>(c);
        }
      }
      if (c == 256) break;
    }
    shortTable_.Build(left_, right_, pairCodes_.data(), pairCount_);
    return true;
  }

  // Grows the buffer to hold at least need bytes plus the slack, never past
  // the stated size plus the slack.
  void Reserve(size_t need) {
    if (need + kShortMax <= out_.size()) return;
    out_.resize(std::min<size_t>(size_ + kShortMax, std::max(need + kShortMax, out_.size() * 2)));
  }

  bool ExpandBlock(const uint8_t* p, size_t n) {
    const size_t limit = size_;
    if (pairCount_ == 0) {  // all literal: the packed bytes are the output
      if (n > limit - written_) return false;
      Reserve(written_ + n);
      std::memcpy(out_.data() + written_, p, n);
      written_ += n;
      return true;
    }
    // Locals, not members, in the hot loop: the compiler then keeps the
    // write position in a register instead of a memory round trip per byte.
    const uint8_t* end = p + n;
    uint8_t* out = out_.data();
    size_t w = written_;
    const auto& length = shortTable_.length;
    const auto& bytes = shortTable_.bytes;
    while (p < end) {
      // A stretch of packed bytes that cannot pass the buffer's end even if
      // every one expands to a full entry: no checks inside it.
      size_t room = out_.size() - w;
      if (room < 2 * kShortMax && out_.size() < limit + kShortMax) {
        Reserve(w + kShortMax);
        out = out_.data();
        room = out_.size() - w;
      }
      const uint8_t* stop = p + std::min<size_t>(static_cast<size_t>(end - p), room / kShortMax - 1);
      while (p < stop) {
        const uint8_t c = *p;
        const size_t len = length[c];
        if (len == 0) break;
        std::memcpy(out + w, bytes[c].data(), kShortMax);
        w += len;
        ++p;
      }
      if (w > limit) return false;
      if (p == end) break;
      if (p < stop) {
        // A long or cyclic code.
        written_ = w;
        if (!ExpandLong(*p++)) return false;
        out = out_.data();
        w = written_;
      } else if (room < 2 * kShortMax) {
        // The buffer ends kShortMax bytes past the stated size: one checked
        // byte at a time.
        const uint8_t c = *p++;
        if (length[c] == 0) {
          written_ = w;
          if (!ExpandLong(c)) return false;
          out = out_.data();
          w = written_;
          continue;
        }
        if (length[c] > limit - w) return false;
        std::memcpy(out + w, bytes[c].data(), kShortMax);
        w += length[c];
      }
    }
    written_ = w;
    return true;
  }

  // Walks the tree of c, left half first, copying every short subtree whole.
  // A code met again in the block copies the bytes its first walk wrote.
  bool ExpandLong(uint8_t c) {
    if (const size_t seen = longLength_[c]) {
      if (seen > size_ - written_) return false;
      Reserve(written_ + seen);
      std::memcpy(out_.data() + written_, out_.data() + longAt_[c], seen);
      written_ += seen;
      return true;
    }
    const size_t start = written_;
    if (!WalkLong(c)) return false;
    longAt_[c] = static_cast<uint32_t>(start);
    longLength_[c] = static_cast<uint32_t>(written_ - start);
    return true;
  }

  bool WalkLong(uint8_t c) {
    std::array<uint8_t, kStackSize> stack;
    size_t sp = 0;
    stack[sp++] = c;
    while (sp) {
      const uint8_t x = stack[--sp];
      const size_t len = shortTable_.length[x];
      if (len) {
        if (len > size_ - written_) return false;
        Reserve(written_ + kShortMax);
        std::memcpy(out_.data() + written_, shortTable_.bytes[x].data(), kShortMax);
        written_ += len;
      } else if (sp + 2 > kStackSize) {
        return false;
      } else {
        stack[sp++] = right_[x];
        stack[sp++] = left_[x];
      }
    }
    return true;
  }

  const uint8_t* in_;
  size_t n_;
  size_t pos_ = 0;
  size_t size_ = 0;
  size_t written_ = 0;
  std::vector<uint8_t> out_;
  std::array<uint8_t, 256> left_;
  std::array<uint8_t, 256> right_{};
  std::array<uint8_t, 256> pairCodes_{};  // the pair codes of the current block
  size_t pairCount_ = 0;
  TShortTable shortTable_;
  // Where this block's long codes were first expanded in the output (length
  // 0: not yet). Expanded sizes stay below kBPEMaxExpandedSize.
  std::array<uint32_t, 256> longAt_{};
  std::array<uint32_t, 256> longLength_{};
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
  size_t pos = 0;
  do {  // at least one block, so an empty source still has one
    pos = BlockEnd(src, pos, n);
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
      work->Load(src, b ? ends[static_cast<size_t>(b) - 1] : 0, ends[static_cast<size_t>(b)]);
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
      work->Load(src, i ? ends[i - 1] : 0, ends[i]);
      work->Compress();
      work->Write(pieces[i]);
    });
    for (const TMemoryStream& piece : pieces) out->WriteBuffer(piece.Data().data(), piece.Data().size());
  }
  source.reset();
  out->SetPosition(0);
  return out;
}

std::unique_ptr<TMemoryStream> BPEExpand(std::unique_ptr<TStream> source) {
  if (!source) return nullptr;
  std::vector<uint8_t> copy;
  size_t n = 0;
  const uint8_t* in;
  try {
    in = StreamBytes(*source, copy, n);
  } catch (const EStreamError&) {
    return nullptr;
  }
  auto out = TExpander(in, n).Run();
  source.reset();
  if (out) out->SetPosition(0);
  return out;
}

std::unique_ptr<TMemoryStream> BPEProcess(std::unique_ptr<TStream> source, bool expand) {
  return expand ? BPEExpand(std::move(source)) : BPECompress(std::move(source));
}

namespace bpe {

void WriteBlock(TMemoryStream& out, const TCodes& left, const TCodes& right, const uint8_t* packed, size_t size) {
  std::vector<uint8_t> bytes;
  bytes.reserve(512 + size + 2);
  auto isLiteral = [&](int i) { return left[static_cast<size_t>(i)] == i; };
  for (int c = 0; c < 256;) {
    int len = 0;
    if (isLiteral(c)) {
      len = 1;
      ++c;
      while (len < 127 && c < 256 && isLiteral(c)) {
        ++len;
        ++c;
      }
      bytes.push_back(static_cast<uint8_t>(len + 127));
      len = 0;
      if (c == 256) break;
    } else {
      ++c;
      // Runs of pair codes may swallow a single literal code between them.
      while ((len < 127 && c < 256 && !isLiteral(c)) || (len < 125 && c < 254 && !isLiteral(c + 1))) {
        ++len;
        ++c;
      }
      bytes.push_back(static_cast<uint8_t>(len));
      c -= len + 1;
    }
    for (int i = 0; i <= len; ++i, ++c) {
      bytes.push_back(left[static_cast<size_t>(c)]);
      if (!isLiteral(c)) bytes.push_back(right[static_cast<size_t>(c)]);
    }
  }
  const size_t n = bytes.size();
  bytes.resize(n + 2);
  StoreU16LE(bytes.data() + n, static_cast<uint16_t>(size));
  bytes.insert(bytes.end(), packed, packed + size);
  out.WriteBuffer(bytes.data(), bytes.size());
}

// The bytes of a whole stream, without a copy when it is in memory.
const uint8_t* StreamBytes(TStream& s, std::vector<uint8_t>& copy, size_t& size) {
  if (auto* m = dynamic_cast<TMemoryStream*>(&s)) {
    size = m->Data().size();
    return m->Memory();
  }
  const int64_t n = s.Size();
  if (n < 0) throw EStreamError("stream size unknown");
  copy.resize(static_cast<size_t>(n));
  s.SetPosition(0);
  s.ReadBuffer(copy.data(), copy.size());
  size = copy.size();
  return copy.data();
}

}  // namespace bpe

}  // namespace vnrun
