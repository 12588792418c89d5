#include "foundation/sjis.h"

#include <algorithm>

#include "foundation/string_list.h"

namespace vnrun {

bool NormalizeNameMBCS = true;

namespace {

// Byte length of the character starting at i: a lead byte takes its follower
// with it, unless the text ends first.
inline size_t CharLen(std::string_view text, size_t i) {
  return (IsMBCSLeadByte(text[i]) && i + 1 < text.size()) ? 2 : 1;
}

}  // namespace

int MBCSLength(std::string_view text) {
  int n = 0;
  for (size_t i = 0; i < text.size(); i += CharLen(text, i)) ++n;
  return n;
}

std::string MBCSCopy(std::string_view text, int first, int count) {
  if (count <= 0) return {};
  // Work in 64 bits: first + count may overflow an int.
  const int64_t begin = first;
  const int64_t end = begin + count;
  std::string out;
  int64_t n = 1;
  for (size_t i = 0; i < text.size(); ++n) {
    size_t len = CharLen(text, i);
    if (n >= end) break;
    if (n >= begin) out.append(text.substr(i, len));
    i += len;
  }
  return out;
}

int MBCSPos(std::string_view text, std::string_view sub) {
  if (sub.empty() || sub.size() > text.size()) return 0;
  int n = 1;
  // Only character starts are tried, so a match inside a two-byte character
  // (whose follower can be an ASCII byte such as 0x5C) is never reported.
  for (size_t i = 0; i + sub.size() <= text.size(); i += CharLen(text, i), ++n) {
    if (text.compare(i, sub.size(), sub) == 0) return n;
  }
  return 0;
}

std::string LowerCaseMBCS(std::string_view text) {
  std::string out(text);
  for (size_t i = 0; i < out.size();) {
    size_t len = CharLen(out, i);
    if (len == 1 && out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] + ('a' - 'A'));
    i += len;
  }
  return out;
}

bool SameTextMBCS(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Lower-casing keeps every byte's place and changes no lead byte, so both
  // texts break into characters at the same places when they match.
  for (size_t i = 0; i < a.size();) {
    const size_t len = CharLen(a, i);
    if (len == 1) {
      char x = a[i], y = b[i];
      if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + ('a' - 'A'));
      if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + ('a' - 'A'));
      if (x != y) return false;
    } else if (a[i] != b[i] || a[i + 1] != b[i + 1]) {
      return false;
    }
    i += len;
  }
  return true;
}

std::string NormalizeName(std::string_view text) {
  // Under code page 932 the locale rule has no more single-byte letters to
  // lower than ASCII (0xA1..0xDF are half-width kana), and a byte-wise rule
  // would corrupt two-byte characters such as 0x83 0x41. Both settings of the
  // switch therefore come to the same character-aware lower-casing.
  return LowerCaseMBCS(text);
}

int CompareNames(std::string_view a, std::string_view b) {
  // Letters are folded to upper case before the bytes are compared, so the
  // marks between the two ASCII alphabets ("[", "\\", "]", "^", "_", "`")
  // sort after every letter, not before the lower-case ones. Only letters
  // standing as characters fold: the second byte of a two-byte character
  // (0x83 0x41 "ア" against 0x83 0x61 "ヂ") is compared as it is.
  const std::string x = NormalizeName(a), y = NormalizeName(b);
  const size_t n = std::min(x.size(), y.size());
  bool trail = false;  // the byte at i follows a lead byte in both texts
  for (size_t i = 0; i < n; ++i) {
    int cx = static_cast<uint8_t>(x[i]), cy = static_cast<uint8_t>(y[i]);
    if (!trail) {
      if (cx >= 'a' && cx <= 'z') cx -= 'a' - 'A';
      if (cy >= 'a' && cy <= 'z') cy -= 'a' - 'A';
    }
    if (cx != cy) return cx - cy;
    // Equal bytes so far: both texts stand at the same character boundary.
    trail = !trail && IsMBCSLeadByte(x[i]) && i + 1 < x.size() && i + 1 < y.size();
  }
  return static_cast<int>(x.size()) - static_cast<int>(y.size());
}

bool StrToBoolDef(std::string_view text, bool def) {
  if (SameTextASCII(text, "TRUE")) return true;
  if (SameTextASCII(text, "FALSE")) return false;
  return def;
}

uint32_t StringHash(std::string_view text) {
  uint32_t h = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    h += static_cast<uint32_t>(static_cast<uint8_t>(text[i])) * static_cast<uint32_t>((i + 1) & 255);
  }
  return h;
}

uint32_t StringKey4(std::string_view text) {
  uint32_t k = 0;
  for (size_t i = 0; i < text.size() && i < 4; ++i) {
    k |= static_cast<uint32_t>(static_cast<uint8_t>(text[i]) & 127) << (8 * i);
  }
  return k;
}

}  // namespace vnrun

namespace vnrun {

std::string_view CutMBCSBytes(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  size_t end = 0;
  while (end < text.size()) {
    const size_t width = IsMBCSLeadByte(text[end]) && end + 1 < text.size() ? 2 : 1;
    if (end + width > maxBytes) break;
    end += width;
  }
  return text.substr(0, end);
}

}  // namespace vnrun
