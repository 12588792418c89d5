/*
 * Reads the fixed-width, zero-padded tags that open each ".b" record, and checks declared lengths
 * against the bytes left.
 */
#include "graphics/abmp_io.h"

#include <cstring>

#include "foundation/stream.h"
#include "graphics/abmp_data.h"

namespace vnrun {

std::string ReadABMPTagText(TStream& stream, int width) {
  char buffer[32] = {};
  stream.ReadBuffer(buffer, static_cast<size_t>(width));
  // Stops at the first zero or at width, so a tag that fills its field needs no terminator.
  return std::string(buffer, strnlen(buffer, static_cast<size_t>(width)));
}

void ReadABMPTag(TStream& stream, const char* tag) {
  if (ReadABMPTagText(stream) != tag) throw EABMPFormatError(std::string("expected ") + tag);
}

int ReadABMPTagNumber(TStream& stream, const char* prefix, int low, int high) {
  const std::string text = ReadABMPTagText(stream);
  for (int v = low; v <= high; ++v)
    if (text == prefix + std::to_string(v)) return v;
  throw EABMPFormatError(std::string("expected ") + prefix);
}

void CheckABMPLength(const TStream& stream, int64_t count) {
  if (count < 0 || count > stream.Remaining()) throw EABMPFormatError("length past the end of the data");
}

}  // namespace vnrun
