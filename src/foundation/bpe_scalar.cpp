// The byte-pair compressor as the format describes it step by step: pair
// counts in an open-addressed hash probed on every update, the best pair
// found by scanning every slot, and the block searched from its start for
// every replacement. It is the reference the fast compressor in bpe.cpp must
// match byte for byte.
#include <array>
#include <cstring>

#include "foundation/bpe.h"
#include "foundation/bpe_blocks.h"

namespace vnrun {

namespace {

using namespace bpe;

// Pair counts by open addressing. Counts never fall below 1 once a pair is in,
// so slots are never freed while a block is worked on, and the table can fill.
class TPairHash {
 public:
  void Clear() { count_.fill(0); }

  // The slot of (a, b), claiming a free slot for it; -1 when every slot holds
  // another pair.
  int Lookup(uint8_t a, uint8_t b) {
    const int h = PairSlot(a, b);
    for (int probe = 0; probe < kHashSize; ++probe) {
      const int i = (h + probe) & (kHashSize - 1);
      if (count_[i] == 0) {
        left_[i] = a;
        right_[i] = b;
        return i;
      }
      if (left_[i] == a && right_[i] == b) return i;
    }
    return -1;
  }

  // False when the table is full and the pair could not be counted.
  bool Increment(uint8_t a, uint8_t b) {
    const int i = Lookup(a, b);
    if (i < 0) return false;
    if (count_[i] < 255) ++count_[i];
    return true;
  }

  void Decrement(uint8_t a, uint8_t b) {
    const int i = Lookup(a, b);
    if (i >= 0 && count_[i] > 1) --count_[i];
  }

  void SetCount(uint8_t a, uint8_t b, uint8_t n) {
    const int i = Lookup(a, b);
    if (i >= 0) count_[i] = n;
  }

  // The first pair, in slot order, whose count beats every count before it,
  // from a bar of kMinPairCount - 1; false when there is none.
  bool Best(uint8_t& a, uint8_t& b) const {
    int bar = kMinPairCount - 1, best = -1;
    for (int i = 0; i < kHashSize; ++i) {
      if (count_[i] > bar) {
        bar = count_[i];
        best = i;
      }
    }
    if (best < 0) return false;
    a = left_[best];
    b = right_[best];
    return true;
  }

 private:
  std::array<uint8_t, kHashSize> left_{};
  std::array<uint8_t, kHashSize> right_{};
  std::array<uint8_t, kHashSize> count_{};
};

struct TScalarCompressor {
  TPairHash hash;
  std::array<uint8_t, kBlockSize> buffer{};
  TCodes left{};
  TCodes right{};
  std::array<bool, 256> used{};  // occurs in the block, or taken as a code
  size_t size = 0;

  // Takes the next block from src[pos..], returns the new pos.
  size_t Fill(const uint8_t* src, size_t pos, size_t end) {
    hash.Clear();
    used.fill(false);
    for (int i = 0; i < 256; ++i) left[i] = static_cast<uint8_t>(i);
    size = 0;
    int distinct = 0;
    while (pos < end && size < kBlockSize && distinct < kMaxDistinct) {
      const uint8_t c = src[pos++];
      if (!used[c]) {
        used[c] = true;
        ++distinct;
      }
      buffer[size++] = c;
      // At most kBlockSize - 1 pairs: the table cannot fill here.
      if (size > 1) hash.Increment(buffer[size - 2], c);
    }
    return pos;
  }

  void Compress() {
    int code = 256;
    for (;;) {
      do --code;
      while (code >= 0 && used[static_cast<size_t>(code)]);
      if (code < 0) return;
      uint8_t a, b;
      if (!hash.Best(a, b)) return;
      const auto c = static_cast<uint8_t>(code);
      // A full pair table ends the block after this replacement; the format
      // needs nothing more than L and R of the codes actually used.
      bool full = false;
      size_t w = 0, r = 0;
      while (r + 1 < size) {
        if (buffer[r] != a || buffer[r + 1] != b) {
          buffer[w++] = buffer[r++];
          continue;
        }
        if (w > 0) {
          const uint8_t p = buffer[w - 1];
          hash.Decrement(p, a);
          if (!hash.Increment(p, c)) full = true;
        }
        if (r + 2 < size) {
          const uint8_t q = buffer[r + 2];
          hash.Decrement(b, q);
          if (!hash.Increment(c, q)) full = true;
        }
        buffer[w++] = c;
        r += 2;
      }
      if (r < size) buffer[w++] = buffer[r];
      size = w;
      left[c] = a;
      right[c] = b;
      used[c] = true;
      hash.SetCount(a, b, 1);
      if (full) return;
    }
  }

  void Write(TMemoryStream& out) const { WriteBlock(out, left, right, buffer.data(), size); }
};

}  // namespace

std::unique_ptr<TMemoryStream> BPECompressScalar(std::unique_ptr<TStream> source) {
  return CompressStream<TScalarCompressor>(std::move(source));
}

}  // namespace vnrun
