// One Perl-style expression ready to run: match, substitution with $1 / \1
// references, transliteration and split, over Shift-JIS texts. Every
// position handed back is an offset in the original bytes, and every text
// built (substitution and transliteration results, split items) is cut from
// the original bytes.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "objects/libraries/compiled_regexp.h"
#include "objects/libraries/perl_pattern.h"
#include "objects/libraries/transliterate.h"

namespace vnrun {

// A group's bytes in the original text; Begin < 0 for a group that took no
// part in the match.
struct TTextSpan {
  ptrdiff_t Begin = -1;
  ptrdiff_t End = -1;
  bool IsSet() const { return Begin >= 0; }
};

class TPerlRegExp {
 public:
  // Parses and compiles the pattern text; false with the reason.
  bool Compile(std::string_view patternText, std::string& error);
  const TPerlPattern& Pattern() const { return pattern_; }
  uint32_t GroupCount() const { return regexp_.GroupCount(); }

  // The first match; groups[0] is the whole match.
  TSearchResult Match(std::string_view target, std::vector<TTextSpan>& groups, std::string& error);
  // The s/// result (every match with the g flag, else the first); groups
  // of the last match replaced. Failed, before the memory is taken, when the
  // result would pass the longest text a script holds (kMaxStringValueBytes).
  TSearchResult Subst(std::string_view target, std::string& result, std::vector<TTextSpan>& groups, std::string& error);
  // Perl's split: pieces between the matches plus the captured groups; at
  // most limit pieces when limit > 0 (the last holds the rest); empty
  // trailing pieces dropped when limit <= 0; an empty match at the start or
  // at the end splits nothing.
  TSearchResult Split(std::string_view target, int limit, std::vector<std::string>& items, std::string& error);
  // tr///: Match when at least one character was found in the search list;
  // Failed for a result longer than a script text may be.
  TSearchResult Trans(std::string_view target, std::string& result, std::string& error);

 private:
  struct TPiece {
    std::string Literal;
    int Group = -1;  // >= 0: a group reference
  };
  void ParseReplacement(std::string_view text);
  void CollectGroups(const TSJISSubject& subject, std::vector<TTextSpan>& groups) const;
  std::string_view GroupText(const TSJISSubject& subject, int group) const;
  size_t ReplacementSize(const TSJISSubject& subject) const;
  void AppendReplacement(const TSJISSubject& subject, std::string& out) const;

  TPerlPattern pattern_;
  TCompiledRegExp regexp_;
  std::unique_ptr<TTransTable> trans_;
  std::vector<TPiece> replacement_;
  TSJISSubject subject_;
};

}  // namespace vnrun
