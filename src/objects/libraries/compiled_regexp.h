// One expression compiled with PCRE2, in up to two forms: byte mode for an
// ASCII expression over ASCII text, and UTF mode over the recoded Shift-JIS
// of sjis_subject.h for everything else (made when first needed). Every
// search runs under match and depth limits far above what a script's
// expression needs, so a runaway backtracking expression ends as "no match"
// instead of freezing the game.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "objects/libraries/sjis_subject.h"

namespace vnrun {

inline constexpr uint32_t kRegExpMatchLimit = 10'000'000;
inline constexpr uint32_t kRegExpDepthLimit = 100'000;

struct TRegExpOptions {
  bool Caseless = false;
  bool Multiline = false;
  bool DotAll = false;
  bool Extended = false;
};

enum class TSearchResult { Match, NoMatch, Failed };

class TCompiledRegExp {
 public:
  TCompiledRegExp();
  ~TCompiledRegExp();
  TCompiledRegExp(const TCompiledRegExp&) = delete;
  TCompiledRegExp& operator=(const TCompiledRegExp&) = delete;

  // The expression in Shift-JIS; false with PCRE2's message in error.
  bool Compile(std::string_view body, const TRegExpOptions& options, std::string& error);
  uint32_t GroupCount() const { return groupCount_; }

  // Searches subject.Matched() from the offset start (a character boundary
  // there). notEmptyAtStart refuses an empty match at start; anchored allows
  // a match at start only. Failed: a limit was hit or the expression could
  // not be made for this text (error says why).
  TSearchResult Search(const TSJISSubject& subject, size_t start, bool notEmptyAtStart, bool anchored,
                       std::string& error);
  // Offsets in subject.Matched() of group i of the last match (i = 0 the
  // whole match); false for a group that took no part.
  bool Group(uint32_t i, size_t& begin, size_t& end) const;

 private:
  struct TCode;
  bool MakeUTF(std::string& error);

  std::string body_;
  TRegExpOptions options_;
  std::unique_ptr<TCode> byte_;  // only for an ASCII expression
  std::unique_ptr<TCode> utf_;
  bool utfFailed_ = false;
  std::string utfError_;
  const TCode* last_ = nullptr;
  uint32_t groupCount_ = 0;
};

}  // namespace vnrun
