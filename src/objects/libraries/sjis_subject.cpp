#include "objects/libraries/sjis_subject.h"

#include <cstring>

#include "foundation/sjis.h"

namespace vnrun {

namespace {

constexpr uint32_t kFirstCodePoint = 0x4E00;
constexpr uint32_t kSingleCount = 0x80;  // bytes 0x80..0xFF on their own

// The code point of a character that is not ASCII: single bytes first, then
// lead-trail pairs in lead order (0x81..0x9F, then 0xE0..0xFF), then trail
// order; at most 128 + 63 * 256 code points.
constexpr uint32_t CodePointOf(uint32_t code) {
  if (code <= 0xFF) return kFirstCodePoint + (code - 0x80);
  const uint32_t lead = code >> 8;
  const uint32_t leadIndex = lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31;
  return kFirstCodePoint + kSingleCount + leadIndex * 256 + (code & 0xFF);
}

// Three-byte UTF-8 (every code point used lies in U+0800..U+FFFF).
char* PutCodePoint(char* out, uint32_t cp) {
  out[0] = static_cast<char>(0xE0 | (cp >> 12));
  out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (cp & 0x3F));
  return out + 3;
}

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

void AppendRecoded(std::string& out, uint32_t code) {
  char bytes[3];
  PutCodePoint(bytes, CodePointOf(code));
  out.append(bytes, 3);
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
    AppendRecoded(out, CodeAt(sjis, i, length));
    i += length;
  }
  return out;
}

namespace {

constexpr size_t kCheckpointStep = 64;

// The first code point of each lead byte's pairs; 0 for the other bytes.
struct TLeadTable {
  uint16_t Base[256] = {};
  constexpr TLeadTable() {
    for (uint32_t b = 0x80; b < 0x100; ++b) {
      if (IsMBCSLeadByte(static_cast<uint8_t>(b))) Base[b] = static_cast<uint16_t>(CodePointOf(b << 8));
    }
  }
};
constexpr TLeadTable kLeads;

}  // namespace

void TSJISSubject::Assign(std::string_view sjis) {
  original_ = sjis;
  cursorMatched_ = cursorOriginal_ = 0;
  checkpoints_.clear();
  ascii_ = IsAllASCII(sjis);
  if (ascii_) return;
  // At most three bytes for each original byte, and one to spare for the
  // four-byte stores below.
  if (utf8_.size() < sjis.size() * 3 + 1) utf8_.resize(sjis.size() * 3 + 1);
  char* const base = utf8_.data();
  char* out = base;
  const char* in = sjis.data();
  const size_t n = sjis.size();
  size_t i = 0;
  size_t nextCheckpoint = kCheckpointStep;
  while (i < n) {
    if (i >= nextCheckpoint) {
      checkpoints_.push_back({static_cast<uint32_t>(out - base), static_cast<uint32_t>(i)});
      nextCheckpoint = i + kCheckpointStep;
    }
    const auto b = static_cast<uint8_t>(in[i]);
    if (b < 0x80) {
      // Runs of ASCII go eight bytes at a time.
      uint64_t word;
      if (i + 8 <= n && (std::memcpy(&word, in + i, 8), (word & 0x8080808080808080ull) == 0)) {
        std::memcpy(out, &word, 8);
        out += 8;
        i += 8;
      } else {
        *out++ = static_cast<char>(b);
        ++i;
      }
      continue;
    }
    uint32_t cp;
    if (kLeads.Base[b] != 0 && i + 1 < n) {
      cp = kLeads.Base[b] + static_cast<uint8_t>(in[i + 1]);
      i += 2;
    } else {
      cp = CodePointOf(b);
      ++i;
    }
    // One little-endian four-byte store; the fourth byte is overwritten next.
    const uint32_t bytes = (0xE0u | (cp >> 12)) | ((0x80u | ((cp >> 6) & 0x3Fu)) << 8) | ((0x80u | (cp & 0x3Fu)) << 16);
    std::memcpy(out, &bytes, 4);
    out += 3;
  }
  utf8Size_ = static_cast<size_t>(out - base);
}

size_t TSJISSubject::Walk(size_t matchedOffset) const {
  const auto* p = reinterpret_cast<const uint8_t*>(utf8_.data());
  // The original length of the recoded character starting at m.
  auto originalLength = [p](size_t m) -> size_t {
    if (p[m] < 0x80) return 1;
    const uint32_t cp = ((p[m] & 0x0Fu) << 12) | ((p[m + 1] & 0x3Fu) << 6) | (p[m + 2] & 0x3Fu);
    return cp - kFirstCodePoint < kSingleCount ? 1 : 2;
  };
  size_t m = 0, o = 0;
  // The nearest noted boundary at or before the position...
  size_t lo = 0, hi = checkpoints_.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (checkpoints_[mid].Matched <= matchedOffset) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo > 0) {
    m = checkpoints_[lo - 1].Matched;
    o = checkpoints_[lo - 1].Original;
  }
  // ...unless the last position asked is nearer.
  const size_t c = cursorMatched_;
  if (c >= m && (c <= matchedOffset || c - matchedOffset < matchedOffset - m)) {
    m = cursorMatched_;
    o = cursorOriginal_;
  }
  while (m > matchedOffset) {
    m -= p[m - 1] < 0x80 ? 1 : 3;
    o -= originalLength(m);
  }
  while (m < matchedOffset) {
    o += originalLength(m);
    m += p[m] < 0x80 ? 1 : 3;
  }
  cursorMatched_ = m;
  cursorOriginal_ = o;
  return o;
}

size_t TSJISSubject::CharLength(size_t matchedOffset) const {
  if (ascii_) return 1;
  return static_cast<uint8_t>(utf8_[matchedOffset]) < 0x80 ? 1 : 3;
}

}  // namespace vnrun
