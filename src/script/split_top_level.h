// The argument splitter of statements and subscripts.
#pragma once

#include <string_view>

#include "foundation/string_list.h"

namespace vnrun {

// Trims text and cuts it at every delimiter byte that stands outside braces
// ('{' '}' counted everywhere), outside double quotes (toggled only outside
// braces) and outside brackets and parentheses (counted only outside quotes).
// A Shift-JIS pair is never cut. Each piece is trimmed; an empty piece
// between two delimiters stays, a delimiter at the very end adds nothing.
// The list is padded with empty texts up to minCount entries.
TStringList SplitTopLevel(std::string_view text, char delimiter, int minCount);

// Drops leading and trailing bytes up to and including space (0x20).
inline std::string_view TrimBlanks(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= 0x20) --e;
  return text.substr(b, e - b);
}

}  // namespace vnrun
