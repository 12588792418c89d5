// tr/// over Shift-JIS characters (PCRE2 has no transliteration). The lists
// take characters, escapes (\n \t \r \\ \- and a backslash before any other
// character for that character) and ranges a-z in Shift-JIS code order.
// Flags: c complements the search list, d deletes found characters that
// have no replacement, s squeezes runs of one translated character.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vnrun {

class TTransTable {
 public:
  // False with a reason for a reversed range or lists too long to expand.
  bool Build(std::string_view from, std::string_view to, std::string_view flags, std::string& error);
  // The translated text (built from the original bytes) and the number of
  // characters found in the search list.
  std::string Apply(std::string_view text, size_t& found) const;

 private:
  static constexpr int32_t kKeep = -1;
  static constexpr int32_t kDelete = -2;
  std::vector<int32_t> table_;  // per Shift-JIS code: target code, kKeep or kDelete
  bool squeeze_ = false;
};

}  // namespace vnrun
