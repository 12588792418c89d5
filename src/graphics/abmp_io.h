// Small readers shared by the ".b" loaders: 16-byte zero-padded tags and
// lengths checked against the bytes left.
#pragma once

#include <cstdint>
#include <string>

namespace vnrun {

class TStream;

// The text of a tag of width bytes, up to its first zero; throws
// EStreamError when fewer bytes remain.
std::string ReadABMPTagText(TStream& stream, int width = 16);
// Throws EABMPFormatError when the next tag is not tag.
void ReadABMPTag(TStream& stream, const char* tag);
// A tag prefix followed by a number in [low, high] ("ablayer10" .. "ablayer14");
// returns the number or throws EABMPFormatError.
int ReadABMPTagNumber(TStream& stream, const char* prefix, int low, int high);
// Throws EABMPFormatError when fewer than count bytes remain.
void CheckABMPLength(const TStream& stream, int64_t count);

}  // namespace vnrun
