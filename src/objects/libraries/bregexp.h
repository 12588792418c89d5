// The expression library the scripts and the reader's replace table use:
// one process-wide holder (GBRegExp) of the last compiled pattern and the
// results of the last operation. Built in over PCRE2, so "loading" it never
// fails. A pattern error or a search that hits its limits is "no match" (the
// pattern and the reason go to standard error once per pattern, never to the
// error log, which would stop the script); with RaiseErrors set it raises
// EBRegExpError instead.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "objects/libraries/perl_regexp.h"

namespace vnrun {

class EBRegExpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TBRegExp {
 public:
  bool Match(std::string_view pattern, std::string_view target);
  bool Subst(std::string_view pattern, std::string_view target);
  bool Trans(std::string_view pattern, std::string_view target);
  bool Split(std::string_view pattern, std::string_view target, int limit);

  // After a match or substitution: the groups + 1 (the whole match first);
  // after a split: the pieces; before any success: 0 ("no count now" raised
  // when RaiseErrors is set).
  int Count() const;
  // Item i of the last results; an unset group gives "". Raises "no strings
  // now" before any success and "index out of range" for i outside Count.
  std::string Item(int i) const;
  // The original offsets of group i of the last match or substitution.
  TTextSpan ItemSpan(int i) const;
  // The text a substitution or transliteration made.
  std::string ResultText() const;

  bool RaiseErrors = false;

  // The compiled form in use (the same while the pattern text stays).
  const TPerlRegExp* Compiled() const { return compiled_.get(); }

 private:
  TPerlRegExp* Prepare(std::string_view pattern);
  bool Finish(TSearchResult result, const std::string& error);

  uint8_t kind_ = 0;  // 0 none, 1 match or substitution, 2 split
  std::string target_;
  std::vector<TTextSpan> groups_;
  std::vector<std::string> pieces_;
  std::string result_;
  bool hasResult_ = false;

  std::string patternText_;
  std::unique_ptr<TPerlRegExp> compiled_;
  bool compileFailed_ = false;
  std::string compileError_;
  bool reported_ = false;  // this pattern's trouble went to standard error
};

// The holder; exists between LoadBregExpDLL and FreeBregExpDLL.
TBRegExp* GBRegExp();

// Creates the holder (when it does not exist yet) and installs it as the
// script reader's expression service. The library is built in: the path is
// not read and the answer is always true.
bool LoadBregExpDLL(std::string_view path);
void FreeBregExpDLL();

// The helpers scripts use through GBRegExp (empty results without it).
std::vector<std::string> MatchList(std::string_view pattern, std::string_view text);
std::vector<std::string> SplitList(std::string_view pattern, std::string_view text, int limit);
std::string SubstText(std::string_view pattern, std::string_view text);
std::string TransText(std::string_view pattern, std::string_view text);

}  // namespace vnrun
