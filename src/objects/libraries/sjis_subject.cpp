#include "objects/libraries/sjis_subject.h"

#include <cstring>

#include "foundation/sjis.h"

namespace vnrun {

namespace {

constexpr uint32_t kPrivatePlane = 0xF0000;

// The Shift-JIS code of the character at i and its byte length.
uint32_t CodeAt(std::string_view text, size_t i, size_t& length) {
  const uint8_t b = static_cast<uint8_t>(text[i]);
  if (IsMBCSLeadByte(b) && i + 1 < text.size()) {
    length = 2;
    return (uint32_t{b} << 8) | static_cast<uint8_t>(text[i + 1]);
  }
  length = 1;
  return b;
}

void AppendPrivate(std::string& out, uint32_t code) {
  const uint32_t cp = kPrivatePlane + code;
  const char bytes[4] = {static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
                         static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
  out.append(bytes, 4);
}

}  // namespace

bool IsAllASCII(std::string_view text) {
  const char* p = text.data();
  size_t n = text.size();
  uint64_t any = 0;
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    any |= word;
  }
  for (; n > 0; ++p, --n) any |= static_cast<uint8_t>(*p);
  return (any & 0x8080808080808080ull) == 0;
}

std::string SJISToMatchUTF8(std::string_view sjis) {
  std::string out;
  out.reserve(sjis.size() * 2);
  for (size_t i = 0; i < sjis.size();) {
    if (static_cast<uint8_t>(sjis[i]) < 0x80) {
      out.push_back(sjis[i++]);
      continue;
    }
    size_t length;
    AppendPrivate(out, CodeAt(sjis, i, length));
    i += length;
  }
  return out;
}

void TSJISSubject::Assign(std::string_view sjis) {
  original_ = sjis;
  ascii_ = IsAllASCII(sjis);
  if (ascii_) return;
  utf8_.clear();
  map_.clear();
  utf8_.reserve(sjis.size() * 2);
  map_.reserve(sjis.size() * 2 + 1);
  for (size_t i = 0; i < sjis.size();) {
    if (static_cast<uint8_t>(sjis[i]) < 0x80) {
      utf8_.push_back(sjis[i]);
      map_.push_back(static_cast<uint32_t>(i));
      ++i;
      continue;
    }
    size_t length;
    AppendPrivate(utf8_, CodeAt(sjis, i, length));
    map_.insert(map_.end(), 4, static_cast<uint32_t>(i));
    i += length;
  }
  map_.push_back(static_cast<uint32_t>(sjis.size()));
}

size_t TSJISSubject::CharLength(size_t matchedOffset) const {
  if (ascii_) return 1;
  return static_cast<uint8_t>(utf8_[matchedOffset]) < 0x80 ? 1 : 4;
}

}  // namespace vnrun
