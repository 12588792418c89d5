// What every command handler does with its statement: evaluate an argument
// as a number, a text, a label or a file name, answer a query through the
// result arrays, and report a failure. A handler uses these instead of
// repeating the steps, so every vocabulary evaluates and answers alike.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/error_log.h"
#include "objects/command_call.h"
#include "objects/commands/save_data_names.h"
#include "script/ruk_script.h"

namespace vnrun::args {

// Argument i (1 is the first after the keyword) as a number; absent is 0.
template <class TCall>
int32_t Int(const TCall& call, size_t i) {
  return call.Script.EvalInt(call.Arg(i));
}

// Whether argument i is absent or blank: it reads as an empty text (and
// the number 0), never as the text "0" of an empty expression.
template <class TCall>
bool Absent(const TCall& call, size_t i) {
  return call.Command.Args->Count() <= i || call.Arg(i).empty();
}

// An optional number: the default when the argument is absent or blank.
template <class TCall>
int32_t IntOr(const TCall& call, size_t i, int32_t fallback) {
  return Absent(call, i) ? fallback : Int(call, i);
}

// Argument i as a text ("{...}" is taken literally).
template <class TCall>
std::string Text(const TCall& call, size_t i) {
  std::string out;
  if (!Absent(call, i)) call.Script.EvalTextArgument(call.Arg(i), out);
  return out;
}

// Argument i as a label ("@@..." is taken literally).
template <class TCall>
std::string Label(const TCall& call, size_t i) {
  std::string out;
  if (!Absent(call, i)) call.Script.EvalLabelArgument(call.Arg(i), out);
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

// A failure the script author must see: one line in the error log, which
// stops the game. text is the message as the command defines it.
inline void Fail(std::string_view text, std::string_view tail = {}) {
  std::string line(text);
  line.append(tail);
  ErrorLog(line);
}

inline bool InRange(int32_t v, int32_t first, int32_t last) { return v >= first && v <= last; }

}  // namespace vnrun::args
