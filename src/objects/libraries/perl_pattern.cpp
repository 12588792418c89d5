#include "objects/libraries/perl_pattern.h"

#include <optional>

#include "foundation/sjis.h"

namespace vnrun {

namespace {

bool IsDelimiter(char c) {
  const auto b = static_cast<uint8_t>(c);
  if (b >= 0x80 || b <= 0x20 || c == '\\') return false;
  return !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_');
}

char ClosingOf(char open) {
  switch (open) {
    case '(':
      return ')';
    case '[':
      return ']';
    case '{':
      return '}';
    case '<':
      return '>';
    default:
      return open;
  }
}

// Reads one delimited part starting at the opening delimiter text[at]; the
// part's text (escapes kept) goes to out and at moves past the closing one.
bool ReadPart(std::string_view text, size_t& at, std::string& out) {
  if (at >= text.size() || !IsDelimiter(text[at])) return false;
  const char open = text[at];
  const char close = ClosingOf(open);
  int depth = 0;
  size_t i = at + 1;
  while (i < text.size()) {
    const char c = text[i];
    if (IsMBCSLeadByte(c)) {
      i += 2;
      continue;
    }
    if (c == '\\') {
      i += (i + 1 < text.size() && IsMBCSLeadByte(text[i + 1])) ? 3 : 2;
      continue;
    }
    if (c == close && depth == 0) {
      out.assign(text.substr(at + 1, i - at - 1));
      at = i + 1;
      return true;
    }
    if (open != close) {
      if (c == open) ++depth;
      if (c == close) --depth;
    }
    ++i;
  }
  return false;
}

// The second part of s and tr: with bracket delimiters it has its own
// delimiters, after optional blanks; otherwise it shares the middle one.
bool ReadSecondPart(std::string_view text, char firstOpen, size_t& at, std::string& out) {
  if (ClosingOf(firstOpen) != firstOpen) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    return ReadPart(text, at, out);
  }
  // Step back onto the shared delimiter.
  --at;
  return ReadPart(text, at, out);
}

std::optional<TPerlPattern> ParseDelimited(std::string_view text) {
  TPerlPattern p;
  size_t at = 0;
  if (text.size() >= 2 && text[0] == 's' && IsDelimiter(text[1])) {
    p.Form = TPerlForm::Subst;
    at = 1;
  } else if (text.size() >= 3 && text[0] == 't' && text[1] == 'r' && IsDelimiter(text[2])) {
    p.Form = TPerlForm::Trans;
    at = 2;
  } else if (text.size() >= 2 && text[0] == 'y' && IsDelimiter(text[1])) {
    p.Form = TPerlForm::Trans;
    at = 1;
  } else if (text.size() >= 2 && text[0] == 'm' && IsDelimiter(text[1])) {
    at = 1;
  } else if (!text.empty() && text[0] == '/') {
    at = 0;
  } else {
    return std::nullopt;
  }
  const char open = text[at];
  if (!ReadPart(text, at, p.Body)) return std::nullopt;
  if (p.Form != TPerlForm::Match && !ReadSecondPart(text, open, at, p.Second)) return std::nullopt;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    // Anything but letters after the last delimiter is no pattern of ours.
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return std::nullopt;
    p.Flags.push_back(c);
  }
  return p;
}

}  // namespace

TPerlPattern ParsePerlPattern(std::string_view text) {
  if (auto p = ParseDelimited(text)) return *p;
  TPerlPattern bare;
  bare.Body.assign(text);
  bare.Bare = true;
  return bare;
}

}  // namespace vnrun
