/*
 * Runs one parsed Perl-style pattern over Shift-JIS text. Compile keeps pattern_ and builds either
 * a transliteration table in trans_ or a compiled expression in regexp_, plus the replacement
 * pieces of a substitution. Match, Subst, Split and Trans then each refuse the forms they cannot
 * serve. Match, Subst and Split recode their target into subject_, search in the recoded offsets,
 * and map every position back with ToOriginal before cutting bytes from the original target.
 */
#include "objects/libraries/perl_regexp.h"

#include "foundation/sjis.h"
#include "script/calculator.h"

namespace vnrun {

namespace {

// Flag letters i, m, s and x become compile options; g is read later by Subst, and other letters
// are ignored here.
TRegExpOptions OptionsOf(const TPerlPattern& p) {
  TRegExpOptions o;
  o.Caseless = p.HasFlag('i');
  o.Multiline = p.HasFlag('m');
  o.DotAll = p.HasFlag('s');
  o.Extended = p.HasFlag('x');
  return o;
}

// A result may not pass what a script text can hold. Checked before the
// bytes are appended, so a substitution that keeps growing a text is refused
// before its memory is taken.
bool ResultFits(size_t have, size_t more, std::string& error) {
  // have is never above the limit here, because every growth of a result passes this check first.
  // The test is written as a subtraction so that have + more cannot wrap.
  if (more <= kMaxStringValueBytes - have) return true;
  error = "the result would pass " + std::to_string(kMaxStringValueBytes) + " bytes";
  return false;
}

}  // namespace

bool TPerlRegExp::Compile(std::string_view patternText, std::string& error) {
  pattern_ = ParsePerlPattern(patternText);
  trans_.reset();
  replacement_.clear();
  if (pattern_.Form == TPerlForm::Trans) {
    trans_ = std::make_unique<TTransTable>();
    // A transliteration compiles no expression; its flags go to the table, and the outcome of
    // Build is the outcome of Compile.
    return trans_->Build(pattern_.Body, pattern_.Second, pattern_.Flags, error);
  }
  if (!regexp_.Compile(pattern_.Body, OptionsOf(pattern_), error)) return false;
  if (pattern_.Form == TPerlForm::Subst) ParseReplacement(pattern_.Second);
  return true;
}

void TPerlRegExp::ParseReplacement(std::string_view text) {
  auto literal = [&](std::string_view bytes) {
    // Consecutive literal bytes join one piece, and a new piece starts only at the beginning or
    // after a group reference: "a$1bc" gives the pieces "a", group 1 and "bc".
    if (replacement_.empty() || replacement_.back().Group >= 0) replacement_.push_back(TPiece{});
    replacement_.back().Literal.append(bytes);
  };
  auto group = [&](int n) { replacement_.push_back(TPiece{{}, n}); };
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (IsMBCSLeadByte(c) && i + 1 < text.size()) {
      literal(text.substr(i, 2));
      i += 2;
    } else if (c == '$' && i + 1 < text.size()) {
      const char d = text[i + 1];
      if (d >= '0' && d <= '9') {
        // A '$' followed by digits takes one or two of them: "$123" gives group 12 and then the
        // literal "3".
        int n = 0;
        size_t j = i + 1;
        // Two digits at most: a longer run would name no group anyway.
        for (; j < text.size() && j < i + 3 && text[j] >= '0' && text[j] <= '9'; ++j) n = n * 10 + (text[j] - '0');
        group(n);
        i = j;
      } else if (d == '&') {
        group(0);
        i += 2;
      } else if (d == '{') {
        size_t j = i + 2;
        int n = 0;
        bool digits = false;
        // n < 1000 ends a long digit run early. When the run does not then end in '}', only the
        // '$' is taken as a literal and the rest is read again, so "${x}" stays "${x}".
        for (; j < text.size() && text[j] >= '0' && text[j] <= '9' && n < 1000; ++j, digits = true)
          n = n * 10 + (text[j] - '0');
        if (digits && j < text.size() && text[j] == '}') {
          group(n);
          i = j + 1;
        } else {
          literal("$");
          ++i;
        }
      } else {
        literal("$");
        ++i;
      }
    } else if (c == '\\' && i + 1 < text.size()) {
      const char d = text[i + 1];
      if (d >= '1' && d <= '9') {
        group(d - '0');
        i += 2;
      } else if (d == 'n' || d == 't' || d == 'r') {
        literal(d == 'n' ? "\n" : d == 't' ? "\t" : "\r");
        i += 2;
      } else if (IsMBCSLeadByte(d) && i + 2 < text.size()) {
        literal(text.substr(i + 1, 2));
        i += 3;
      } else {
        literal(text.substr(i + 1, 1));
        i += 2;
      }
    } else {
      literal(text.substr(i, 1));
      ++i;
    }
  }
}

void TPerlRegExp::CollectGroups(const TSJISSubject& subject, std::vector<TTextSpan>& groups) const {
  groups.assign(regexp_.GroupCount() + 1, TTextSpan{});
  for (uint32_t g = 0; g < groups.size(); ++g) {
    size_t b, e;
    if (regexp_.Group(g, b, e)) {
      groups[g].Begin = static_cast<ptrdiff_t>(subject.ToOriginal(b));
      groups[g].End = static_cast<ptrdiff_t>(subject.ToOriginal(e));
    }
  }
}

std::string_view TPerlRegExp::GroupText(const TSJISSubject& subject, int group) const {
  size_t b, e;
  // A reference above the group count, such as $12 in a pattern with two groups, and a group that
  // took no part both give an empty text.
  if (static_cast<uint32_t>(group) > regexp_.GroupCount() || !regexp_.Group(static_cast<uint32_t>(group), b, e))
    return {};
  const size_t ob = subject.ToOriginal(b), oe = subject.ToOriginal(e);
  return subject.Original().substr(ob, oe - ob);
}

// Counts the bytes AppendReplacement will add for the current match, so the size limit is checked
// before anything is appended.
size_t TPerlRegExp::ReplacementSize(const TSJISSubject& subject) const {
  size_t size = 0;
  for (const TPiece& p : replacement_) size += p.Group < 0 ? p.Literal.size() : GroupText(subject, p.Group).size();
  return size;
}

void TPerlRegExp::AppendReplacement(const TSJISSubject& subject, std::string& out) const {
  for (const TPiece& p : replacement_) {
    if (p.Group < 0)
      out.append(p.Literal);
    else
      out.append(GroupText(subject, p.Group));
  }
}

TSearchResult TPerlRegExp::Match(std::string_view target, std::vector<TTextSpan>& groups, std::string& error) {
  groups.clear();
  if (trans_) {
    error = "a transliteration is no match pattern";
    return TSearchResult::Failed;
  }
  subject_.Assign(target);
  const TSearchResult r = regexp_.Search(subject_, 0, false, false, error);
  if (r == TSearchResult::Match) CollectGroups(subject_, groups);
  return r;
}

TSearchResult TPerlRegExp::Subst(std::string_view target, std::string& result, std::vector<TTextSpan>& groups,
                                 std::string& error) {
  groups.clear();
  if (pattern_.Form != TPerlForm::Subst) {
    error = "not a substitution pattern";
    return TSearchResult::Failed;
  }
  subject_.Assign(target);
  const std::string_view text = subject_.Matched();
  const bool global = pattern_.HasFlag('g');
  result.clear();
  size_t pos = 0;     // next search start in the matched text
  size_t copied = 0;  // matched text up to here is in result
  bool afterEmpty = false;
  bool any = false;
  while (pos <= text.size()) {
    // After an empty match, the search is told to refuse another empty match at pos; the NoMatch
    // step below relies on this.
    TSearchResult r = regexp_.Search(subject_, pos, afterEmpty, afterEmpty, error);
    if (r == TSearchResult::Failed) return r;
    if (r == TSearchResult::NoMatch) {
      if (!afterEmpty || pos >= text.size()) break;
      // No non-empty match right after an empty one: step one character.
      pos += subject_.CharLength(pos);
      afterEmpty = false;
      continue;
    }
    size_t b, e;
    // A match that begins before the copied end would copy bytes twice, so the loop stops there.
    if (!regexp_.Group(0, b, e) || b < copied) break;
    any = true;
    const size_t ob = subject_.ToOriginal(b), oc = subject_.ToOriginal(copied);
    if (!ResultFits(result.size(), ob - oc + ReplacementSize(subject_), error)) {
      result.clear();
      return TSearchResult::Failed;
    }
    result.append(target.substr(oc, ob - oc));
    AppendReplacement(subject_, result);
    CollectGroups(subject_, groups);
    copied = e;
    pos = e;
    afterEmpty = b == e;
    if (!global) break;
  }
  if (!any) return TSearchResult::NoMatch;
  const std::string_view tail = target.substr(subject_.ToOriginal(copied));
  if (!ResultFits(result.size(), tail.size(), error)) {
    result.clear();
    return TSearchResult::Failed;
  }
  result.append(tail);
  return TSearchResult::Match;
}

TSearchResult TPerlRegExp::Split(std::string_view target, int limit, std::vector<std::string>& items,
                                 std::string& error) {
  items.clear();
  if (trans_) {
    error = "a transliteration is no split pattern";
    return TSearchResult::Failed;
  }
  // Perl splits an empty text into no pieces at all.
  if (target.empty()) return TSearchResult::NoMatch;
  subject_.Assign(target);
  const std::string_view text = subject_.Matched();
  size_t fieldStart = 0;  // in the matched text
  size_t pos = 0;
  size_t fields = 0;
  auto original = [&](size_t b, size_t e) {
    const size_t ob = subject_.ToOriginal(b), oe = subject_.ToOriginal(e);
    return std::string(target.substr(ob, oe - ob));
  };
  // fields + 1 < limit keeps one piece for the rest: splitting "a,b,c" by /,/ with limit 2 gives
  // "a" and "b,c".
  while (pos < text.size() && (limit <= 0 || fields + 1 < static_cast<size_t>(limit))) {
    // An empty match where the last one ended (or at the start) splits
    // nothing, so every search refuses one there.
    TSearchResult r = regexp_.Search(subject_, pos, true, false, error);
    if (r == TSearchResult::Failed) return r;
    if (r == TSearchResult::NoMatch) break;
    size_t b, e;
    if (!regexp_.Group(0, b, e) || b < fieldStart) break;
    // An empty match at the end of the text is no split point; the loop stops, and the rest
    // becomes the last piece.
    if (b == e && b >= text.size()) break;
    items.push_back(original(fieldStart, b));
    ++fields;
    for (uint32_t g = 1; g <= regexp_.GroupCount(); ++g) {
      size_t gb, ge;
      // Captured groups follow their field, with an empty string for a group that took no part.
      items.push_back(regexp_.Group(g, gb, ge) ? original(gb, ge) : std::string());
    }
    fieldStart = e;
    pos = e;
  }
  items.push_back(original(fieldStart, text.size()));
  // With limit <= 0, trailing empty items are dropped, group items included: "a,b,," split by /,/
  // gives "a" and "b", and "," gives none, so NoMatch.
  if (limit <= 0) {
    while (!items.empty() && items.back().empty()) items.pop_back();
  }
  return items.empty() ? TSearchResult::NoMatch : TSearchResult::Match;
}

TSearchResult TPerlRegExp::Trans(std::string_view target, std::string& result, std::string& error) {
  if (!trans_) {
    error = "not a transliteration pattern";
    return TSearchResult::Failed;
  }
  size_t found = 0;
  result = trans_->Apply(target, found);
  // At most twice the target (one-byte characters made two-byte ones).
  if (!ResultFits(0, result.size(), error)) {
    result.clear();
    return TSearchResult::Failed;
  }
  return found > 0 ? TSearchResult::Match : TSearchResult::NoMatch;
}

}  // namespace vnrun
