// The text functions of the general commands; each writes its answer into
// the result arrays from element 0.
#include <algorithm>

#include "foundation/sjis.h"
#include "foundation/split_string.h"
#include "foundation/text_convert.h"
#include "objects/commands/arguments.h"
#include "objects/commands/general.h"
#include "objects/format_text.h"
#include "script/command_code.h"
#include "script/ruk_script.h"
#include "script/split_top_level.h"

namespace vnrun {

namespace {

// ASCII letters to upper case; the second byte of a two-byte character is
// never touched.
std::string UpperCaseMBCS(std::string text) {
  // After a lead byte the loop skips one extra byte. A trail byte that falls in 'a'..'z' therefore
  // stays lower case.
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsMBCSLeadByte(text[i])) {
      ++i;
    } else if (text[i] >= 'a' && text[i] <= 'z') {
      // Subtracting 32 moves a letter from 'a'..'z' to 'A'..'Z'; for example 'a' (97) becomes 'A'
      // (65).
      text[i] = static_cast<char>(text[i] - 32);
    }
  }
  return text;
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  // Without this return, an empty pattern would be found at the same start every time, and the
  // loop would never advance.
  if (from.empty()) return text;
  std::string out;
  size_t start = 0;
  // The search resumes after each replaced match, so matches never overlap and inserted text is
  // never rescanned. Replacing "aa" with "b" in "aaa" gives "ba".
  for (size_t at; (at = text.find(from, start)) != std::string::npos; start = at + from.size()) {
    out.append(text, start, at - start);
    out.append(to);
  }
  out.append(text, start, std::string::npos);
  return out;
}

// Bytes first .. first + count - 1, counted from 1; the part of that range
// outside the text is dropped (a first below 1 shortens the result).
std::string ByteCopy(std::string_view text, int first, int count) {
  if (count <= 0) return {};
  const int64_t begin = std::max<int64_t>(first, 1);
  // The sum is computed in 64 bits so that first + count cannot overflow. Example: ("abcdef", 0,
  // 3) gives begin 1 and end 3, answering "ab". Example: ("abc", 2, 10) gives begin 2 and end 4,
  // answering "bc".
  const int64_t end = std::min<int64_t>(int64_t{first} + count, static_cast<int64_t>(text.size()) + 1);
  if (begin >= end) return {};
  return std::string(text.substr(static_cast<size_t>(begin - 1), static_cast<size_t>(end - begin)));
}

bool CmdLen(const TGeneralCall& call) {
  args::AnswerInt(call, MBCSLength(args::Text(call, 1)));
  return true;
}

// pos counts characters, hpos bytes; both compare lower-cased.
bool Position(const TGeneralCall& call, bool bytes) {
  // Both texts are lower-cased first, so the search ignores case.
  const std::string text = LowerCaseMBCS(args::Text(call, 1));
  const std::string sub = LowerCaseMBCS(args::Text(call, 2));
  int32_t at = 0;
  if (!bytes) {
    at = MBCSPos(text, sub);
  } else if (!sub.empty()) {
    size_t found = text.find(sub);
    at = found == std::string::npos ? 0 : static_cast<int32_t>(found) + 1;
  }
  args::AnswerInt(call, at);
  return true;
}

bool CmdPos(const TGeneralCall& call) { return Position(call, false); }
bool CmdHpos(const TGeneralCall& call) { return Position(call, true); }

bool CmdHlen(const TGeneralCall& call) {
  const std::string text = args::Text(call, 1);
  // A text longer than INT32_MAX bytes answers INT32_MAX.
  args::AnswerInt(call, static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX)));
  return true;
}

// copy counts characters, hcpy bytes.
template <std::string (*Cut)(std::string_view, int, int)>
bool CmdCut(const TGeneralCall& call) {
  const std::string text = args::Text(call, 1);
  const int32_t first = args::Int(call, 2);
  const int32_t count = args::Int(call, 3);
  args::AnswerStr(call, Cut(text, first, count));
  return true;
}

// The text conversions: one text in, its converted form in ResultStr[0].
template <std::string (*Convert)(const std::string&)>
bool TextConversion(const TGeneralCall& call) {
  args::AnswerStr(call, Convert(args::Text(call, 1)));
  return true;
}

std::string Trimmed(const std::string& text) { return std::string(TrimBlanks(text)); }
std::string UpperCased(const std::string& text) { return UpperCaseMBCS(text); }
std::string LowerCased(const std::string& text) { return NormalizeName(text); }
std::string FullWidth(const std::string& text) { return ToFullWidth(text); }
std::string HalfWidth(const std::string& text) { return ToHalfWidth(text); }

bool CmdRep(const TGeneralCall& call) {
  const std::string text = args::Text(call, 1);
  const std::string from = args::Text(call, 2);
  const std::string to = args::Text(call, 3);
  args::AnswerStr(call, ReplaceAll(text, from, to));
  return true;
}

bool CmdDiv(const TGeneralCall& call) {
  const std::string delimiter = args::Text(call, 1);
  const std::string text = args::Text(call, 2);
  // Only the value 1 turns skipping on. An absent argument counts as 0.
  const bool skipBlanks = args::IntOr(call, 3, 0) == 1;
  TStringList pieces;
  // An empty delimiter answers a single piece holding the whole text.
  if (delimiter.empty()) {
    pieces.Add(text);
  } else {
    pieces = SplitString(delimiter, text, skipBlanks, false, 1);
  }
  args::AnswerCountAndTexts(call, pieces.Lines());
  return true;
}

// Pairs of a format and a value; a pair without its format is skipped.
bool CmdFmt(const TGeneralCall& call) {
  std::string result;
  // Formats sit at odd positions and their values at the next even one. When a format is absent,
  // its value's expression is never evaluated.
  for (size_t i = 1, n = args::Count(call); i <= n; i += 2) {
    if (args::Absent(call, i)) continue;
    const std::string format = args::Text(call, i);
    FormatValue(format, args::Value(call, i + 1), result);
  }
  args::AnswerStr(call, std::move(result));
  return true;
}

constexpr auto kRows = MakeVocabulary<TGeneralCall>({
    {"len", CmdLen},
    {"copy", CmdCut<MBCSCopy>},
    {"cpy", CmdCut<MBCSCopy>},
    {"pos", CmdPos},
    {"hpos", CmdHpos},
    {"hlen", CmdHlen},
    {"hcpy", CmdCut<ByteCopy>},
    {"trim", TextConversion<Trimmed>},
    {"upc", TextConversion<UpperCased>},
    {"lowc", TextConversion<LowerCased>},
    {"zenc", TextConversion<FullWidth>},
    {"hanc", TextConversion<HalfWidth>},
    {"rep", CmdRep},
    {"div", CmdDiv},
    {"fmt", CmdFmt},
});

}  // namespace

constinit const TVocabulary<TGeneralCall> kGeneralTextVocabulary{"general text", kRows};

}  // namespace vnrun
