/*
 * Turns tr-style search and replacement lists into a table with one slot per code 0..0xFFFF, then
 * rewrites Shift-JIS text through it. Build expands both lists and fills the table. Apply reads
 * the text one character at a time, copying the bytes of kept characters and writing targets with
 * AppendCode. A failed Build leaves the previous table in place.
 */
#include "objects/libraries/transliterate.h"

#include "foundation/sjis.h"

namespace vnrun {

namespace {

constexpr size_t kCodeCount = 0x10000;
// A list longer than every code twice over is a mistake, not a table.
constexpr size_t kMaxExpanded = 2 * kCodeCount;

// Reads one character at i and moves i past it. After a backslash, n, t and r give control
// characters and any other byte is read as itself, a lead byte taking its trail byte too. A
// backslash or lead byte in the last position is read as a single byte.
uint32_t ReadChar(std::string_view text, size_t& i, bool& escaped) {
  escaped = false;
  uint8_t b = static_cast<uint8_t>(text[i]);
  if (b == '\\' && i + 1 < text.size()) {
    escaped = true;
    ++i;
    b = static_cast<uint8_t>(text[i]);
    switch (b) {
      case 'n':
        ++i;
        return '\n';
      case 't':
        ++i;
        return '\t';
      case 'r':
        ++i;
        return '\r';
      default:
        break;
    }
  }
  if (IsMBCSLeadByte(b) && i + 1 < text.size()) {
    const uint32_t code = (uint32_t{b} << 8) | static_cast<uint8_t>(text[i + 1]);
    i += 2;
    return code;
  }
  ++i;
  return b;
}

bool Expand(std::string_view list, std::vector<uint32_t>& out, std::string& error) {
  size_t i = 0;
  while (i < list.size()) {
    bool escaped;
    const uint32_t first = ReadChar(list, i, escaped);
    // An unescaped '-' between two characters makes a range.
    if (i + 1 < list.size() && list[i] == '-') {
      // The dash needs a character after it, so a final "a-" gives 'a' and '-'. A range adds every
      // code between its ends, so "a-c" adds 'a', 'b' and 'c'.
      size_t j = i + 1;
      const uint32_t last = ReadChar(list, j, escaped);
      if (last < first) {
        error = "invalid range in transliteration list";
        return false;
      }
      if (out.size() + (last - first + 1) > kMaxExpanded) {
        error = "transliteration list too long";
        return false;
      }
      for (uint32_t c = first; c <= last; ++c) out.push_back(c);
      i = j;
      continue;
    }
    if (out.size() >= kMaxExpanded) {
      error = "transliteration list too long";
      return false;
    }
    out.push_back(first);
  }
  return true;
}

void AppendCode(std::string& out, uint32_t code) {
  // A code above 0xFF is a two-byte character, written lead byte first: 0x889F gives 0x88, 0x9F.
  if (code > 0xFF) out.push_back(static_cast<char>(code >> 8));
  out.push_back(static_cast<char>(code & 0xFF));
}

}  // namespace

bool TTransTable::Build(std::string_view from, std::string_view to, std::string_view flags, std::string& error) {
  const bool complement = flags.find('c') != std::string_view::npos;
  const bool remove = flags.find('d') != std::string_view::npos;
  squeeze_ = flags.find('s') != std::string_view::npos;
  std::vector<uint32_t> search, replace;
  if (!Expand(from, search, error) || !Expand(to, replace, error)) return false;
  table_.assign(kCodeCount, kKeep);
  if (complement) {
    std::vector<bool> inSet(kCodeCount, false);
    // The search codes keep kKeep; every other code maps to the last replacement, to itself, or
    // with d to kDelete.
    for (uint32_t c : search) inSet[c] = true;
    for (size_t c = 0; c < kCodeCount; ++c) {
      if (inSet[c]) continue;
      if (!replace.empty()) {
        table_[c] = static_cast<int32_t>(replace.back());
      } else {
        table_[c] = remove ? kDelete : static_cast<int32_t>(c);
      }
    }
    return true;
  }
  // Without a replacement list (and without d) characters map to
  // themselves, which counts them; a short list repeats its last character
  // unless d deletes the rest.
  if (replace.empty() && !remove) replace = search;
  // From "abc" to "xy", a maps to x, and b and c map to y; with d, c is deleted instead. With d
  // and no replacement list, every searched character is deleted.
  for (size_t k = 0; k < search.size(); ++k) {
    int32_t& slot = table_[search[k]];
    if (slot != kKeep) continue;  // the first mention counts
    if (k < replace.size()) {
      slot = static_cast<int32_t>(replace[k]);
    } else if (remove) {
      slot = kDelete;
    } else {
      slot = static_cast<int32_t>(replace.back());
    }
  }
  return true;
}

std::string TTransTable::Apply(std::string_view text, size_t& found) const {
  found = 0;
  std::string out;
  out.reserve(text.size());
  // Reset by each kept character, so s merges only adjacent translated characters; a deleted one
  // does not break a run.
  int32_t lastPut = kKeep;
  for (size_t i = 0; i < text.size();) {
    const size_t at = i;
    // The text itself has no escapes.
    uint32_t code;
    if (IsMBCSLeadByte(text[i]) && i + 1 < text.size()) {
      code = (static_cast<uint32_t>(static_cast<uint8_t>(text[i])) << 8) | static_cast<uint8_t>(text[i + 1]);
      i += 2;
    } else {
      code = static_cast<uint8_t>(text[i]);
      ++i;
    }
    const int32_t to = table_.empty() ? kKeep : table_[code];
    if (to == kKeep) {
      out.append(text.substr(at, i - at));
      lastPut = kKeep;
      continue;
    }
    // Counts every searched character, including deleted and squeezed ones: "aab" with a and b
    // mapped to x and s gives "x" and found 3.
    ++found;
    if (to == kDelete) continue;
    if (squeeze_ && lastPut == to) continue;
    AppendCode(out, static_cast<uint32_t>(to));
    lastPut = to;
  }
  return out;
}

}  // namespace vnrun
