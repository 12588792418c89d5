#include "foundation/split_string.h"

#include "foundation/sjis.h"

namespace vnrun {

TStringList SplitString(std::string_view delimiter, std::string_view text, bool skipBlanks, bool stopAtComment,
                        int minCount) {
  TStringList list;

  // The delimiter is one character; a one-byte character carries a zero
  // second byte, so it never equals a two-byte character.
  const bool hasDelim = !delimiter.empty();
  uint8_t d0 = 0, d1 = 0;
  if (hasDelim) {
    d0 = static_cast<uint8_t>(delimiter[0]);
    if (IsMBCSLeadByte(d0) && delimiter.size() > 1) d1 = static_cast<uint8_t>(delimiter[1]);
  }

  std::string field;
  bool inQuote = false;
  int depth = 0;
  bool lastWasDelim = false;
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const uint8_t c0 = static_cast<uint8_t>(text[i]);
    const bool two = IsMBCSLeadByte(c0) && i + 1 < n;
    const uint8_t c1 = two ? static_cast<uint8_t>(text[i + 1]) : 0;
    const size_t len = two ? 2 : 1;

    if (c0 == '\r' && i + 1 < n && text[i + 1] == '\n') {
      list.Add(std::move(field));
      field.clear();
      lastWasDelim = false;
      i += 2;
      continue;
    }
    if (skipBlanks && (c0 == ' ' || c0 == '\t')) {
      ++i;
      continue;
    }
    if (stopAtComment && c0 == '/' && i + 1 < n && text[i + 1] == '/') break;

    // A text that ends in the delimiter gets one empty field more, also when
    // that delimiter sat inside quotes or brackets and did not split.
    const bool isDelim = hasDelim && c0 == d0 && c1 == d1;
    lastWasDelim = isDelim;
    if (c0 == '"') {
      inQuote = !inQuote;
    } else if (c0 == '{' || c0 == '(' || c0 == '[') {
      ++depth;
    } else if (c0 == '}' || c0 == ')' || c0 == ']') {
      --depth;
    } else if (isDelim && depth == 0 && !inQuote) {
      list.Add(std::move(field));
      field.clear();
      i += len;
      continue;
    }
    field.append(text.substr(i, len));
    i += len;
  }

  if (!field.empty()) list.Add(std::move(field));
  if (lastWasDelim) list.Add(std::string());
  while (static_cast<int64_t>(list.Count()) < minCount) list.Add(std::string());
  return list;
}

}  // namespace vnrun
