// Fuzzes the Perl-style expression front end: pattern parsing, compiling
// into both matcher forms, and match, substitution, split and
// transliteration over Shift-JIS text. Input: one byte choosing the
// operation (low two bits) and the split limit (the rest, minus 8), then the
// pattern, a zero byte, and the text.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "objects/libraries/perl_regexp.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void CheckSpans(const std::vector<vnrun::TTextSpan>& groups, size_t size) {
  for (const auto& g : groups) {
    if (!g.IsSet()) continue;
    Check(g.Begin <= g.End && static_cast<size_t>(g.End) <= size);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t mode = data[0];
  const auto* rest = reinterpret_cast<const char*>(data + 1);
  const size_t restSize = size - 1;
  const void* zero = std::memchr(rest, 0, restSize);
  const size_t patternSize = zero ? static_cast<size_t>(static_cast<const char*>(zero) - rest) : restSize;
  const std::string_view pattern(rest, patternSize);
  const std::string_view text =
      zero ? std::string_view(rest + patternSize + 1, restSize - patternSize - 1) : std::string_view();

  vnrun::TPerlRegExp re;
  std::string error;
  if (!re.Compile(pattern, error)) return 0;
  std::vector<vnrun::TTextSpan> groups;
  std::string result;
  std::vector<std::string> items;
  switch (mode & 3) {
    case 0:
      if (re.Match(text, groups, error) == vnrun::TSearchResult::Match) {
        Check(!groups.empty() && groups[0].IsSet());
        CheckSpans(groups, text.size());
      }
      break;
    case 1:
      if (re.Subst(text, result, groups, error) == vnrun::TSearchResult::Match) CheckSpans(groups, text.size());
      break;
    case 2: {
      const int limit = static_cast<int>(mode >> 2) - 8;
      if (re.Split(text, limit, items, error) == vnrun::TSearchResult::Match) {
        size_t pieces = 0;
        for (const auto& item : items) pieces += item.size();
        // Without groups the pieces never hold more than the text.
        if (re.GroupCount() == 0) Check(pieces <= text.size());
        if (limit > 0 && re.GroupCount() == 0) Check(items.size() <= static_cast<size_t>(limit));
      }
      break;
    }
    default:
      re.Trans(text, result, error);
      break;
  }
  // The same compiled pattern again, on the text's own first half.
  re.Match(text.substr(0, text.size() / 2), groups, error);
  return 0;
}
