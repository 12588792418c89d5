// The jump and call commands of the interpreter: go, jmp, sub, ret, brk,
// cnt. They run only outside skipped code (the block stage takes every
// statement there).
#include "foundation/error_log.h"
#include "foundation/sjis.h"
#include "script/interpreter_messages.h"
#include "script/ruk_script.h"

namespace vnrun {

namespace {

namespace msg = interp_msg;

// Joins a message and an optional tail, such as the failing arguments, into one error-log line.
void Report(const char* text, std::string_view tail = {}) {
  std::string line(text);
  line.append(tail);
  ErrorLog(line);
}

}  // namespace

// Maps the six jump command names to their handlers. Both tables are function-local constexpr
// statics, so every caller gets the same instance by reference.
const TVocabulary<TScriptCall>& TRukScript::JumpVocabulary() {
  static constexpr auto kRows = MakeVocabulary<TScriptCall>({
      {"jmp", &TRukScript::JumpJmp},
      {"go", &TRukScript::JumpGo},
      {"sub", &TRukScript::JumpSub},
      {"ret", &TRukScript::JumpReturn},
      {"brk", &TRukScript::JumpBreak},
      {"cnt", &TRukScript::JumpContinue},
  });
  static constexpr TVocabulary<TScriptCall> kJumpVocabulary{"jump", kRows};
  return kJumpVocabulary;
}

// The reader keeps file names cut to kReaderShortStringMax bytes. When the kept name is within two
// bytes of that length, it may have been cut, so the full name from the last successful LoadFile
// is given instead if it starts with the kept name and is longer.
std::string TRukScript::CurrentFileName() const {
  const std::string& kept = reader_->GetFileName();
  if (kept.size() + 2 >= kReaderShortStringMax && fullFileName_.size() > kept.size() &&
      fullFileName_.compare(0, kept.size(), kept) == 0)
    return fullFileName_;
  return kept;
}

// Always reloads. fullFileName_ changes only on success, so after a failed load CurrentFileName
// still gives the old file.
bool TRukScript::LoadFile(const std::string& file) {
  if (!reader_->Load(file, true)) return false;
  fullFileName_ = file;
  return true;
}

// An empty or "self" argument stays in the current file. Otherwise the argument is evaluated, its
// text is checked for "self" once more, and then it is resolved. Jump treats an empty result as
// not found.
std::string TRukScript::JumpFileArgument(const std::string& item) {
  if (item.empty() || NormalizeName(item) == "self") return "self";
  TReturnValue v;
  EvalArgument(item, v);
  std::string name = v.Text();
  if (NormalizeName(name) == "self") return "self";
  return FindFile(name, false);
}

// When the jump pushed or dropped routines, the locals of the levels above the current one are
// deleted.
void TRukScript::AfterJump(int routinesBefore) {
  RefreshSelfFile();
  if (thread_.Count() != routinesBefore) DeleteLocalsAbove(Level());
}

// Item 0 of the routine at index is the RoutineBase block that Jump stored as the return point.
// The reader is moved first, reloading the file if needed. Only then are routines index and above
// dropped, keeping 0 through index-1, so a failed move leaves the stack as it was.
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

// The three call handlers differ only in the kind they pass. Each returns true even when the jump
// failed, since the failure has already been written to the error log.
bool TRukScript::JumpJmp(const TScriptCall& call) {
  call.Script.Jump(call.Command, TJumpKind::Jmp);
  return true;
}

bool TRukScript::JumpGo(const TScriptCall& call) {
  call.Script.Jump(call.Command, TJumpKind::Go);
  return true;
}

bool TRukScript::JumpSub(const TScriptCall& call) {
  call.Script.Jump(call.Command, TJumpKind::Sub);
  return true;
}

// jmp, go and sub: one jump, three ways of keeping the routine stack.
void TRukScript::Jump(const TScriptCommand& c, TJumpKind kind) {
  TRukScript& s = *this;
  TScriptThread& thread = s.thread_;
  // The count before the jump, which AfterJump compares against to decide whether locals go.
  const int before = thread.Count();
  std::string label;
  s.EvalLabelArgument(c.Arg(1), label);
  // The return point of a call: where the reader stands now.
  TScriptBlock back;
  back.Type = TBlockType::RoutineBase;
  // The full name, so that Return can reload a file whose kept name was cut.
  back.File = s.CurrentFileName();
  back.Label = s.reader_->GetLabelName();
  back.LineOffset = s.reader_->GetLineOffset();
  back.Column = s.reader_->GetColumn();
  // The target is resolved only after the return point is taken, because loading the target moves
  // the reader off the caller's position.
  const std::string file = s.JumpFileArgument(c.Arg(2));
  // Fails on an unresolved file, a failed load, or a missing label. In every case the routine
  // stack is untouched.
  if (file.empty() || (file != "self" && !s.LoadFile(file)) || !s.reader_->Jump(label, 0, 0)) {
    const char* text = kind == TJumpKind::Jmp  ? msg::kJmpNotFound
                       : kind == TJumpKind::Go ? msg::kGoNotFound
                                               : msg::kSubNotFound;
    Report(text, c.Arg(1) + ":" + c.Arg(2));
    return;
  }
  // jmp drops only the current routine's open blocks and keeps its base block. go keeps only
  // routine 0 and drops that routine's open blocks too.
  if (kind == TJumpKind::Jmp) {
    thread.Top().Truncate(0);
  } else if (kind == TJumpKind::Go) {
    thread.Truncate(0);
    thread.Top().Truncate(0);
  } else {
    // A call keeps the caller's open blocks: they close after \ret.
    TRukCalculation& calc = *s.calc_;
    // n is the index the new routine will have. Stale locals above the caller are deleted, and the
    // read-only Param arrays are declared at level n: one count, and 16 integer and 16 string
    // slots.
    const int n = thread.Count();
    TValue& local = calc.Store(TScope::Local);
    local.DeleteAbove(n - 1);
    local.Declare("ParamCount", "", false, varlock::kRead, TValueKind::Integer, n, TSubscripts{1, 1, 1, 1});
    local.Declare("ParamInt", "", false, varlock::kRead, TValueKind::Integer, n, TSubscripts{16, 1, 1, 1});
    local.Declare("ParamStr", "", false, varlock::kRead, TValueKind::String, n, TSubscripts{16, 1, 1, 1});
    // Errors are hidden because an argument that fails to evaluate is not an error here. It is
    // taken as literal text, with its integer read from that text.
    const bool show = calc.ShowErrors();
    calc.SetShowErrors(false);
    int32_t count = 0;
    for (int i = 0; i < 16; ++i) {
      std::string_view item = TrimBlanks(c.Arg(3 + static_cast<size_t>(i)));
      // A blank argument keeps its slot number, and count is the last non-blank slot plus one.
      // Example: arguments "", "5" give ParamCount 2, and ParamInt[1] is 5.
      if (item.empty()) continue;
      TReturnValue v;
      // Evaluated at the caller's level n-1, so the caller's locals are visible.
      calc.Calculate(item, n - 1, v);
      if (v.IsError()) {
        v.Int = TextToIntReading(item);
        v.Str.assign(item);
      }
      local.SetIntByName("ParamInt", n, true, v.Int, TSubscripts{i, 0, 0, 0});
      local.SetStrByName("ParamStr", n, true, v.Text(), TSubscripts{i, 0, 0, 0});
      count = i + 1;
    }
    calc.SetShowErrors(show);
    local.SetIntByName("ParamCount", n, true, count);
    // The new routine's base block is the return point that Return jumps back to.
    TScriptRoutine& routine = thread.Push();
    routine.Push() = std::move(back);
  }
  s.AfterJump(before);
}

bool TRukScript::JumpReturn(const TScriptCall& call) {
  TRukScript& s = call.Script;
  std::string label;
  if (!call.Command.Arg(1).empty()) s.EvalLabelArgument(call.Command.Arg(1), label);
  // Without a label, it returns from the top routine. Index 0 has no return point, and a negative
  // index means the label was not found; both are reported.
  const int index = label.empty() ? s.thread_.Count() - 1 : s.thread_.FindRoutineByLabel(label);
  if (index < 1 || !s.Return(index)) Report(msg::kRetWithoutSub, label);
  return true;
}

bool TRukScript::JumpBreak(const TScriptCall& call) {
  call.Script.LeaveLoop(true);
  return true;
}

bool TRukScript::JumpContinue(const TScriptCall& call) {
  call.Script.LeaveLoop(false);
  return true;
}

// brk and cnt: leave or continue the nearest running loop.
void TRukScript::LeaveLoop(bool brk) {
  TScriptRoutine& r = thread_.Top();
  // Only the current routine is searched, so a loop left open in a caller is never reached.
  const int i = r.FindBlockByType(TBlockType::ForRunning);
  if (i < 0) {
    Report(brk ? msg::kBrkOutsideFor : msg::kCntOutsideFor);
  } else {
    // Only the block's type is changed here.
    r.Items(i)->Type = brk ? TBlockType::ForLeft : TBlockType::ForContinue;
  }
}

}  // namespace vnrun
