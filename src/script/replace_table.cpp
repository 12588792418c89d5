/*
 * Applies a table of rewriting rules to script lines and saves or loads that table. Add and Delete
 * find entries by pattern with ASCII case ignored, and Add keeps the table ordered longest pattern
 * first. Apply walks the entries in that order, each one rewriting the text the earlier ones
 * produced. Kind 0 uses ReplaceAllIgnoreCase from this file, while kinds 1 to 4 go through the
 * regular-expression service from ScriptRegExp and are skipped while it returns null. Kinds 0, 1
 * and 3 check their result against kMaxStringValueBytes here and, when it would be too long, keep
 * the text and report once per entry.
 */
#include "script/replace_table.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>

#include "foundation/sjis.h"
#include "foundation/sjis_utf8.h"
#include "foundation/stream.h"
#include "foundation/stream_string.h"
#include "foundation/string_list.h"
#include "script/calculator.h"
#include "script/line_rewrite_hooks.h"

namespace vnrun {

namespace {

// Only A to Z are folded, so 'Q' matches 'q' while every other byte must be equal.
char FoldASCII(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool MatchesAt(std::string_view text, size_t at, std::string_view pattern) {
  // Callers pass at below text.size(), so the subtraction cannot wrap; for text "abc", at 2 and
  // pattern "cd", 1 byte is left for 2 and the answer is false.
  if (text.size() - at < pattern.size()) return false;
  for (size_t k = 0; k < pattern.size(); ++k) {
    if (FoldASCII(text[at + k]) != FoldASCII(pattern[k])) return false;
  }
  return true;
}

// The most pieces asked of the service's Split for one kind 3 entry.
constexpr int kMaxSplitPieces = 32;

// Whether texts of these sizes together fit in a script text; their sum in
// total when asked.
bool Fits(std::initializer_list<size_t> sizes, size_t* total = nullptr) {
  // Each size is checked against the room left rather than added first, so the sum never overflows
  // size_t.
  size_t sum = 0;
  for (const size_t n : sizes) {
    if (n > kMaxStringValueBytes - sum) return false;
    sum += n;
  }
  if (total) *total = sum;
  return true;
}

void TellTooLong(const TReplaceEntry& e) {
  // The flag is mutable so the const Apply can set it; Add clears it when it replaces an entry.
  if (e.ToldTooLong) return;
  e.ToldTooLong = true;
  std::fprintf(stderr, "vnrun: replace entry %s (kind %d): the line would pass %zu bytes and stays as it was\n",
               SJISToUTF8(e.Pattern).c_str(), static_cast<int>(e.Kind), kMaxStringValueBytes);
}

}  // namespace

std::optional<std::string> ReplaceAllIgnoreCase(std::string_view text, std::string_view pattern,
                                                std::string_view replacement, size_t maxBytes) {
  // A text already past the limit gives nullopt even when the pattern never occurs.
  if (text.size() > maxBytes) return std::nullopt;
  if (pattern.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (MatchesAt(text, i, pattern)) {
      // What is left of the text still has to fit after the replacement.
      if (replacement.size() > maxBytes - out.size() ||
          text.size() - i - pattern.size() > maxBytes - out.size() - replacement.size())
        return std::nullopt;
      // Reached only when the result is known to fit: with maxBytes 10, 4 bytes out, a 3-byte
      // replacement and 4 bytes after the match, 4 > 3 above gives nullopt instead.
      out.append(replacement);
      // The scan resumes after the match, so replacements are not searched again and matches never
      // overlap: "aaa" with pattern "aa" changes the first two bytes only.
      i += pattern.size();
      continue;
    }
    // An unmatched double-byte character is copied whole, so the next match attempt starts on a
    // character boundary.
    size_t len = IsMBCSLeadByte(text[i]) ? 2 : 1;
    out.append(text.substr(i, len));
    i += len;
  }
  return out;
}

void TReplaceTable::Add(std::string pattern, std::string replacement, int32_t kind) {
  // A pattern equal to an existing one apart from ASCII case replaces that entry and gives it the
  // new spelling.
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const TReplaceEntry& e) { return SameTextASCII(e.Pattern, pattern); });
  if (it != entries_.end()) {
    it->Pattern = std::move(pattern);
    it->Replacement = std::move(replacement);
    it->Kind = kind;
    it->ToldTooLong = false;
  } else {
    entries_.push_back(TReplaceEntry{std::move(pattern), std::move(replacement), kind});
  }
  // Longer patterns run first, so a rule for "abc" sees the line before a rule for "ab" can break
  // the match.
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const TReplaceEntry& a, const TReplaceEntry& b) { return a.Pattern.size() > b.Pattern.size(); });
}

bool TReplaceTable::Delete(std::string_view pattern) {
  // Removes the first entry whose pattern matches with ASCII case ignored.
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const TReplaceEntry& e) { return SameTextASCII(e.Pattern, pattern); });
  if (it == entries_.end()) return false;
  entries_.erase(it);
  return true;
}

std::string TReplaceTable::Apply(std::string text) const {
  // An empty table gives the line back without adding the line break.
  if (entries_.empty()) return text;
  const bool anyPattern =
      std::any_of(entries_.begin(), entries_.end(), [](const TReplaceEntry& e) { return e.Kind > 0; });
  // The regular-expression kinds see the line with its line break, so that
  // patterns anchored at the end of a line work.
  if (anyPattern) text += "\r\n";
  // The service is fetched once per call and may be null, which every regex kind checks.
  TScriptRegExp* re = ScriptRegExp();
  for (const TReplaceEntry& e : entries_) {
    switch (e.Kind) {
      case 0:
        if (auto replaced = ReplaceAllIgnoreCase(text, e.Pattern, e.Replacement, kMaxStringValueBytes)) {
          text = std::move(*replaced);
        } else {
          TellTooLong(e);
        }
        break;
      case 1:
        // For example, replacement "@x " and a matching "abc\r\n" give "@x abc\r\n".
        if (re && re->Match(e.Pattern, text)) {
          if (Fits({e.Replacement.size(), text.size()})) {
            text = e.Replacement + text;
          } else {
            TellTooLong(e);
          }
        }
        break;
      case 2:
        // The expression library refuses a result that would pass the limit.
        if (re) text = re->Subst(e.Pattern, text);
        break;
      case 3:
        if (re) {
          std::vector<std::string> pieces = re->Split(e.Pattern, text, kMaxSplitPieces);
          // A split that gives no pieces leaves the text as it was.
          if (pieces.empty()) break;
          size_t size = 0;
          bool fits = true;
          // size carries the running total: pieces "a" and "b" with replacement "#" give 2, then
          // 4, and the rebuilt text "#a#b"; once one piece fails, the rest are not checked.
          for (const auto& piece : pieces) fits = fits && Fits({size, e.Replacement.size(), piece.size()}, &size);
          if (!fits) {
            TellTooLong(e);
            break;
          }
          std::string rebuilt;
          rebuilt.reserve(size);
          for (const auto& piece : pieces) {
            rebuilt += e.Replacement;
            rebuilt += piece;
          }
          text = std::move(rebuilt);
        }
        break;
      case 4:
        if (re) text = re->Trans(e.Pattern, text);
        break;
      default:
        break;
    }
  }
  // Every CRLF is removed, those the rules' results hold as well as the one added above; the
  // search resumes at the same place after each erase.
  if (anyPattern) {
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 2);
  }
  return text;
}

void TReplaceTable::SaveToStream(TStream& stream) const {
  // The count is written as a 32-bit integer, then each entry's pattern, replacement and kind in
  // table order.
  stream.WriteI32(static_cast<int32_t>(entries_.size()));
  for (const auto& e : entries_) {
    WriteShortString(stream, e.Pattern);
    WriteShortString(stream, e.Replacement);
    stream.WriteI32(e.Kind);
  }
}

bool TReplaceTable::LoadFromStream(TStream& stream) {
  // Emptied first, so a record that fails the count check leaves the table empty.
  entries_.clear();
  // The count is checked against what the stream still holds, multiplied in 64 bits so a large
  // count cannot overflow: 3 entries need at least 24 bytes left.
  int32_t n = stream.ReadI32();
  // Each entry takes at least two empty strings and its kind.
  if (n < 0 || int64_t{n} * 8 > stream.Remaining()) return false;
  std::vector<TReplaceEntry> read;
  read.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    TReplaceEntry e;
    e.Pattern = ReadShortString(stream);
    e.Replacement = ReadShortString(stream);
    e.Kind = stream.ReadI32();
    read.push_back(std::move(e));
  }
  entries_ = std::move(read);
  return true;
}

}  // namespace vnrun
