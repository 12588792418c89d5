// Statement dispatch and the block, jump and call commands of TRukScript.
#include <cstdio>

#include "foundation/error_log.h"
#include "foundation/sjis.h"
#include "script/command_code.h"
#include "script/interpreter_messages.h"
#include "script/ruk_script.h"
#include "script/split_top_level.h"

namespace vnrun {

namespace {

namespace msg = interp_msg;

// Parsed statements kept per interpreter; the cache is emptied when it grows
// past this (only between top-level statements, as handlers hold
// references into it).
constexpr size_t kParsedCacheLimit = 8192;

// Does a case value (decimal, or a text in double quotes) equal the answer?
// The stored text is decoded first, so a text holding a double quote
// compares as itself.
bool CaseMatches(const std::string& stored, const TReturnValue& answer) {
  if (answer.IsError()) return false;
  if (stored.size() >= 2 && stored.front() == '"' && stored.back() == '"')
    return CompareNames(std::string_view(stored).substr(1, stored.size() - 2), answer.Text()) == 0;
  return TextToIntReading(stored) == answer.Int;
}

std::string Format3(const char* format, const std::string& a, const std::string& b, const std::string& c) {
  int n = std::snprintf(nullptr, 0, format, a.c_str(), b.c_str(), c.c_str());
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  std::snprintf(out.data(), out.size() + 1, format, a.c_str(), b.c_str(), c.c_str());
  return out;
}

void Report(const char* text, std::string_view tail = {}) {
  std::string line(text);
  line.append(tail);
  ErrorLog(line);
}

}  // namespace

const TRukScript::TParsed& TRukScript::Parse(std::string_view statement) {
  auto it = parsed_.find(statement);
  if (it != parsed_.end()) return it->second;
  TParsed p;
  p.Args = SplitTopLevel(statement, ',', 9);
  p.Code = CommandCode(p.Args[0]);
  return parsed_.emplace(std::string(statement), std::move(p)).first->second;
}

void TRukScript::ExecuteCommand(std::string_view statement) {
  std::string_view s = TrimBlanks(statement);
  if (s.empty() || (s[0] != '\\' && s[0] != '@') || thread_.Count() == 0) return;
  static thread_local int depth = 0;
  if (depth == 0 && parsed_.size() > kParsedCacheLimit) parsed_.clear();
  ++depth;
  const bool errorBefore = ScriptErrorFlag();
  const TParsed& p = Parse(s);
  TScriptCommand c;
  c.Code = p.Code;
  c.Args = &p.Args;
  c.Statement = s;
  if (!BlockCommand(c) && !JumpCommand(c) && !LabelLine(c) && !(general_ && general_(*this, c))) ObjectCommands(c);
  if (!errorBefore && ScriptErrorFlag()) WriteErrorReport();
  --depth;
}

TScriptBlock& TRukScript::PushBlock(uint8_t type) {
  TScriptBlock& b = thread_.Top().Push();
  b.Type = type;
  b.File = CurrentFileName();
  b.Label = reader_->GetLabelName();
  b.LineOffset = reader_->GetLineOffset();
  b.Column = reader_->GetColumn();
  return b;
}

int32_t TRukScript::EvalCondition(const std::string& text, const char* assignmentMessage, bool& ok) {
  TReturnValue v;
  calc_->Calculate(text, Level(), v);
  ok = true;
  if (calc_->AssignmentDone()) {
    Report(assignmentMessage);
    ok = false;
  }
  return v.Int;
}

bool TRukScript::BlockCommand(const TScriptCommand& c) {
  TScriptRoutine& r = thread_.Top();
  const bool skipping = r.Skipping();
  const int top = r.Count() - 1;
  TScriptBlock* b = r.Items(top);
  const uint8_t type = b ? b->Type : 0;
  switch (c.Code) {
    case CommandCode("if"): {
      if (skipping) {
        PushBlock(btIfSkipped);
        return true;
      }
      TScriptBlock& block = PushBlock(0);
      TReturnValue v;
      calc_->Calculate(c.Arg(1), Level(), v);
      if (calc_->AssignmentDone()) {
        Report(msg::kIfAssignment);
        return true;
      }
      if (v.Kind != rvInteger) {
        Report(msg::kIfBadExpression, c.Arg(1));
        return true;
      }
      block.Data[0] = std::to_string(v.Int);
      block.Type = block.Data[0] == "1" ? btIfActive : btIfInactive;
      return true;
    }
    case CommandCode("then"):
      if (type == btIfSkipped) return true;
      if (type == btIfActive || type == btIfInactive) {
        b->Type = b->Data[0] != "1" ? btIfInactive : btIfActive;
      } else {
        Report(msg::kThenOutsideIf);
      }
      return true;
    case CommandCode("else"):
      if (type == btIfSkipped || type == btCaseSkipped) return true;
      if (type == btIfActive || type == btIfInactive) {
        b->Type = b->Data[0] != "0" ? btIfInactive : btIfActive;
      } else if (type == btCaseActive || type == btCaseInactive) {
        b->Type = b->Data[1] != "0" ? btCaseInactive : btCaseActive;
      } else {
        Report(msg::kElseWithoutIf);
      }
      return true;
    case CommandCode("for"): {
      if (skipping) {
        PushBlock(btForSkipped);
        return true;
      }
      TScriptBlock& block = PushBlock(0);
      const std::string& init = c.Arg(1);
      const std::string& condition = c.Arg(2);
      if (c.Arg(4).empty()) {
        TReturnValue v;
        EvalArgument(init, v);
        block.Data[0] = condition;
        block.Data[1] = c.Arg(3);
      }
      if (condition.empty()) {
        block.Data[0] = init;
        block.Data[1].clear();
      }
      if (init.empty()) {
        block.Data[0] = "1";
        block.Data[1].clear();
      }
      bool ok = true;
      int32_t value = EvalCondition(block.Data[0], msg::kForAssignment, ok);
      if (ok) block.Type = value == 1 ? btForRunning : btForLeft;
      return true;
    }
    case CommandCode("case"): {
      if (skipping) {
        PushBlock(btCaseSkipped);
        return true;
      }
      TScriptBlock& block = PushBlock(btCaseInactive);
      TReturnValue v;
      EvalArgument(c.Arg(1), v);
      block.Data[0] = v.Kind == rvInteger ? std::to_string(v.Int) : "\"" + v.Text() + "\"";
      block.Data[1] = "0";
      return true;
    }
    case CommandCode("ans"): {
      if (type == btCaseSkipped) return true;
      if (type != btCaseActive && type != btCaseInactive) {
        Report(msg::kAnsWithoutCase);
        return true;
      }
      b->Type = btCaseInactive;
      const size_t n = c.Args->Count();
      for (size_t i = 1; i < n; ++i) {
        if (c.Arg(i).empty()) continue;
        TReturnValue v;
        EvalArgument(c.Arg(i), v);
        if (CaseMatches(b->Data[0], v)) {
          b->Type = btCaseActive;
          b->Data[1] = "1";
          break;
        }
      }
      return true;
    }
    case CommandCode("fi"):
    case CommandCode("end"):
    case CommandCode("next"):
      switch (type) {
        case btIfSkipped:
        case btIfActive:
        case btIfInactive:
        case btForSkipped:
        case btForLeft:
        case btCaseSkipped:
        case btCaseActive:
        case btCaseInactive:
          r.Pop();
          return true;
        case btForRunning:
        case btForContinue: {
          TReturnValue v;
          EvalArgument(b->Data[1], v);
          EvalArgument(b->Data[0], v);
          if (v.Kind == rvInteger && v.Int == 1) {
            if (b->File != CurrentFileName()) LoadFile(b->File);
            reader_->Jump(b->Label, b->LineOffset, b->Column);
            b->Type = btForRunning;
          } else {
            r.Pop();
          }
          return true;
        }
        default:
          Report(msg::kEndWithoutBlock);
          return true;
      }
    default:
      return skipping;
  }
}

std::string TRukScript::CurrentFileName() const {
  const std::string& kept = reader_->GetFileName();
  if (kept.size() + 2 >= kReaderShortStringMax && fullFileName_.size() > kept.size() &&
      fullFileName_.compare(0, kept.size(), kept) == 0)
    return fullFileName_;
  return kept;
}

bool TRukScript::LoadFile(const std::string& file) {
  if (!reader_->Load(file, true)) return false;
  fullFileName_ = file;
  return true;
}

std::string TRukScript::JumpFileArgument(const std::string& item) {
  if (item.empty() || NormalizeName(item) == "self") return "self";
  TReturnValue v;
  EvalArgument(item, v);
  std::string name = v.Text();
  if (NormalizeName(name) == "self") return "self";
  return FindFile(name, false);
}

void TRukScript::AfterJump(int routinesBefore) {
  RefreshSelfFile();
  if (thread_.Count() != routinesBefore) DeleteLocalsAbove(Level());
}

bool TRukScript::Return(int index) {
  const TScriptBlock* base = thread_.Items(index)->Items(0);
  if (!base) return false;
  const int before = thread_.Count();
  if (!base->File.empty() && base->File != CurrentFileName() && !LoadFile(base->File)) return false;
  if (!reader_->Jump(base->Label, base->LineOffset, base->Column)) return false;
  thread_.Truncate(index - 1);
  AfterJump(before);
  return true;
}

bool TRukScript::JumpCommand(const TScriptCommand& c) {
  switch (c.Code) {
    case CommandCode("jmp"):
    case CommandCode("go"):
    case CommandCode("sub"): {
      const int before = thread_.Count();
      std::string label;
      EvalLabelArgument(c.Arg(1), label);
      // The return point of a call: where the reader stands now.
      TScriptBlock back;
      back.Type = btRoutineBase;
      back.File = CurrentFileName();
      back.Label = reader_->GetLabelName();
      back.LineOffset = reader_->GetLineOffset();
      back.Column = reader_->GetColumn();
      const std::string file = JumpFileArgument(c.Arg(2));
      if (file.empty() || (file != "self" && !LoadFile(file)) || !reader_->Jump(label, 0, 0)) {
        const char* text = c.Code == CommandCode("jmp")  ? msg::kJmpNotFound
                           : c.Code == CommandCode("go") ? msg::kGoNotFound
                                                         : msg::kSubNotFound;
        Report(text, c.Arg(1) + ":" + c.Arg(2));
        return true;
      }
      if (c.Code == CommandCode("jmp")) {
        thread_.Top().Truncate(0);
      } else if (c.Code == CommandCode("go")) {
        thread_.Truncate(0);
        thread_.Top().Truncate(0);
      } else {
        // A call keeps the caller's open blocks: they close after \ret.
        const int n = thread_.Count();
        TValue& local = calc_->Store(scLocal);
        local.DeleteAbove(n - 1);
        local.Declare("ParamCount", "", false, lkRead, vkInteger, n, TSubscripts{1, 1, 1, 1});
        local.Declare("ParamInt", "", false, lkRead, vkInteger, n, TSubscripts{16, 1, 1, 1});
        local.Declare("ParamStr", "", false, lkRead, vkString, n, TSubscripts{16, 1, 1, 1});
        const bool show = calc_->ShowErrors();
        calc_->SetShowErrors(false);
        int32_t count = 0;
        for (int i = 0; i < 16; ++i) {
          std::string_view item = TrimBlanks(c.Arg(3 + static_cast<size_t>(i)));
          if (item.empty()) continue;
          TReturnValue v;
          calc_->Calculate(item, n - 1, v);
          if (v.IsError()) {
            v.Int = TextToIntReading(item);
            v.Str.assign(item);
          }
          local.SetIntByName("ParamInt", n, true, v.Int, TSubscripts{i, 0, 0, 0});
          local.SetStrByName("ParamStr", n, true, v.Text(), TSubscripts{i, 0, 0, 0});
          count = i + 1;
        }
        calc_->SetShowErrors(show);
        local.SetIntByName("ParamCount", n, true, count);
        TScriptRoutine& routine = thread_.Push();
        routine.Push() = std::move(back);
      }
      AfterJump(before);
      return true;
    }
    case CommandCode("ret"): {
      std::string label;
      if (!c.Arg(1).empty()) EvalLabelArgument(c.Arg(1), label);
      const int index = label.empty() ? thread_.Count() - 1 : thread_.FindRoutineByLabel(label);
      if (index < 1 || !Return(index)) Report(msg::kRetWithoutSub, label);
      return true;
    }
    case CommandCode("brk"):
    case CommandCode("cnt"): {
      TScriptRoutine& r = thread_.Top();
      const int i = r.FindBlockByType(btForRunning);
      const bool brk = c.Code == CommandCode("brk");
      if (i < 0) {
        Report(brk ? msg::kBrkOutsideFor : msg::kCntOutsideFor);
      } else {
        r.Items(i)->Type = brk ? btForLeft : btForContinue;
      }
      return true;
    }
    default:
      return false;
  }
}

bool TRukScript::LabelLine(const TScriptCommand& c) {
  const std::string& item = c.Arg(0);
  if (item.size() < 3 || item[0] != '@' || item[1] != '@') return false;
  if (thread_.Top().Count() > 1) Report(msg::kLabelInsideBlock);
  RefreshSelfFile();
  return true;
}

void TRukScript::ObjectCommands(const TScriptCommand& c) {
  // A copy: a handler may change the routine stack.
  const std::array<std::string, kScopeNameCount> scope = thread_.Top().Scope;
  if (scope[0].empty()) {
    Report(msg::kNoObjectSelected);
    return;
  }
  for (const std::string& name : scope) {
    if (name.empty()) break;
    TScriptObjectSpace* space = LookupObjects();
    std::string kind;
    TObjectCommandResult result = space ? space->Command(*this, name, c, kind) : TObjectCommandResult::Missing;
    if (result == TObjectCommandResult::Missing) {
      Report(msg::kUndefinedObject, name);
    } else if (result == TObjectCommandResult::Declined) {
      ErrorLog(Format3(msg::kFmtUndefinedCommand, name, kind, std::string(c.Statement)));
    }
  }
}

}  // namespace vnrun
