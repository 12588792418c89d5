// Feeds arbitrary bytes to the byte-pair expander, and takes them as the
// source of a compress-then-expand round trip that must give them back and
// whose packed form must match the plain reference compressor's. The
// first byte chooses the stream form so that the older headerless form and
// 32-bit block lengths are reached as often as the current one, and whether
// the compressor's source is the bytes themselves or runs they spell.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/bpe.h"

using namespace vnrun;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const uint8_t* body = data + 1;
  size_t n = size - 1;

  std::vector<uint8_t> stream;
  if (mode & 1) {
    // Current form with a stated size kept small, so most inputs get past the
    // header into the block parser.
    stream.resize(12);
    StoreU32LE(stream.data(), kBPEMagic);
    StoreU32LE(stream.data() + 4, (mode & 2) ? 1 : 0);
    StoreU32LE(stream.data() + 8, (mode & 4) ? mode * 16u : static_cast<uint32_t>(n));
  } else if (mode & 2) {
    stream.resize(4);
    StoreU32LE(stream.data(), mode * 8u);  // the older form: size only
  }
  stream.insert(stream.end(), body, body + n);
  auto out = BPEExpand(std::make_unique<TMemoryStream>(stream.data(), stream.size()));
  if (out && out->Position() != 0) std::abort();

  // With bit 3 the body is (value, length) pairs spelling runs of one byte,
  // the shape of zero-filled records, which the compressor treats apart; a
  // few blocks' worth keeps the plain reference quick.
  std::vector<uint8_t> runs;
  if (mode & 8) {
    for (size_t i = 0; i + 1 < n && runs.size() < 65536; i += 2)
      runs.insert(runs.end(), 1 + size_t{body[i + 1]} * 3, body[i]);
    body = runs.data();
    n = runs.size();
  }
  auto packed = BPECompress(std::make_unique<TMemoryStream>(body, n));
  auto reference = BPECompressScalar(std::make_unique<TMemoryStream>(body, n));
  if (packed->Data() != reference->Data()) std::abort();
  auto back = BPEExpand(std::move(packed));
  if (!back || back->Size() != static_cast<int64_t>(n) || (n && std::memcmp(back->Memory(), body, n) != 0))
    std::abort();
  return 0;
}
