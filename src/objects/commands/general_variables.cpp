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
#include "objects/commands/arguments.h"
#include "objects/commands/general.h"
#include "objects/general_messages.h"
#include "script/command_code.h"
#include "script/ruk_script.h"
#include "script/split_top_level.h"

namespace vnrun {

namespace {

namespace msg = general_msg;

// The variable named by an argument: a quoted literal gives its contents,
// anything else is the name as written.
std::string VariableName(const TGeneralCall& call, size_t i) {
  std::string_view a = args::Name(call, i);
  if (a.size() >= 2 && a.front() == '"' && a.back() == '"') return std::string(a.substr(1, a.size() - 2));
  return std::string(a);
}

// Declares each non-empty name from argument 2 on, of the type argument 1
// names, in the interpreter the general commands work on.
bool Declare(const TGeneralCall& call, TScope scope) {
  TRukScript& t = call.Script.Target();
  const std::string type = NormalizeName(args::Name(call, 1));
  TValueKind kind = TValueKind::Object;
  bool untyped = false;
  std::string className;
  if (type == "int") {
    kind = TValueKind::Integer;
  } else if (type == "str") {
    kind = TValueKind::String;
  } else if (type == "obj") {
    untyped = true;
  } else {
    className = type;
  }
  const int level = scope == TScope::Local ? t.Level() : 0;
  args::ForEachGiven(call, 2, [&](size_t i, const std::string&) {
    // An existing name is left alone.
    if (std::string_view name = args::Name(call, i); !name.empty())
      t.Calculator().Declare(name, className, untyped, 255, scope, kind, level);
  });
  return true;
}

bool CmdVar(const TGeneralCall& call) { return Declare(call, TScope::Local); }
bool CmdGvar(const TGeneralCall& call) { return Declare(call, TScope::Game); }
bool CmdSvar(const TGeneralCall& call) { return Declare(call, TScope::System); }

// del frees the named variables, init gives them back their first value.
bool ForEachName(const TGeneralCall& call, void (*act)(TRukScript& t, std::string_view name)) {
  TRukScript& t = call.Script.Target();
  args::ForEachGiven(call, 1, [&](size_t i, const std::string&) {
    if (std::string_view name = args::Name(call, i); !name.empty()) act(t, name);
  });
  return true;
}

bool CmdDel(const TGeneralCall& call) {
  return ForEachName(call, [](TRukScript& t, std::string_view name) { t.Calculator().Delete(name, t.Level()); });
}

bool CmdInit(const TGeneralCall& call) {
  return ForEachName(call, [](TRukScript& t, std::string_view name) { t.Calculator().ResetVariable(name, t.Level()); });
}

bool CmdCal(const TGeneralCall& call) {
  TRukScript& t = call.Script.Target();
  TReturnValue v;
  args::ForEachGiven(call, 1, [&](size_t, const std::string& text) {
    t.Calculator().Calculate(text, t.Level(), v, false);
    if (v.IsError()) args::Fail(msg::kCalculationFailed, text);
  });
  return true;
}

bool CmdScp(const TGeneralCall& call) {
  const TGeneralCall onTarget = args::EvaluatedBy(call.Script.Target(), call);
  TScriptRoutine& routine = call.Script.TopRoutine();
  for (std::string& name : routine.Scope) name.clear();
  args::ForEachGiven(call, 1, [&](size_t i, const std::string& text) {
    if (i > static_cast<size_t>(kScopeNameCount)) return;  // no slot
    const TReturnValue v = args::Value(onTarget, i);
    if (v.Kind == TValueKind::Object || v.Kind == TValueKind::String) {
      call.Script.TopRoutine().Scope[i - 1] = v.Str;
    } else {
      args::Fail(msg::kScopeNotObject, text);
    }
  });
  return true;
}

bool CmdSwap(const TGeneralCall& call) {
  TRukScript& t = call.Script.Target();
  const TGeneralCall onTarget = args::EvaluatedBy(t, call);
  const TReturnValue a = args::Value(onTarget, 1);
  const TReturnValue b = args::Value(onTarget, 2);
  const std::string names = call.Arg(1) + "/" + call.Arg(2);
  if (a.Kind != TValueKind::Object || b.Kind != TValueKind::Object) {
    args::Fail(msg::kTypesDiffer, names);
  } else if (!t.SwapObjects(a.Str, b.Str)) {
    args::Fail(msg::kSwapFailed, names);
  }
  return true;
}

// The queries below clear the result arrays before they read their argument.
bool CmdFobj(const TGeneralCall& call) {
  TRukScript& t = call.Script.Target();
  call.Script.ClearResults();
  const std::string name = args::Value(args::EvaluatedBy(t, call), 1).Text();
  if (t.Calculator().FindScope(name, t.Level()) == TScope::None) return true;
  TReturnValue held;
  t.Calculator().GetValue(name, t.Level(), held);
  if (held.Kind == TValueKind::Object) call.Script.SetGameObj("ResultObj", 0, held.Str);
  return true;
}

bool CmdVexs(const TGeneralCall& call) {
  TRukScript& t = call.Script.Target();
  call.Script.ClearResults();
  const TScope scope = t.Calculator().FindScope(VariableName(call, 1), t.Level());
  call.Script.SetGameInt("ResultInt", 0, static_cast<int32_t>(scope));
  return true;
}

bool CmdVget(const TGeneralCall& call) {
  TRukScript& s = call.Script;
  const TReturnValue v = args::Value(args::EvaluatedBy(s.Root(), call), 2);
  s.Calculator().SetVariable(args::Name(call, 1), s.Level(), v);
  return true;
}

bool CmdVset(const TGeneralCall& call) {
  TRukScript& root = call.Script.Root();
  const TReturnValue v = args::Value(call, 2);
  root.Calculator().SetVariable(args::Name(call, 1), root.Level(), v);
  return true;
}

bool CmdSrct(const TGeneralCall& call) {
  call.Script.ObjectLookup = args::Int(call, 1);
  return true;
}

bool CmdFexs(const TGeneralCall& call) {
  TRukScript& t = call.Script.Target();
  call.Script.ClearResults();
  const std::string path = t.FindFile(args::Text(args::EvaluatedBy(t, call), 1), false);
  if (!path.empty()) {
    call.Script.SetGameInt("ResultInt", 0, 1);
    call.Script.SetGameStr("ResultStr", 0, path);
  }
  return true;
}

bool CmdLexs(const TGeneralCall& call) {
  TRukScript& t = call.Script.Target();
  call.Script.ClearResults();
  const std::string label = args::Label(args::EvaluatedBy(t, call), 1);
  call.Script.SetGameInt("ResultInt", 0, t.Reader().FindLabel(label) >= 0 ? 1 : 0);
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
