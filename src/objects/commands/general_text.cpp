// The text functions of the general commands; each writes its answer into
// the result arrays from element 0.
#include <algorithm>

#include "foundation/sjis.h"
#include "foundation/split_string.h"
#include "foundation/text_convert.h"
#include "objects/commands/general.h"
#include "objects/format_text.h"
#include "script/command_code.h"
#include "script/ruk_script.h"
#include "script/split_top_level.h"

namespace vnrun {

namespace {

std::string TextArg(TRukScript& s, const TScriptCommand& c, size_t i) {
  std::string text;
  s.EvalTextArgument(c.Arg(i), text);
  return text;
}

// ASCII letters to upper case; the second byte of a two-byte character is
// never touched.
std::string UpperCaseMBCS(std::string text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsMBCSLeadByte(text[i])) {
      ++i;
    } else if (text[i] >= 'a' && text[i] <= 'z') {
      text[i] = static_cast<char>(text[i] - 32);
    }
  }
  return text;
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  if (from.empty()) return text;
  std::string out;
  size_t start = 0;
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
  const int64_t end = std::min<int64_t>(int64_t{first} + count, static_cast<int64_t>(text.size()) + 1);
  if (begin >= end) return {};
  return std::string(text.substr(static_cast<size_t>(begin - 1), static_cast<size_t>(end - begin)));
}

bool CmdLen(const TGeneralCall& call) {
  TRukScript& s = call.Script;
  const TScriptCommand& c = call.Command;
  const std::string text = TextArg(s, c, 1);
  s.ClearResults();
  s.SetGameInt("ResultInt", 0, MBCSLength(text));
  return true;
}

// pos counts characters, hpos bytes; both compare lower-cased.
bool Position(const TGeneralCall& call, bool bytes) {
  TRukScript& s = call.Script;
  const TScriptCommand& c = call.Command;
  const std::string text = LowerCaseMBCS(TextArg(s, c, 1));
  const std::string sub = LowerCaseMBCS(TextArg(s, c, 2));
  s.ClearResults();
  int32_t at = 0;
  if (!bytes) {
    at = MBCSPos(text, sub);
  } else if (!sub.empty()) {
    size_t found = text.find(sub);
    at = found == std::string::npos ? 0 : static_cast<int32_t>(found) + 1;
  }
  s.SetGameInt("ResultInt", 0, at);
  return true;
}

bool CmdPos(const TGeneralCall& call) { return Position(call, false); }
bool CmdHpos(const TGeneralCall& call) { return Position(call, true); }

bool CmdHlen(const TGeneralCall& call) {
  TRukScript& s = call.Script;
  const TScriptCommand& c = call.Command;
  const std::string text = TextArg(s, c, 1);
  s.ClearResults();
  s.SetGameInt("ResultInt", 0, static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX)));
  return true;
}

// copy counts characters, hcpy bytes.
template <std::string (*Cut)(std::string_view, int, int)>
bool CmdCut(const TGeneralCall& call) {
  TRukScript& s = call.Script;
  const TScriptCommand& c = call.Command;
  const std::string text = TextArg(s, c, 1);
  const int32_t first = s.EvalInt(c.Arg(2));
  const int32_t count = s.EvalInt(c.Arg(3));
  s.ClearResults();
  s.SetGameStr("ResultStr", 0, Cut(text, first, count));
  return true;
}

// The text conversions: one text in, its converted form in ResultStr[0].
template <std::string (*Convert)(const std::string&)>
bool TextConversion(const TGeneralCall& call) {
  TRukScript& s = call.Script;
  std::string result = Convert(TextArg(s, call.Command, 1));
  s.ClearResults();
  s.SetGameStr("ResultStr", 0, std::move(result));
  return true;
}

std::string Trimmed(const std::string& text) { return std::string(TrimBlanks(text)); }
std::string UpperCased(const std::string& text) { return UpperCaseMBCS(text); }
std::string LowerCased(const std::string& text) { return NormalizeName(text); }
std::string FullWidth(const std::string& text) { return ToFullWidth(text); }
std::string HalfWidth(const std::string& text) { return ToHalfWidth(text); }

bool CmdRep(const TGeneralCall& call) {
  TRukScript& s = call.Script;
  const TScriptCommand& c = call.Command;
  const std::string text = TextArg(s, c, 1);
  const std::string from = TextArg(s, c, 2);
  const std::string to = TextArg(s, c, 3);
  s.ClearResults();
  s.SetGameStr("ResultStr", 0, ReplaceAll(text, from, to));
  return true;
}

bool CmdDiv(const TGeneralCall& call) {
  TRukScript& s = call.Script;
  const TScriptCommand& c = call.Command;
  const std::string delimiter = TextArg(s, c, 1);
  const std::string text = TextArg(s, c, 2);
  const bool skipBlanks = !c.Arg(3).empty() && s.EvalInt(c.Arg(3)) == 1;
  TStringList pieces;
  if (delimiter.empty()) {
    pieces.Add(text);
  } else {
    pieces = SplitString(delimiter, text, skipBlanks, false, 1);
  }
  s.ClearResults();
  s.SetGameInt("ResultInt", 0, static_cast<int32_t>(pieces.Count()));
  for (size_t i = 0; i < pieces.Count() && i < 16; ++i) s.SetGameStr("ResultStr", static_cast<int>(i), pieces[i]);
  return true;
}

bool CmdFmt(const TGeneralCall& call) {
  TRukScript& s = call.Script;
  const TScriptCommand& c = call.Command;
  std::string result;
  for (size_t i = 1; i < c.Args->Count(); i += 2) {
    if (c.Arg(i).empty()) continue;
    const std::string format = TextArg(s, c, i);
    TReturnValue value;
    s.EvalArgument(c.Arg(i + 1), value);
    FormatValue(format, value, result);
  }
  s.ClearResults();
  s.SetGameStr("ResultStr", 0, std::move(result));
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
