/*
 * Keeps one process-wide TBRegExp, created by LoadBregExpDLL and destroyed by FreeBregExpDLL, and
 * routes script and reader expression calls through it. Each operation first calls Prepare, which
 * reuses the compiled pattern while its text is unchanged and clears the previous result. It then
 * runs the matching TPerlRegExp call and hands the outcome to Finish, which turns a failure into
 * false (or an EBRegExpError when RaiseErrors is set) and reports each failing pattern to standard
 * error once. A success stores groups or pieces for Count, Item, ItemSpan and ResultText to read
 * until the next operation.
 */
#include "objects/libraries/bregexp.h"

#include <cstdio>

#include "foundation/sjis_utf8.h"
#include "script/line_rewrite_hooks.h"

namespace vnrun {

namespace {

// A function-local static, so the pointer exists from first use; GBRegExp, LoadBregExpDLL and
// FreeBregExpDLL all share this one slot.
std::unique_ptr<TBRegExp>& Holder() {
  static std::unique_ptr<TBRegExp> holder;
  return holder;
}

// The reader's replace kinds, served by the holder.
class THolderService : public TScriptRegExp {
 public:
  // Each call fetches the holder anew, so a service still held after FreeBregExpDLL answers no
  // match, and Subst and Trans give the text back unchanged.
  bool Match(std::string_view pattern, std::string_view text) override {
    TBRegExp* re = GBRegExp();
    return re && re->Match(pattern, text);
  }
  std::string Subst(std::string_view pattern, std::string_view text) override { return SubstText(pattern, text); }
  std::vector<std::string> Split(std::string_view pattern, std::string_view text, int limit) override {
    return SplitList(pattern, text, limit);
  }
  std::string Trans(std::string_view pattern, std::string_view text) override { return TransText(pattern, text); }
};

}  // namespace

// Recompiles only when the text differs from the last pattern; a failed compile is cached too, so
// repeating a bad pattern returns nullptr at once and does not print again.
TPerlRegExp* TBRegExp::Prepare(std::string_view pattern) {
  // An identical pattern keeps its compiled form (and its failure).
  if (!compiled_ || patternText_ != pattern) {
    patternText_.assign(pattern);
    compiled_ = std::make_unique<TPerlRegExp>();
    compileError_.clear();
    compileFailed_ = !compiled_->Compile(pattern, compileError_);
    reported_ = false;
  }
  // Cleared on every call, even one that then fails or misses, so Count and Item never show an
  // earlier operation's results after a later miss.
  kind_ = 0;
  hasResult_ = false;
  return compileFailed_ ? nullptr : compiled_.get();
}

bool TBRegExp::Finish(TSearchResult result, const std::string& error) {
  // Match gives true and NoMatch false; only Failed goes on to raise or report.
  if (result != TSearchResult::Failed) return result == TSearchResult::Match;
  if (RaiseErrors) throw EBRegExpError(error);
  // reported_ is reset only when Prepare compiles a different pattern, so a pattern that keeps
  // failing prints one line however often it is used.
  if (!reported_) {
    reported_ = true;
    std::fprintf(stderr, "vnrun: expression %s: %s\n", SJISToUTF8(patternText_).c_str(), error.c_str());
  }
  return false;
}

bool TBRegExp::Match(std::string_view pattern, std::string_view target) {
  TPerlRegExp* re = Prepare(pattern);
  if (!re) return Finish(TSearchResult::Failed, compileError_);
  std::string error;
  std::vector<TTextSpan> groups;
  const TSearchResult r = re->Match(target, groups, error);
  if (r == TSearchResult::Match) {
    kind_ = 1;
    // The text is copied because the stored spans are offsets into it, and Item slices them out
    // later.
    target_.assign(target);
    groups_ = std::move(groups);
  }
  return Finish(r, error);
}

bool TBRegExp::Subst(std::string_view pattern, std::string_view target) {
  TPerlRegExp* re = Prepare(pattern);
  if (!re) return Finish(TSearchResult::Failed, compileError_);
  std::string error, result;
  std::vector<TTextSpan> groups;
  const TSearchResult r = re->Subst(target, result, groups, error);
  if (r == TSearchResult::Match) {
    kind_ = 1;
    target_.assign(target);
    groups_ = std::move(groups);
    result_ = std::move(result);
    hasResult_ = true;
  }
  return Finish(r, error);
}

bool TBRegExp::Trans(std::string_view pattern, std::string_view target) {
  TPerlRegExp* re = Prepare(pattern);
  if (!re) return Finish(TSearchResult::Failed, compileError_);
  std::string error, result;
  const TSearchResult r = re->Trans(target, result, error);
  if (r == TSearchResult::Match) {
    // A transliteration has no groups: its one item is the whole result.
    kind_ = 1;
    target_ = result;
    // The span covers the whole result: a 3-byte result gives {0, 3}, so Count is 1 and Item(0) is
    // the full transliterated text.
    groups_.assign(1, TTextSpan{0, static_cast<ptrdiff_t>(result.size())});
    result_ = std::move(result);
    hasResult_ = true;
  }
  return Finish(r, error);
}

bool TBRegExp::Split(std::string_view pattern, std::string_view target, int limit) {
  TPerlRegExp* re = Prepare(pattern);
  if (!re) return Finish(TSearchResult::Failed, compileError_);
  std::string error;
  std::vector<std::string> pieces;
  const TSearchResult r = re->Split(target, limit, pieces, error);
  if (r == TSearchResult::Match) {
    kind_ = 2;
    pieces_ = std::move(pieces);
  }
  return Finish(r, error);
}

int TBRegExp::Count() const {
  switch (kind_) {
    case 1:
      return static_cast<int>(groups_.size());
    case 2:
      return static_cast<int>(pieces_.size());
    default:
      // kind_ is 0 here after a Prepare whose operation failed or found nothing.
      if (RaiseErrors) throw EBRegExpError("no count now");
      return 0;
  }
}

std::string TBRegExp::Item(int i) const {
  // Item throws whatever RaiseErrors says, unlike Count; the helpers below call it only for
  // indexes below Count after a success.
  if (kind_ == 0) throw EBRegExpError("no strings now");
  if (i < 0 || i >= Count()) throw EBRegExpError("index out of range");
  if (kind_ == 2) return pieces_[static_cast<size_t>(i)];
  const TTextSpan& s = groups_[static_cast<size_t>(i)];
  if (!s.IsSet()) return {};
  return target_.substr(static_cast<size_t>(s.Begin), static_cast<size_t>(s.End - s.Begin));
}

TTextSpan TBRegExp::ItemSpan(int i) const {
  if (kind_ != 1 || i < 0 || i >= Count()) return {};
  return groups_[static_cast<size_t>(i)];
}

std::string TBRegExp::ResultText() const {
  if (!hasResult_) return {};
  // Stops at the first NUL byte; with none, find gives npos and substr keeps the whole string.
  return result_.substr(0, result_.find('\0'));
}

TBRegExp* GBRegExp() { return Holder().get(); }

bool LoadBregExpDLL(std::string_view) {
  // A second call keeps the existing holder and its cached pattern but installs a fresh service
  // object.
  if (!Holder()) Holder() = std::make_unique<TBRegExp>();
  SetScriptRegExp(std::make_shared<THolderService>());
  return true;
}

void FreeBregExpDLL() {
  // The reader's service is removed before the holder is destroyed.
  SetScriptRegExp(nullptr);
  Holder().reset();
}

// Yields the whole match, then each group, in Count order; no match, a failed pattern or no holder
// give an empty list, and with RaiseErrors set a bad pattern throws instead.
std::vector<std::string> MatchList(std::string_view pattern, std::string_view text) {
  std::vector<std::string> items;
  TBRegExp* re = GBRegExp();
  if (re && re->Match(pattern, text)) {
    for (int i = 0; i < re->Count(); ++i) items.push_back(re->Item(i));
  }
  return items;
}

std::vector<std::string> SplitList(std::string_view pattern, std::string_view text, int limit) {
  std::vector<std::string> items;
  TBRegExp* re = GBRegExp();
  if (re && re->Split(pattern, text, limit)) {
    for (int i = 0; i < re->Count(); ++i) items.push_back(re->Item(i));
  }
  return items;
}

std::string SubstText(std::string_view pattern, std::string_view text) {
  TBRegExp* re = GBRegExp();
  if (re && re->Subst(pattern, text)) return re->ResultText();
  // On no match or failure the input comes back unchanged, not empty.
  return std::string(text);
}

std::string TransText(std::string_view pattern, std::string_view text) {
  TBRegExp* re = GBRegExp();
  if (re && re->Trans(pattern, text)) return re->ResultText();
  return std::string(text);
}

}  // namespace vnrun
