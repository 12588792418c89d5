#include "foundation/bpe.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include <emmintrin.h>

#include "foundation/bpe_blocks.h"

namespace vnrun {

namespace {

using namespace bpe;

constexpr size_t kStackSize = 256;  // pending bytes while expanding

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
    // bytes actually produced, so a lying header costs no memory. The buffer
    // always keeps kShortMax bytes of slack past the stated size, so that
    // every table copy is one fixed-size move.
    out_.resize(std::min<size_t>(size_, std::max<size_t>(4096, n_ * 8)) + kShortMax);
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
  bool ExpandLong(uint8_t c) {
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
};

}  // namespace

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
