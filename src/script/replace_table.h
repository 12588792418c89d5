// The script reader's replace table: rewriting rules applied to every line
// as it is entered, filled by the script's replace object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vnrun {

class TStream;

struct TReplaceEntry {
  std::string Pattern;
  std::string Replacement;
  // 0 replace every occurrence (ignoring case); 1 put the replacement before
  // the line when the regular expression matches; 2 substitute; 3 split and
  // rebuild as replacement + piece for each piece; 4 transliterate. Other
  // kinds are kept but do nothing.
  int32_t Kind = 0;
  // Set once the entry has said on standard error that a result it would
  // make is too long; it says so once.
  mutable bool ToldTooLong = false;
};

class TReplaceTable {
 public:
  // Replaces the entry of the same pattern (ignoring case) or appends one,
  // then orders the table longest pattern first (equal lengths keep their
  // order).
  void Add(std::string pattern, std::string replacement, int32_t kind);
  // False when no entry has that pattern.
  bool Delete(std::string_view pattern);
  void Clear() { entries_.clear(); }
  bool Empty() const { return entries_.empty(); }
  const std::vector<TReplaceEntry>& Entries() const { return entries_; }

  // Applies every entry in order. Kinds 1..4 need the regular-expression
  // service and are skipped while none is installed. An entry whose result
  // would pass the longest text a script holds (kMaxStringValueBytes)
  // leaves the line as it was, and says so on standard error once.
  std::string Apply(std::string text) const;

  // Count, then pattern, replacement (stream strings) and kind of each.
  void SaveToStream(TStream& stream) const;
  // False on a malformed record (the table is then left empty).
  bool LoadFromStream(TStream& stream);

 private:
  std::vector<TReplaceEntry> entries_;
};

// Replaces every occurrence of pattern, found on character boundaries with
// ASCII letters compared case-insensitively; an empty pattern changes nothing.
// nullopt, before the memory is taken, when the result would pass maxBytes.
std::optional<std::string> ReplaceAllIgnoreCase(std::string_view text, std::string_view pattern,
                                                std::string_view replacement, size_t maxBytes);

}  // namespace vnrun
