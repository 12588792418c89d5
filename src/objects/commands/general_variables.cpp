// The general commands on variables, object selection and existence tests.
//
// Where a new command goes: every vocabulary file has this shape. Write a
// small handler taking the call record (the interpreter, the statement, the
// engine context and, for an object's vocabulary, its typed target), then
// add one row {"keyword", Handler} to the table at the end of the file; the
// rows are sorted by packed code when the file is compiled. A vocabulary of
// an object kind is listed for that kind in objects/kinds.cpp.
#include "foundation/error_log.h"
#include "foundation/sjis.h"
#include "objects/commands/general.h"
#include "objects/general_messages.h"
#include "script/command_code.h"
#include "script/ruk_script.h"
#include "script/split_top_level.h"

namespace vnrun {

namespace {

namespace msg = general_msg;

void Report(const char* text, std::string_view tail) {
  std::string line(text);
  line.append(tail);
  ErrorLog(line);
}

// The variable named by an argument: a quoted literal gives its contents,
// anything else is the name as written.
std::string VariableName(std::string_view arg) {
  std::string_view a = TrimBlanks(arg);
  if (a.size() >= 2 && a.front() == '"' && a.back() == '"') return std::string(a.substr(1, a.size() - 2));
  return std::string(a);
}

void Declare(TRukScript& s, const TScriptCommand& c, int scope) {
  TRukScript& t = s.Target();
  const std::string type = NormalizeName(TrimBlanks(c.Arg(1)));
  uint8_t kind = vkObject;
  bool untyped = false;
  std::string className;
  if (type == "int") {
    kind = vkInteger;
  } else if (type == "str") {
    kind = vkString;
  } else if (type == "obj") {
    untyped = true;
  } else {
    className = type;
  }
  const int level = scope == scLocal ? t.Level() : 0;
  for (size_t i = 2; i < c.Args->Count(); ++i) {
    std::string_view name = TrimBlanks(c.Arg(i));
    if (name.empty()) continue;
    // An existing name is left alone.
    t.Calculator().Declare(name, className, untyped, 255, scope, kind, level);
  }
}

bool CmdVar(const TGeneralCall& call) {
  TRukScript& s = call.Script;
  const TScriptCommand& c = call.Command;
  Declare(s, c, scLocal);
  return true;
}

bool CmdGvar(const TGeneralCall& call) {
  TRukScript& s = call.Script;
  const TScriptCommand& c = call.Command;
  Declare(s, c, scGame);
  return true;
}

bool CmdSvar(const TGeneralCall& call) {
  TRukScript& s = call.Script;
  const TScriptCommand& c = call.Command;
  Declare(s, c, scSystem);
  return true;
}

// del frees the named variables, init gives them back their first value.
bool ForEachName(const TGeneralCall& call, void (*act)(TRukScript& t, std::string_view name)) {
  const TScriptCommand& c = call.Command;
  TRukScript& t = call.Script.Target();
  const size_t count = c.Args->Count();
  for (size_t i = 1; i < count; ++i) {
    std::string_view name = TrimBlanks(c.Arg(i));
    if (!name.empty()) act(t, name);
  }
  return true;
}

bool CmdDel(const TGeneralCall& call) {
  return ForEachName(call, [](TRukScript& t, std::string_view name) { t.Calculator().Delete(name, t.Level()); });
}

bool CmdInit(const TGeneralCall& call) {
  return ForEachName(call, [](TRukScript& t, std::string_view name) { t.Calculator().ResetVariable(name, t.Level()); });
}

bool CmdCal(const TGeneralCall& call) {
  const TScriptCommand& c = call.Command;
  TRukScript& t = call.Script.Target();
  const TStringList& args = *c.Args;
  TReturnValue v;
  for (size_t i = 1; i < args.Count(); ++i) {
    const std::string& text = args[i];
    if (text.empty()) continue;
    t.Calculator().Calculate(text, t.Level(), v, false);
    if (v.IsError()) Report(msg::kCalculationFailed, text);
  }
  return true;
}

bool CmdScp(const TGeneralCall& call) {
  TRukScript& s = call.Script;
  const TScriptCommand& c = call.Command;
  TRukScript& t = call.Script.Target();
  const size_t count = call.Command.Args->Count();
  TScriptRoutine& routine = s.TopRoutine();
  for (std::string& name : routine.Scope) name.clear();
  // Arguments past the 16th have no slot.
  for (size_t i = 1; i < count && i <= static_cast<size_t>(kScopeNameCount); ++i) {
    if (c.Arg(i).empty()) continue;
    TReturnValue v;
    t.EvalArgument(c.Arg(i), v);
    if (v.Kind == rvObject || v.Kind == rvString) {
      s.TopRoutine().Scope[i - 1] = v.Str;
    } else {
      Report(msg::kScopeNotObject, c.Arg(i));
    }
  }
  return true;
}

bool CmdSwap(const TGeneralCall& call) {
  const TScriptCommand& c = call.Command;
  TRukScript& t = call.Script.Target();
  TReturnValue a, b;
  t.EvalArgument(c.Arg(1), a);
  t.EvalArgument(c.Arg(2), b);
  const std::string names = c.Arg(1) + "/" + c.Arg(2);
  if (a.Kind != rvObject || b.Kind != rvObject) {
    Report(msg::kTypesDiffer, names);
  } else if (!t.SwapObjects(a.Str, b.Str)) {
    Report(msg::kSwapFailed, names);
  }
  return true;
}

bool CmdFobj(const TGeneralCall& call) {
  TRukScript& s = call.Script;
  const TScriptCommand& c = call.Command;
  TRukScript& t = call.Script.Target();
  s.ClearResults();
  TReturnValue v;
  t.EvalArgument(c.Arg(1), v);
  const std::string name = v.Text();
  if (t.Calculator().FindScope(name, t.Level()) == scNone) return true;
  TReturnValue held;
  t.Calculator().GetValue(name, t.Level(), held);
  if (held.Kind == rvObject) s.SetGameObj("ResultObj", 0, held.Str);
  return true;
}

bool CmdVexs(const TGeneralCall& call) {
  TRukScript& s = call.Script;
  const TScriptCommand& c = call.Command;
  TRukScript& t = call.Script.Target();
  s.ClearResults();
  s.SetGameInt("ResultInt", 0, t.Calculator().FindScope(VariableName(c.Arg(1)), t.Level()));
  return true;
}

bool CmdVget(const TGeneralCall& call) {
  TRukScript& s = call.Script;
  const TScriptCommand& c = call.Command;
  TRukScript& root = s.Root();
  TReturnValue v;
  root.EvalArgument(c.Arg(2), v);
  s.Calculator().SetVariable(TrimBlanks(c.Arg(1)), s.Level(), v);
  return true;
}

bool CmdVset(const TGeneralCall& call) {
  TRukScript& s = call.Script;
  const TScriptCommand& c = call.Command;
  TRukScript& root = s.Root();
  TReturnValue v;
  s.EvalArgument(c.Arg(2), v);
  root.Calculator().SetVariable(TrimBlanks(c.Arg(1)), root.Level(), v);
  return true;
}

bool CmdSrct(const TGeneralCall& call) {
  TRukScript& s = call.Script;
  const TScriptCommand& c = call.Command;
  s.ObjectLookup = s.EvalInt(c.Arg(1));
  return true;
}

bool CmdFexs(const TGeneralCall& call) {
  TRukScript& s = call.Script;
  const TScriptCommand& c = call.Command;
  TRukScript& t = call.Script.Target();
  s.ClearResults();
  std::string name;
  t.EvalTextArgument(c.Arg(1), name);
  const std::string path = t.FindFile(name, false);
  if (!path.empty()) {
    s.SetGameInt("ResultInt", 0, 1);
    s.SetGameStr("ResultStr", 0, path);
  }
  return true;
}

bool CmdLexs(const TGeneralCall& call) {
  TRukScript& s = call.Script;
  const TScriptCommand& c = call.Command;
  TRukScript& t = call.Script.Target();
  s.ClearResults();
  std::string label;
  t.EvalLabelArgument(c.Arg(1), label);
  s.SetGameInt("ResultInt", 0, t.Reader().FindLabel(label) >= 0 ? 1 : 0);
  return true;
}

// The debugger commands do nothing outside the debugger.
bool CmdDebugOnly(const TGeneralCall&) { return true; }

constexpr auto kRows = MakeVocabulary<TGeneralCall>({
    {"var", CmdVar},
    {"gvar", CmdGvar},
    {"svar", CmdSvar},
    {"del", CmdDel},
    {"init", CmdInit},
    {"cal", CmdCal},
    {"scp", CmdScp},
    {"swap", CmdSwap},
    {"fobj", CmdFobj},
    {"vexs", CmdVexs},
    {"vget", CmdVget},
    {"vset", CmdVset},
    {"srct", CmdSrct},
    {"fexs", CmdFexs},
    {"lexs", CmdLexs},
    {"dbrk", CmdDebugOnly},
    {"ddlg", CmdDebugOnly},
    {"dout", CmdDebugOnly},
});

}  // namespace

constinit const TVocabulary<TGeneralCall> kGeneralVariablesVocabulary{"general variables", kRows};

}  // namespace vnrun
