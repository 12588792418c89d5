// Feeds arbitrary Shift-JIS-ish text to the field splitter and the text
// walkers, checking the properties they promise: a copy of every character is
// the text, lower-casing keeps the length and every two-byte character, the
// stream string reads back what it wrote, and the reversible conversions
// reverse. The first byte picks the splitter's delimiter and flags.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/scramble.h"
#include "foundation/sjis.h"
#include "foundation/split_string.h"
#include "foundation/stream.h"
#include "foundation/stream_string.h"
#include "foundation/text_convert.h"

using namespace vnrun;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint8_t mode = data[0];
  const std::string delimiter(reinterpret_cast<const char*>(data + 1), (mode & 1) ? 2 : 1);
  const std::string_view text(reinterpret_cast<const char*>(data + 3), size - 3);

  const TStringList fields = SplitString(delimiter, text, mode & 2, mode & 4, mode >> 4);
  if (fields.Count() < static_cast<size_t>(mode >> 4)) std::abort();
  size_t total = 0;
  for (const auto& f : fields.Lines()) total += f.size();
  if (total > text.size()) std::abort();

  const int n = MBCSLength(text);
  if (MBCSCopy(text, 1, n) != text) std::abort();
  const std::string lower = LowerCaseMBCS(text);
  if (lower.size() != text.size() || MBCSLength(lower) != n) std::abort();
  const int pos = MBCSPos(text, delimiter);
  if (pos && MBCSCopy(text, pos, MBCSLength(delimiter)).compare(0, delimiter.size(), delimiter) != 0) std::abort();

  TMemoryStream s;
  WriteShortString(s, text);
  s.SetPosition(0);
  if (ReadShortString(s) != text) std::abort();

  if (HexDecode(HexEncode(text)) != text) std::abort();
  if (ScrambleString(ScrambleString(text, 0, mode), 1, mode) != text) std::abort();
  ToHalfWidth(ToFullWidth(text));
  CRC16Hex(text);
  return 0;
}
