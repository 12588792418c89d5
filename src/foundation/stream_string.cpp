/*
 * Writes and reads strings as a u16 byte count followed by the raw bytes. The writer caps the
 * count at 65535 without splitting a Shift-JIS character, and the readers reject counts larger
 * than what the stream still holds.
 */
#include "foundation/stream_string.h"

#include "foundation/sjis.h"
#include "foundation/stream.h"

namespace vnrun {

size_t ShortStringLength(std::string_view text) {
  if (text.size() <= 0xFFFF) return text.size();
  size_t i = 0;
  while (i < text.size()) {
    // A lead byte in the last position counts as one byte. A lead byte at offset 65534 would end
    // at 65536, so the loop stops there and returns 65534.
    size_t len = (IsMBCSLeadByte(text[i]) && i + 1 < text.size()) ? 2 : 1;
    if (i + len > 0xFFFF) break;
    i += len;
  }
  return i;
}

void WriteShortString(TStream* stream, std::string_view text) {
  if (!stream) return;
  size_t n = ShortStringLength(text);
  stream->WriteU16(static_cast<uint16_t>(n));
  stream->WriteBuffer(text.data(), n);
}

std::string ReadShortString(TStream* stream) {
  if (!stream) return {};
  uint16_t n = stream->ReadU16();
  return stream->ReadBytes(n);
}

void ReadShortString(TStream& stream, std::string& text) {
  const uint16_t n = stream.ReadU16();
  // Checked before resizing, so a corrupt count never grows text.
  if (static_cast<int64_t>(n) > stream.Remaining()) throw EStreamError("stream read error");
  text.resize(n);
  stream.ReadBuffer(text.data(), n);
}

}  // namespace vnrun
