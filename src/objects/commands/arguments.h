// What every command handler does with its statement: evaluate an argument
// as a number, a text, a label or a file name, answer a query through the
// result arrays, and report a failure. A handler uses these instead of
// repeating the steps, so every vocabulary evaluates and answers alike.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/error_log.h"
#include "foundation/sjis.h"
#include "foundation/string_list.h"
#include "objects/command_call.h"
#include "objects/commands/save_data_names.h"
#include "script/return_value.h"
#include "script/ruk_script.h"
#include "script/split_top_level.h"

namespace vnrun::args {

// The general call as another interpreter evaluates its arguments: the root,
// or the one the object-lookup switch names (TRukScript::Target). Answers
// still go to the interpreter that runs the statement.
inline TGeneralCall EvaluatedBy(TRukScript& interpreter, const TGeneralCall& call) {
  return {interpreter, call.Command, call.Engine};
}

// Argument i (1 is the first after the keyword) as a number; absent is 0.
template <class TCall>
int32_t Int(const TCall& call, size_t i) {
  return call.Script.EvalInt(call.Arg(i));
}

// Arguments 1..N as numbers, evaluated in their order: an expression may
// assign, so a later argument sees what an earlier one stored (several
// evaluations inside one call would run in whatever order the compiler picks).
template <size_t N, class TCall>
std::array<int32_t, N> Ints(const TCall& call) {
  std::array<int32_t, N> out{};
  for (size_t i = 0; i < N; ++i) out[i] = Int(call, i + 1);
  return out;
}

// Whether argument i is given (present and not blank).
template <class TCall>
bool Given(const TCall& call, size_t i) {
  return !call.Arg(i).empty();
}

// Whether argument i is absent or blank: it reads as an empty text (and
// the number 0), never as the text "0" of an empty expression.
template <class TCall>
bool Absent(const TCall& call, size_t i) {
  return !Given(call, i);
}

// An optional number: the default when the argument is absent or blank.
template <class TCall>
int32_t IntOr(const TCall& call, size_t i, int32_t fallback) {
  return Given(call, i) ? Int(call, i) : fallback;
}

// An on/off argument: any value but 0 is on.
template <class TCall>
bool Flag(const TCall& call, size_t i) {
  return Int(call, i) != 0;
}

// Argument i as evaluated, with its kind (integer, string, object, error).
template <class TCall>
TReturnValue Value(const TCall& call, size_t i) {
  TReturnValue v;
  call.Script.EvalArgument(call.Arg(i), v);
  return v;
}

// How many arguments the statement gives: the last one that is not blank.
template <class TCall>
size_t Count(const TCall& call) {
  size_t n = call.Command.Args ? call.Command.Args->Count() : 0;
  while (n > 1 && call.Arg(n - 1).empty()) --n;
  return n > 0 ? n - 1 : 0;
}

// Calls act(i, text) for each argument from first on that is given (not
// blank), in their order, with its raw text.
template <class TCall, class TAct>
void ForEachGiven(const TCall& call, size_t first, TAct act) {
  const TStringList* items = call.Command.Args;
  if (!items) return;
  for (size_t i = first; i < items->Count(); ++i)
    if (const std::string& text = (*items)[i]; !text.empty()) act(i, text);
}

// Argument i as a text ("{...}" is taken literally). An absent or blank
// argument is an empty text (the calculator would read it as the number 0).
template <class TCall>
std::string Text(const TCall& call, size_t i) {
  std::string out;
  if (const std::string& arg = call.Arg(i); !arg.empty()) call.Script.EvalTextArgument(arg, out);
  return out;
}

// Argument i as a text for a field of maxBytes bytes: cut at the last whole
// Shift-JIS character that fits, never inside a two-byte one.
template <class TCall>
std::string CutText(const TCall& call, size_t i, size_t maxBytes) {
  return std::string(CutMBCSBytes(Text(call, i), maxBytes));
}

// Argument i as written, without its surrounding blanks: a name that is not
// evaluated (a variable to declare, delete or look up).
template <class TCall>
std::string_view Name(const TCall& call, size_t i) {
  return TrimBlanks(call.Arg(i));
}

// Argument i as a label ("@@..." is taken literally).
template <class TCall>
std::string Label(const TCall& call, size_t i) {
  std::string out;
  if (const std::string& arg = call.Arg(i); !arg.empty()) call.Script.EvalLabelArgument(arg, out);
  return out;
}

// Argument i as a data file name resolved through the script's path lists;
// the name as given when no list finds it (the loaders then fail on it).
template <class TCall>
std::string File(const TCall& call, size_t i) {
  const std::string name = Text(call, i);
  if (name.empty()) return name;
  std::string found = call.Script.FindFile(name, false);
  return found.empty() ? name : found;
}

// Argument i as a data file name: given gets the text as written; the
// answer is the path the script's path lists find, empty when none does.
template <class TCall>
std::string FoundFile(const TCall& call, size_t i, std::string& given) {
  given = Text(call, i);
  return given.empty() ? std::string() : call.Script.FindFile(given, false);
}

// Argument i as a file name inside the "SaveData" folder (relative to it);
// nullopt for an empty name and for one that would leave the folder, which
// is noted on standard error.
template <class TCall>
std::optional<std::string> SaveDataName(const TCall& call, size_t i) {
  return CheckedSaveDataName(Text(call, i), call.Arg(0));
}

// Queries clear the three result arrays and write from element 0 up.
template <class TCall>
void AnswerInts(const TCall& call, std::initializer_list<int32_t> values) {
  call.Script.ClearResults();
  int i = 0;
  for (int32_t v : values) call.Script.SetGameInt("ResultInt", i++, v);
}

template <class TCall>
void AnswerInt(const TCall& call, int32_t value) {
  AnswerInts(call, {value});
}

template <class TCall>
void AnswerStr(const TCall& call, std::string value) {
  call.Script.ClearResults();
  call.Script.SetGameStr("ResultStr", 0, std::move(value));
}

template <class TCall>
void AnswerStrs(const TCall& call, std::initializer_list<std::string> values) {
  call.Script.ClearResults();
  int i = 0;
  for (const std::string& v : values) call.Script.SetGameStr("ResultStr", i++, v);
}

// A number and a text, both in element 0 (a state's index and name).
template <class TCall>
void AnswerIntStr(const TCall& call, int32_t value, std::string text) {
  call.Script.ClearResults();
  call.Script.SetGameInt("ResultInt", 0, value);
  call.Script.SetGameStr("ResultStr", 0, std::move(text));
}

// A list answer: ResultInt[0] = the number of items, ResultStr[i] = item i
// for as many as the array holds.
template <class TCall, class TItems>
void AnswerCountAndTexts(const TCall& call, const TItems& items) {
  constexpr size_t kSlots = 16;
  call.Script.ClearResults();
  call.Script.SetGameInt("ResultInt", 0, static_cast<int32_t>(std::size(items)));
  size_t i = 0;
  for (const auto& item : items) {
    if (i == kSlots) break;
    call.Script.SetGameStr("ResultStr", static_cast<int>(i++), std::string(item));
  }
}

// A failure the script author must see: one line in the error log, which
// stops the game. text is the message as the command defines it.
inline void Fail(std::string_view text, std::string_view tail = {}) {
  std::string line(text);
  line.append(tail);
  ErrorLog(line);
}

// A query that fails leaves its answer empty as well.
template <class TCall>
void FailQuery(const TCall& call, std::string_view text) {
  call.Script.ClearResults();
  Fail(text);
}

inline bool InRange(int32_t v, int32_t first, int32_t last) { return v >= first && v <= last; }

}  // namespace vnrun::args
