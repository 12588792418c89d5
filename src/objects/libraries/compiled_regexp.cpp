/*
 * Wraps PCRE2 compilation and matching for one Shift-JIS expression. Compile builds byte-mode code
 * for an all-ASCII body, or else UTF-mode code over SJISToMatchUTF8 of the body. Search uses byte
 * mode only when the subject is ASCII and byte code exists; otherwise MakeUTF builds the UTF code
 * on demand and caches both success and failure. Each TCode owns its code and match data, so after
 * a successful search last_ points at the ovector that Group reads until the next Search. Every
 * search on a thread shares one match context carrying the limits and a JIT stack.
 */
#include "objects/libraries/compiled_regexp.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace vnrun {

namespace {

// The limits and the JIT stack every search shares (per thread, as a JIT
// stack must not be used by two searches at once).
class TMatchContext {
 public:
  TMatchContext() {
    context_ = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(context_, kRegExpMatchLimit);
    pcre2_set_depth_limit(context_, kRegExpDepthLimit);
    // The JIT stack starts at 32 KB and may grow to 1 MB; if it cannot be created, the context is
    // used without an assigned stack.
    stack_ = pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr);
    if (stack_) pcre2_jit_stack_assign(context_, nullptr, stack_);
  }
  ~TMatchContext() {
    pcre2_match_context_free(context_);
    if (stack_) pcre2_jit_stack_free(stack_);
  }
  TMatchContext(const TMatchContext&) = delete;
  TMatchContext& operator=(const TMatchContext&) = delete;
  pcre2_match_context* Get() { return context_; }

 private:
  pcre2_match_context* context_ = nullptr;
  pcre2_jit_stack* stack_ = nullptr;
};

pcre2_match_context* SharedMatchContext() {
  // thread_local: each thread builds its own context at its first search and frees it when the
  // thread ends.
  thread_local TMatchContext context;
  return context.Get();
}

std::string ErrorText(int code) {
  PCRE2_UCHAR buffer[256];
  // A negative return means PCRE2 could not give a message for this code, so the number itself is
  // shown.
  if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0) return "error " + std::to_string(code);
  return reinterpret_cast<const char*>(buffer);
}

}  // namespace

struct TCompiledRegExp::TCode {
  pcre2_code* Code = nullptr;
  pcre2_match_data* Data = nullptr;
  bool Utf = false;
  ~TCode() {
    if (Data) pcre2_match_data_free(Data);
    if (Code) pcre2_code_free(Code);
  }

  bool Make(std::string_view pattern, uint32_t options, std::string& error) {
    int code = 0;
    PCRE2_SIZE offset = 0;
    Code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &code, &offset, nullptr);
    if (!Code) {
      // For UTF mode the offset counts bytes in the recoded pattern, not in the Shift-JIS body.
      error = ErrorText(code) + " at offset " + std::to_string(offset);
      return false;
    }
    // Without JIT (no executable memory) the interpreter still answers.
    pcre2_jit_compile(Code, PCRE2_JIT_COMPLETE);
    // Match data sized from the pattern holds the whole match plus each capture group, and Group
    // bounds its index by this ovector count.
    Data = pcre2_match_data_create_from_pattern(Code, nullptr);
    Utf = (options & PCRE2_UTF) != 0;
    return Data != nullptr;
  }
};

TCompiledRegExp::TCompiledRegExp() = default;
TCompiledRegExp::~TCompiledRegExp() = default;

namespace {

uint32_t CompileOptions(const TRegExpOptions& o) {
  // PCRE2_NEVER_BACKSLASH_C is always set, since \C could stop a UTF search inside a multibyte
  // character.
  uint32_t options = PCRE2_NEVER_BACKSLASH_C;
  if (o.Caseless) options |= PCRE2_CASELESS;
  if (o.Multiline) options |= PCRE2_MULTILINE;
  if (o.DotAll) options |= PCRE2_DOTALL;
  if (o.Extended) options |= PCRE2_EXTENDED;
  return options;
}

}  // namespace

bool TCompiledRegExp::Compile(std::string_view body, const TRegExpOptions& options, std::string& error) {
  // Every cached form and the last-match pointer are reset first, so recompiling a used object
  // leaves nothing from the earlier expression.
  body_.assign(body);
  options_ = options;
  byte_.reset();
  utf_.reset();
  utfFailed_ = false;
  last_ = nullptr;
  groupCount_ = 0;
  const TCode* made = nullptr;
  // An ASCII body builds only byte code here and leaves UTF code to the first non-ASCII subject; a
  // non-ASCII body builds only UTF code.
  if (IsAllASCII(body)) {
    byte_ = std::make_unique<TCode>();
    if (!byte_->Make(body, CompileOptions(options), error)) {
      byte_.reset();
      return false;
    }
    made = byte_.get();
  } else {
    if (!MakeUTF(error)) return false;
    made = utf_.get();
  }
  pcre2_pattern_info(made->Code, PCRE2_INFO_CAPTURECOUNT, &groupCount_);
  return true;
}

bool TCompiledRegExp::MakeUTF(std::string& error) {
  // utfError_ keeps the first failure's message, so later searches report it without compiling
  // again.
  if (utf_) return true;
  if (utfFailed_) {
    error = utfError_;
    return false;
  }
  auto code = std::make_unique<TCode>();
  if (!code->Make(SJISToMatchUTF8(body_), CompileOptions(options_) | PCRE2_UTF, utfError_)) {
    utfFailed_ = true;
    error = utfError_;
    return false;
  }
  utf_ = std::move(code);
  return true;
}

TSearchResult TCompiledRegExp::Search(const TSJISSubject& subject, size_t start, bool notEmptyAtStart, bool anchored,
                                      std::string& error) {
  // Cleared first, so after a failed or missed search Group answers false.
  last_ = nullptr;
  TCode* code = nullptr;
  // Example: an ASCII pattern over Shift-JIS text skips the byte code and compiles the UTF form
  // here on first need.
  if (subject.Ascii() && byte_) {
    code = byte_.get();
  } else {
    if (!MakeUTF(error)) return TSearchResult::Failed;
    code = utf_.get();
  }
  uint32_t options = 0;
  if (notEmptyAtStart) options |= PCRE2_NOTEMPTY_ATSTART;
  if (anchored) options |= PCRE2_ANCHORED;
  // The recoded text is valid UTF-8 by construction.
  if (code->Utf) options |= PCRE2_NO_UTF_CHECK;
  const std::string_view text = subject.Matched();
  const int rc = pcre2_match(code->Code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), start, options,
                             code->Data, SharedMatchContext());
  if (rc == PCRE2_ERROR_NOMATCH) return TSearchResult::NoMatch;
  // A match or depth limit that is hit returns a negative code like any other error and becomes
  // Failed with PCRE2's message.
  if (rc < 0) {
    error = ErrorText(rc);
    return TSearchResult::Failed;
  }
  last_ = code;
  return TSearchResult::Match;
}

bool TCompiledRegExp::Group(uint32_t i, size_t& begin, size_t& end) const {
  // i is checked against both the compiled group count and the ovector size; group 0 is the whole
  // match.
  if (!last_ || i > groupCount_ || i >= pcre2_get_ovector_count(last_->Data)) return false;
  const PCRE2_SIZE* v = pcre2_get_ovector_pointer(last_->Data);
  if (v[2 * i] == PCRE2_UNSET) return false;
  begin = v[2 * i];
  end = v[2 * i + 1];
  // \K in a lookbehind can put the end before the start.
  return begin <= end;
}

}  // namespace vnrun
