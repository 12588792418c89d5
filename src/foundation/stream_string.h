// The string form of every saved stream: u16 little-endian byte length, then
// the bytes, no terminator.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vnrun {

class TStream;

// The bytes of text a stream string holds: all of it up to 65535 bytes, else
// the longest prefix that does not split a two-byte character.
size_t ShortStringLength(std::string_view text);

// Writes nothing when stream is null. Texts over 65535 bytes are cut at a
// character boundary so the stream stays aligned.
void WriteShortString(TStream* stream, std::string_view text);
inline void WriteShortString(TStream& stream, std::string_view text) { WriteShortString(&stream, text); }
// Empty when stream is null; throws EStreamError when the stream is truncated.
std::string ReadShortString(TStream* stream);
inline std::string ReadShortString(TStream& stream) { return ReadShortString(&stream); }
// The same into text, reusing its storage.
void ReadShortString(TStream& stream, std::string& text);

}  // namespace vnrun
