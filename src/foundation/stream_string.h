// The string form of every saved stream: u16 little-endian byte length, then
// the bytes, no terminator.
#pragma once

#include <string>
#include <string_view>

namespace vnrun {

class TStream;

// Writes nothing when stream is null. Texts over 65535 bytes are cut at a
// character boundary so the stream stays aligned.
void WriteShortString(TStream* stream, std::string_view text);
inline void WriteShortString(TStream& stream, std::string_view text) { WriteShortString(&stream, text); }
// Empty when stream is null; throws EStreamError when the stream is truncated.
std::string ReadShortString(TStream* stream);
inline std::string ReadShortString(TStream& stream) { return ReadShortString(&stream); }

}  // namespace vnrun
