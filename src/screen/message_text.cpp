/*
 * Shift-JIS aware helpers for message text. Every walker steps by CharLength, so a two-byte
 * character is never split and its trail byte never matches '[', ']' or ','. MatchingBracket and
 * TCommandArgs track bracket depth so that nested commands stay whole. ParseMessageInt reads the
 * numbers in the fields that TCommandArgs splits, and ScrollSurface moves the window's pixels in
 * place.
 */
#include "screen/message_text.h"

#include <algorithm>
#include <cstring>

#include "foundation/sjis.h"
#include "graphics/argb8888.h"

namespace vnrun {
namespace {

// Only spaces and tabs are removed.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

size_t CharLength(std::string_view text, size_t pos) {
  // A lead byte in the last position counts as 1, so no walker reads past the end.
  return IsMBCSLeadByte(text[pos]) && pos + 1 < text.size() ? 2 : 1;
}

// For "[a[b]c]d" from 0, the depth goes 1, 2, 1, 0 and the result is 7, the 'd'. A pos that is not
// on '[' only returns once the depth climbs back up to exactly 0.
size_t MatchingBracket(std::string_view text, size_t pos) {
  int depth = 0;
  for (size_t i = pos; i < text.size(); i += CharLength(text, i)) {
    if (text[i] == '[') {
      ++depth;
    } else if (text[i] == ']') {
      if (--depth == 0) return i + 1;
    }
  }
  return text.size();
}

std::vector<std::string> SplitChars(std::string_view text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size();) {
    const size_t n = CharLength(text, i);
    out.emplace_back(text.substr(i, n));
    i += n;
  }
  return out;
}

// Whole characters are compared, so a one-byte c can never match half of a two-byte entry.
bool ContainsChar(std::string_view list, std::string_view c) {
  if (c.empty()) return false;
  for (size_t i = 0; i < list.size();) {
    const size_t n = CharLength(list, i);
    if (list.substr(i, n) == c) return true;
    i += n;
  }
  return false;
}

// With max 3, "ab" followed by a two-byte character gives "ab", because adding the character would
// make 4 bytes.
std::string CutName(std::string_view text, size_t max) {
  size_t end = 0;
  while (end < text.size()) {
    const size_t n = CharLength(text, end);
    if (end + n > max) break;
    end += n;
  }
  return std::string(text.substr(0, end));
}

bool ParseMessageInt(std::string_view text, int32_t& value) {
  text = Trim(text);
  if (text.empty()) return false;
  // After "$", at most 8 hex digits are read, and no sign is allowed. The bits are reinterpreted,
  // so "$FFFFFFFF" reads as -1.
  if (text.front() == '$') {
    text = Trim(text.substr(1));
    if (text.empty() || text.size() > 8) return false;
    uint32_t v = 0;
    for (char ch : text) {
      int d;
      if (ch >= '0' && ch <= '9')
        d = ch - '0';
      else if (ch >= 'a' && ch <= 'f')
        d = ch - 'a' + 10;
      else if (ch >= 'A' && ch <= 'F')
        d = ch - 'A' + 10;
      else
        return false;
      v = v << 4 | static_cast<uint32_t>(d);
    }
    value = static_cast<int32_t>(v);
    return true;
  }
  bool negative = false;
  if (text.front() == '-' || text.front() == '+') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // A lone sign is rejected.
  if (text.empty()) return false;
  int64_t v = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return false;
    // The running value is capped at 2^32, so any number of digits stays in range. The clamp then
    // turns "3000000000" into INT32_MAX and "-99999999999" into INT32_MIN.
    v = std::min<int64_t>(v * 10 + (ch - '0'), int64_t{1} << 32);
  }
  if (negative) v = -v;
  value = static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  return true;
}

// Commas inside brackets do not split: "c, 1 ,[x,y]" gives "c", "1" and "[x,y]". At least one
// field always exists, so Name() is valid even for an empty body. A stray ']' does not drive the
// depth negative.
TCommandArgs::TCommandArgs(std::string_view body) {
  body = Trim(body);
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < body.size(); i += CharLength(body, i)) {
    const char ch = body[i];
    if (ch == '[') {
      ++depth;
    } else if (ch == ']') {
      depth = std::max(depth - 1, 0);
    } else if (ch == ',' && depth == 0) {
      fields_.emplace_back(Trim(body.substr(start, i - start)));
      start = i + 1;
    }
  }
  fields_.emplace_back(Trim(body.substr(std::min(start, body.size()))));
  fields_[0] = LowerCaseMBCS(fields_[0]);
}

int32_t TCommandArgs::Int(int i, int32_t nonNumeric) const {
  // Field 0 is the name, so arguments are numbered from 1. An index out of range counts as
  // non-numeric.
  if (i < 1 || i >= static_cast<int>(fields_.size())) return nonNumeric;
  int32_t v = 0;
  return ParseMessageInt(fields_[static_cast<size_t>(i)], v) ? v : nonNumeric;
}

std::string TCommandArgs::Text(int i) const {
  if (i < 1 || i >= static_cast<int>(fields_.size())) return {};
  return fields_[static_cast<size_t>(i)];
}

// A positive dx moves pixels right, because the destination x takes the source x - dx. A positive
// dy moves them down. With dx = 3, columns 0 to 2 are filled with fill.
void ScrollSurface(TARGB8888& surface, int dx, int dy, uint32_t fill) {
  if (!surface.HasPixels()) return;
  const int w = surface.GetWidth(), h = surface.GetHeight();
  // Each source row is copied into this buffer before its destination is written, because with dy
  // = 0 the source and destination are the same row.
  std::vector<uint32_t> row(static_cast<size_t>(w));
  auto copyRow = [&](int to, int from) {
    uint32_t* dst = surface.ScanLine(to);
    if (from < 0 || from >= h) {
      std::fill(dst, dst + w, fill);
      return;
    }
    const uint32_t* src = surface.ScanLine(from);
    std::copy(src, src + w, row.begin());
    for (int x = 0; x < w; ++x) {
      const int sx = x - dx;
      dst[x] = sx >= 0 && sx < w ? row[static_cast<size_t>(sx)] : fill;
    }
  };
  // Rows are walked so that a source row is read before it is overwritten.
  if (dy <= 0) {
    for (int y = 0; y < h; ++y) copyRow(y, y - dy);
  } else {
    for (int y = h - 1; y >= 0; --y) copyRow(y, y - dy);
  }
  // Changed is called once, after all rows have moved.
  surface.Changed();
}

}  // namespace vnrun
