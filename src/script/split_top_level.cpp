/*
 * Walks the trimmed text once, keeping depth counters for braces and brackets plus a quote flag,
 * and cuts a piece at each delimiter found while all three are at rest.
 */
#include "script/split_top_level.h"

#include "foundation/sjis.h"

namespace vnrun {

TStringList SplitTopLevel(std::string_view text, char delimiter, int minCount) {
  TStringList list;
  text = TrimBlanks(text);
  int braces = 0;
  int brackets = 0;
  bool quoted = false;
  size_t start = 0;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    char c = text[i];
    // Both bytes of a Shift-JIS character are skipped unexamined, so a trail byte that equals a
    // delimiter, quote or bracket counts for nothing.
    if (IsMBCSLeadByte(c)) {
      i += 2;
      continue;
    }
    if (c == '{') {
      ++braces;
    } else if (c == '}') {
      --braces;
    } else if (c == '"') {
      if (braces == 0) quoted = !quoted;
    } else if (!quoted && (c == '[' || c == '(')) {
      ++brackets;
    } else if (!quoted && (c == ']' || c == ')')) {
      --brackets;
    } else if (c == delimiter && braces == 0 && !quoted && brackets == 0) {
      list.Add(std::string(TrimBlanks(text.substr(start, i - start))));
      start = i + 1;
    }
    ++i;
  }
  // Text after the last delimiter becomes the final piece; a trailing delimiter leaves start equal
  // to n, so nothing is added.
  if (start < n) list.Add(std::string(TrimBlanks(text.substr(start))));
  while (static_cast<int>(list.Count()) < minCount) list.Add(std::string());
  return list;
}

}  // namespace vnrun
