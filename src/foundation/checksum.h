// Checksum64 and the checksummed container that refuses corrupted data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/stream.h"

namespace vnrun {

constexpr uint32_t kChecksumMagic = 0xFD324D4Eu;

// Only whole 64-bit words count; a buffer shorter than one word counts as
// that word padded with zeros.
uint32_t Checksum64(const void* buffer, size_t size);
// The word-at-a-time reference that the vector version is tested against.
uint32_t Checksum64Scalar(const void* buffer, size_t size);
// False when either stream is null; writes header and the whole data stream.
bool WriteChecksummedStream(TStream* data, TStream* destination);
// Reads the container at the current position; nullptr for a wrong magic, a
// truncated container or a checksum mismatch.
std::unique_ptr<TMemoryStream> ReadChecksummedStream(TStream* source);

}  // namespace vnrun
