// Shift-JIS text as the expression matcher sees it. A text of ASCII bytes
// only is matched as it is, byte by byte. Any other text is recoded into
// UTF-8 in which every Shift-JIS character becomes one code point: ASCII
// stays ASCII; any other character (one byte 0x80..0xFF, or a lead byte and
// the byte after it) takes a code point in U+4E00..U+8DFF numbered in
// Shift-JIS code order. The recoding is exact and reversible, keeps the
// code order (so ranges like [亜-腕] mean what they meant over Shift-JIS),
// gives no character a case partner (caseless matching folds ASCII letters
// only; \w, \d and \s stay ASCII as PCRE2 is used without Unicode
// properties), and costs three bytes a character. A UTF-8 position is led
// back to the original bytes by walking the recoded text from the nearest
// boundary noted while recoding, or from the last position asked.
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
  std::string_view Matched() const { return ascii_ ? original_ : std::string_view(utf8_.data(), utf8Size_); }
  std::string_view Original() const { return original_; }
  // The original offset of a character boundary in Matched().
  size_t ToOriginal(size_t matchedOffset) const { return ascii_ ? matchedOffset : Walk(matchedOffset); }
  // The byte length in Matched() of the character starting at offset.
  size_t CharLength(size_t matchedOffset) const;

 private:
  size_t Walk(size_t matchedOffset) const;

  // Character boundaries noted while recoding, about every 64 original
  // bytes, for the walk to start from.
  struct TCheckpoint {
    uint32_t Matched;
    uint32_t Original;
  };
  std::vector<TCheckpoint> checkpoints_;

  std::string_view original_;
  bool ascii_ = true;
  std::string utf8_;  // grows, never shrinks: only utf8Size_ bytes count
  size_t utf8Size_ = 0;
  mutable size_t cursorMatched_ = 0;
  mutable size_t cursorOriginal_ = 0;
};

}  // namespace vnrun
