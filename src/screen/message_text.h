// Walking the text of a message window: characters, bracketed commands and
// their arguments, in Shift-JIS (a lead byte always takes its follower, so a
// trail byte is never read as a bracket or a comma).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vnrun {

class TARGB8888;

// Bytes of the character at pos: 2 for a lead byte with a follower, else 1.
size_t CharLength(std::string_view text, size_t pos);
// The position after the bracket that closes the one at pos (nested brackets
// count); the end of the text when none does.
size_t MatchingBracket(std::string_view text, size_t pos);
// The characters of a text.
std::vector<std::string> SplitChars(std::string_view text);
// Whether the list holds the character c.
bool ContainsChar(std::string_view list, std::string_view c);
// At most max bytes, never half a character.
std::string CutName(std::string_view text, size_t max);
// A decimal integer, or "$" and hexadecimal digits (blanks after the "$" are
// allowed, so both "$%08x" and "$%8x" read back); false for anything else.
bool ParseMessageInt(std::string_view text, int32_t& value);

// The fields of a command's body split at top-level commas; field 0 is the
// lower-cased name.
class TCommandArgs {
 public:
  explicit TCommandArgs(std::string_view body);
  const std::string& Name() const { return fields_[0]; }
  // Arguments after the name.
  int Count() const { return static_cast<int>(fields_.size()) - 1; }
  // Argument i (1-based) as a number; nonNumeric when it is not one.
  int32_t Int(int i, int32_t nonNumeric) const;
  std::string Text(int i) const;

 private:
  std::vector<std::string> fields_;
};

// Moves the pixels by (dx, dy); the uncovered part is filled with fill.
void ScrollSurface(TARGB8888& surface, int dx, int dy, uint32_t fill);

}  // namespace vnrun
