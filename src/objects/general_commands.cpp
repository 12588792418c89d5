/*
 * Runs the variable commands and chains the general command groups. VariableCommand switches on
 * the command code. Each code it knows returns true, even after reporting an error, and any other
 * code returns false, so GeneralCommand goes on to TextCommand, WaitCommand and RegExpCommand,
 * stopping at the first that takes the command. Evaluation and variables mostly use s.Target(),
 * while results and scope names go into s itself; vget and vset move a value between s and its
 * root script.
 */
#include "objects/general_commands.h"

#include "foundation/error_log.h"
#include "foundation/sjis.h"
#include "objects/general_messages.h"
#include "objects/library_commands.h"
#include "script/command_code.h"
#include "script/ruk_script.h"
#include "script/split_top_level.h"

namespace vnrun {

namespace {

namespace msg = general_msg;

// The message text followed by the offending argument, in one error-log line.
void Report(const char* text, std::string_view tail) {
  std::string line(text);
  line.append(tail);
  ErrorLog(line);
}

// The variable named by an argument: a quoted literal gives its contents,
// anything else is the name as written.
std::string VariableName(std::string_view arg) {
  // Blanks are trimmed first. "\"abc\"" gives abc, "\"\"" gives an empty name, and a lone quote
  // stays as written; nothing inside the quotes is unescaped.
  std::string_view a = TrimBlanks(arg);
  if (a.size() >= 2 && a.front() == '"' && a.back() == '"') return std::string(a.substr(1, a.size() - 2));
  return std::string(a);
}

// Arg(1) is the type: int and str set the kind, obj declares an untyped object, and any other word
// becomes the class name with kind vkObject. Every later non-blank argument is a name. Local
// variables get the target's current level; game and system variables get level 0.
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

}  // namespace

bool VariableCommand(TRukScript& s, const TScriptCommand& c) {
  TRukScript& t = s.Target();
  const size_t count = c.Args->Count();
  switch (c.Code) {
    case CommandCode("var"):
      Declare(s, c, scLocal);
      return true;
    case CommandCode("gvar"):
      Declare(s, c, scGame);
      return true;
    case CommandCode("svar"):
      Declare(s, c, scSystem);
      return true;
    // Every non-blank argument from 1 on is a name, acted on at the target's current level.
    case CommandCode("del"):
    case CommandCode("init"):
      for (size_t i = 1; i < count; ++i) {
        std::string_view name = TrimBlanks(c.Arg(i));
        if (name.empty()) continue;
        if (c.Code == CommandCode("del")) {
          t.Calculator().Delete(name, t.Level());
        } else {
          t.Calculator().ResetVariable(name, t.Level());
        }
      }
      return true;
    // Each non-empty argument is evaluated only for its effects; an error is reported and the loop
    // goes on with the next argument.
    case CommandCode("cal"):
      for (size_t i = 1; i < count; ++i) {
        if (c.Arg(i).empty()) continue;
        TReturnValue v;
        t.EvalArgument(c.Arg(i), v);
        if (v.IsError()) Report(msg::kCalculationFailed, c.Arg(i));
      }
      return true;
    // All scope names of s's top routine are cleared first, so names from an earlier scp never
    // survive. Argument i fills slot i-1 only with an object or string value; "scp a,,b" fills
    // slots 0 and 2 and leaves slot 1 empty.
    case CommandCode("scp"): {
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
    // Both arguments must evaluate to objects; the message names them joined by "/".
    case CommandCode("swap"): {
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
    // Results are cleared first, so ResultObj stays cleared when the evaluated name is not a
    // variable or does not hold an object.
    case CommandCode("fobj"): {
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
    case CommandCode("vexs"):
      s.ClearResults();
      // ResultInt receives the scope FindScope reports, scNone when the name is not declared.
      s.SetGameInt("ResultInt", 0, t.Calculator().FindScope(VariableName(c.Arg(1)), t.Level()));
      return true;
    // vget evaluates Arg(2) in the root and stores it in s's variable at s's level; vset does the
    // reverse.
    case CommandCode("vget"): {
      TRukScript& root = s.Root();
      TReturnValue v;
      root.EvalArgument(c.Arg(2), v);
      s.Calculator().SetVariable(TrimBlanks(c.Arg(1)), s.Level(), v);
      return true;
    }
    case CommandCode("vset"): {
      TRukScript& root = s.Root();
      TReturnValue v;
      s.EvalArgument(c.Arg(2), v);
      root.Calculator().SetVariable(TrimBlanks(c.Arg(1)), root.Level(), v);
      return true;
    }
    case CommandCode("srct"):
      s.ObjectLookup = s.EvalInt(c.Arg(1));
      return true;
    // ResultInt 1 and the found path are set only when the file is found; otherwise the cleared
    // results stand.
    case CommandCode("fexs"): {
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
    case CommandCode("lexs"): {
      s.ClearResults();
      std::string label;
      t.EvalLabelArgument(c.Arg(1), label);
      s.SetGameInt("ResultInt", 0, t.Reader().FindLabel(label) >= 0 ? 1 : 0);
      return true;
    }
    // Accepted and ignored, so they are neither passed to the later groups nor reported.
    case CommandCode("dbrk"):
    case CommandCode("ddlg"):
    case CommandCode("dout"):
      return true;
    default:
      return false;
  }
}

// Short-circuits: a group is only tried when every earlier one returned false.
bool GeneralCommand(TRukScript& script, const TScriptCommand& command) {
  return VariableCommand(script, command) || TextCommand(script, command) || WaitCommand(script, command) ||
         RegExpCommand(script, command);
}

}  // namespace vnrun
