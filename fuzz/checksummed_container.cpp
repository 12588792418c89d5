// Feeds arbitrary bytes to the checksummed container reader; the first byte
// chooses whether the header is made right (magic, and with bit 1 also the
// checksum and size), so the data checks are reached and not only the magic.
// A container that reads back must write back byte for byte, and the vector
// checksum must agree with the scalar one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/checksum.h"

using namespace vnrun;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  std::vector<uint8_t> bytes(data + 1, data + size);
  if (Checksum64(bytes.data(), bytes.size()) != Checksum64Scalar(bytes.data(), bytes.size())) std::abort();

  if ((mode & 1) && bytes.size() >= 12) {
    StoreU32LE(bytes.data(), kChecksumMagic);
    if (mode & 2) {
      const size_t n = bytes.size() - 12;
      StoreU32LE(bytes.data() + 4, Checksum64(bytes.data() + 12, n));
      StoreU32LE(bytes.data() + 8, static_cast<uint32_t>(n));
    }
  }
  TMemoryStream in(bytes);
  auto out = ReadChecksummedStream(&in);
  if ((mode & 3) == 3 && bytes.size() >= 12 && !out) std::abort();
  if (!out) return 0;

  TMemoryStream again;
  if (!WriteChecksummedStream(out.get(), &again)) std::abort();
  const size_t used = 12 + static_cast<size_t>(out->Size());
  if (again.Data().size() != used || std::memcmp(again.Memory(), bytes.data(), used) != 0) std::abort();
  return 0;
}
