// The Perl-style forms the expression library takes: a match "m/re/flags"
// (or "/re/flags", or any other delimiter after "m", bracket pairs nesting),
// a substitution "s/re/replacement/flags" and a transliteration
// "tr/from/to/flags" (or "y/.../.../"). Delimiters are found Shift-JIS-aware:
// a trail byte that looks like a delimiter or a backslash never ends a part.
#pragma once

#include <string>
#include <string_view>

namespace vnrun {

enum class TPerlForm { Match, Subst, Trans };

struct TPerlPattern {
  TPerlForm Form = TPerlForm::Match;
  std::string Body;    // the expression, or the search list of tr
  std::string Second;  // the replacement, or the replacement list of tr
  std::string Flags;   // the letters after the last delimiter
  bool Bare = false;   // no delimiters: the whole text is the expression

  bool HasFlag(char f) const { return Flags.find(f) != std::string::npos; }
};

// A text that is none of the delimited forms is taken as a bare expression
// (Form Match, no flags), which match and split accept and the others refuse.
TPerlPattern ParsePerlPattern(std::string_view text);

}  // namespace vnrun
