// Fixed constants of the pack archive and ".hash" index formats of this build.
// Packs written by another build with other constants need not open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vnrun {

// Seeds of the scrambler for the parts of the formats that carry no key.
constexpr uint32_t kHashIndexSeed = 0x5A3C9E71u;    // packed block of a hash block
constexpr uint32_t kPackNameSeed = 0x1F2E3D4Cu;     // entry names of version 1.0 and 2.0
constexpr uint32_t kPackTrailerSeed = 0x6B8D0A53u;  // check field of version 2.0

// 8 characters, a comma and 23 characters; the trailer's check field must
// unscramble to exactly this text.
constexpr std::string_view kPackKeyString = "vnrunpk1,q7m2x9w4c1z8h5t3r6b0n2d";
static_assert(kPackKeyString.size() == 32);

constexpr size_t kHashHeaderSize = 32;
constexpr size_t kPackTailSize = 28;
constexpr size_t kPackTrailerSize = 1088;
constexpr size_t kPackTrailerTailOffset = 1060;
constexpr size_t kPackTrailerKeyTableOffset = 36;
constexpr size_t kPackEntryRecordSize = 28;
constexpr size_t kPackKeyTableSize = 256;
// Entries stored at this size or more are never checksum-tested.
constexpr uint32_t kPackChecksumLimit = 0x1000000u;

constexpr std::string_view kPackSignature10 = "FilePackVer1.0";
constexpr std::string_view kPackSignature20 = "FilePackVer2.0";
constexpr std::string_view kPackSignature30 = "FilePackVer3.0";
constexpr std::string_view kHashSignature12 = "HashVer1.2";
constexpr std::string_view kHashSignature13 = "HashVer1.3";

// The pack seed of version 3.0: Checksum64 of the key table, low 28 bits.
uint32_t PackSeedFromKeyTable(const uint8_t* keyTable);

}  // namespace vnrun
