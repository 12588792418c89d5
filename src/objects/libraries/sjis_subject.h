// Shift-JIS text as the expression matcher sees it. A text of ASCII bytes
// only is matched as it is, byte by byte. Any other text is recoded into
// UTF-8 in which every Shift-JIS character becomes one code point: ASCII
// stays ASCII and a character of code c above 0x7F (one byte, or lead and
// trail byte) becomes U+F0000 + c in the private-use plane. The recoding is
// exact and reversible, keeps the Shift-JIS code order (so ranges like
// [亜-腕] mean what they meant over Shift-JIS) and gives no character a case
// partner, so caseless matching folds ASCII letters only. An offset map leads
// every UTF-8 position back to the original bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vnrun {

bool IsAllASCII(std::string_view text);

// The recoding without an offset map, for patterns and replacement texts.
std::string SJISToMatchUTF8(std::string_view sjis);

class TSJISSubject {
 public:
  // Takes the text; a non-ASCII text is recoded at once.
  void Assign(std::string_view sjis);

  bool Ascii() const { return ascii_; }
  // The bytes the matcher runs over.
  std::string_view Matched() const { return ascii_ ? original_ : std::string_view(utf8_); }
  std::string_view Original() const { return original_; }
  // The original offset of a character boundary in Matched().
  size_t ToOriginal(size_t matchedOffset) const { return ascii_ ? matchedOffset : map_[matchedOffset]; }
  // The byte length in Matched() of the character starting at offset.
  size_t CharLength(size_t matchedOffset) const;

 private:
  std::string_view original_;
  bool ascii_ = true;
  std::string utf8_;
  std::vector<uint32_t> map_;
};

}  // namespace vnrun
