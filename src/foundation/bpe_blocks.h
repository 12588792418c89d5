// What both byte-pair compressors share: the block limits, the pair hash's
// slot function, and the writing of a block and of the stream around the
// blocks. Only the codec's own files include this.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/bpe.h"
#include "foundation/stream.h"

namespace vnrun::bpe {

constexpr size_t kBlockSize = 8192;   // input bytes per block at most
constexpr int kMaxDistinct = 200;     // distinct byte values per block at most
constexpr int kHashSize = 8192;       // pair-count slots
constexpr uint8_t kMinPairCount = 3;  // a pair is replaced only this often or more

using TCodes = std::array<uint8_t, 256>;

// The slot where the probe for (a, b) starts.
inline int PairSlot(uint8_t a, uint8_t b) { return (a ^ (b << 5)) & (kHashSize - 1); }

// A block: the pair table as runs, the 16-bit packed length, the packed bytes.
// A code c is literal when left[c] == c.
void WriteBlock(TMemoryStream& out, const TCodes& left, const TCodes& right, const uint8_t* packed, size_t size);

// The bytes of a whole stream, without a copy when it is in memory.
const uint8_t* StreamBytes(TStream& s, std::vector<uint8_t>& copy, size_t& size);

// The stream header, then the blocks of a compressor C that offers
// Fill(src, pos, end) -> the new pos, Compress() and Write(out).
template <class C>
std::unique_ptr<TMemoryStream> CompressStream(std::unique_ptr<TStream> source) {
  auto out = std::make_unique<TMemoryStream>();
  std::vector<uint8_t> copy;
  size_t n = 0;
  const uint8_t* src = source ? StreamBytes(*source, copy, n) : nullptr;
  if (n > 0xFFFFFFFFu) throw EStreamError("byte-pair source too large");
  // Room for the source and the block headers of data that does not pack.
  out->Reserve(n + n / 16 + 1024);
  out->WriteU32(kBPEMagic);
  out->WriteU32(1);  // 16-bit block lengths
  out->WriteU32(static_cast<uint32_t>(n));
  auto work = std::make_unique<C>();
  size_t pos = 0;
  do {
    pos = work->Fill(src, pos, n);
    work->Compress();
    work->Write(*out);
  } while (pos < n);
  source.reset();
  out->SetPosition(0);
  return out;
}

}  // namespace vnrun::bpe
