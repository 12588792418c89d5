// The block commands of the interpreter: if/then/else/fi, for/next,
// case/ans/end. While the top routine is inside skipped code this stage
// takes every statement, so nothing else runs there.
#include "foundation/error_log.h"
#include "foundation/sjis.h"
#include "script/interpreter_messages.h"
#include "script/ruk_script.h"

namespace vnrun {

namespace {

namespace msg = interp_msg;

// Does a case value (decimal, or a text in double quotes) equal the answer?
// The stored text is decoded first, so a text holding a double quote
// compares as itself.
bool CaseMatches(const std::string& stored, const TReturnValue& answer) {
  // An answer that failed to evaluate never matches. A stored value in double quotes compares its
  // inner text through CompareNames; anything else is read as a number, so a stored "3" matches
  // the answer 3.
  if (answer.IsError()) return false;
  if (stored.size() >= 2 && stored.front() == '"' && stored.back() == '"')
    return CompareNames(std::string_view(stored).substr(1, stored.size() - 2), answer.Text()) == 0;
  return TextToIntReading(stored) == answer.Int;
}

// Joins the message and the optional tail, such as the offending expression, into one error-log
// line.
void Report(const char* text, std::string_view tail = {}) {
  std::string line(text);
  line.append(tail);
  ErrorLog(line);
}

// The top block of the running routine and its type (0, no type, without one).
struct TTopBlock {
  // Items(Count() - 1) is the block pushed last; when Block is null, Type stays the empty type,
  // which every handler below treats as being outside a block.
  explicit TTopBlock(TRukScript& s) : Routine(s.TopRoutine()) {
    Block = Routine.Items(Routine.Count() - 1);
    Type = Block ? Block->Type : TBlockType{};
  }
  TScriptRoutine& Routine;
  TScriptBlock* Block;
  TBlockType Type;
};

}  // namespace

// Maps each block word to its handler; fi, end and next share BlockEnd, which tells them apart
// only by the type of the top block.
const TVocabulary<TScriptCall>& TRukScript::BlockVocabulary() {
  static constexpr auto kRows = MakeVocabulary<TScriptCall>({
      {"if", &TRukScript::BlockIf},
      {"then", &TRukScript::BlockThen},
      {"else", &TRukScript::BlockElse},
      {"for", &TRukScript::BlockFor},
      {"case", &TRukScript::BlockCase},
      {"ans", &TRukScript::BlockAns},
      {"fi", &TRukScript::BlockEnd},
      {"end", &TRukScript::BlockEnd},
      {"next", &TRukScript::BlockEnd},
  });
  static constexpr TVocabulary<TScriptCall> kBlockVocabulary{"block", kRows};
  return kBlockVocabulary;
}

// Records where the block opened (file, label, line offset, column), so that a running for loop
// can jump back to this spot at its end.
TScriptBlock& TRukScript::PushBlock(TBlockType type) {
  TScriptBlock& b = thread_.Top().Push();
  b.Type = type;
  b.File = CurrentFileName();
  b.Label = reader_->GetLabelName();
  b.LineOffset = reader_->GetLineOffset();
  b.Column = reader_->GetColumn();
  return b;
}

// Evaluates text at the current level; an assignment inside the condition is reported and clears
// ok, but the value is still returned.
int32_t TRukScript::EvalCondition(const std::string& text, const char* assignmentMessage, bool& ok) {
  TReturnValue v;
  calc_->Calculate(text, Level(), v, false);
  ok = true;
  if (calc_->AssignmentDone()) {
    Report(assignmentMessage);
    ok = false;
  }
  return v.Int;
}

bool TRukScript::BlockIf(const TScriptCall& call) {
  TRukScript& s = call.Script;
  const TScriptCommand& c = call.Command;
  // Inside skipped code the if only opens a skipped block, so that its fi pops the right level;
  // the condition is not evaluated.
  if (s.thread_.Top().Skipping()) {
    s.PushBlock(TBlockType::IfSkipped);
    return true;
  }
  // The block is pushed before evaluation; on either error below it keeps the empty type.
  TScriptBlock& block = s.PushBlock(TBlockType{});  // typed below
  TReturnValue v;
  s.calc_->Calculate(c.Arg(1), s.Level(), v, false);
  if (s.calc_->AssignmentDone()) {
    Report(msg::kIfAssignment);
    return true;
  }
  if (v.Kind != TValueKind::Integer) {
    Report(msg::kIfBadExpression, c.Arg(1));
    return true;
  }
  // Only exactly 1 opens the branch: a condition of 2 stores "2", and the block is inactive.
  block.Data[0] = std::to_string(v.Int);
  block.Type = block.Data[0] == "1" ? TBlockType::IfActive : TBlockType::IfInactive;
  return true;
}

bool TRukScript::BlockThen(const TScriptCall& call) {
  TTopBlock top(call.Script);
  if (top.Type == TBlockType::IfSkipped) return true;
  if (top.Type == TBlockType::IfActive || top.Type == TBlockType::IfInactive) {
    // then re-derives the branch from the stored result, so it can follow an else and still select
    // the true branch.
    top.Block->Type = top.Block->Data[0] != "1" ? TBlockType::IfInactive : TBlockType::IfActive;
  } else {
    Report(msg::kThenOutsideIf);
  }
  return true;
}

bool TRukScript::BlockElse(const TScriptCall& call) {
  TTopBlock top(call.Script);
  TScriptBlock* b = top.Block;
  if (top.Type == TBlockType::IfSkipped || top.Type == TBlockType::CaseSkipped) return true;
  if (top.Type == TBlockType::IfActive || top.Type == TBlockType::IfInactive) {
    // else is active only when the stored result is "0": for 1, then is active and else inactive;
    // for 0, the reverse; for 2, both are inactive.
    b->Type = b->Data[0] != "0" ? TBlockType::IfInactive : TBlockType::IfActive;
  } else if (top.Type == TBlockType::CaseActive || top.Type == TBlockType::CaseInactive) {
    // Data[1] turns "1" once an ans has matched, so else runs only when no ans matched.
    b->Type = b->Data[1] != "0" ? TBlockType::CaseInactive : TBlockType::CaseActive;
  } else {
    Report(msg::kElseWithoutIf);
  }
  return true;
}

bool TRukScript::BlockFor(const TScriptCall& call) {
  TRukScript& s = call.Script;
  const TScriptCommand& c = call.Command;
  if (s.thread_.Top().Skipping()) {
    s.PushBlock(TBlockType::ForSkipped);
    return true;
  }
  TScriptBlock& block = s.PushBlock(TBlockType{});  // typed below
  const std::string& init = c.Arg(1);
  const std::string& condition = c.Arg(2);
  // Later checks override earlier ones: an empty condition makes init itself the test with no
  // step, and an empty init makes the test the constant "1".
  if (c.Arg(4).empty()) {
    TReturnValue v;
    s.calc_->Calculate(init, s.Level(), v, false);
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
  int32_t value = s.EvalCondition(block.Data[0], msg::kForAssignment, ok);
  // Only a value of 1 enters the loop; 0 or 5 leaves it. After an assignment error the block keeps
  // the empty type.
  if (ok) block.Type = value == 1 ? TBlockType::ForRunning : TBlockType::ForLeft;
  return true;
}

bool TRukScript::BlockCase(const TScriptCall& call) {
  TRukScript& s = call.Script;
  if (s.thread_.Top().Skipping()) {
    // Skipped code pushes a placeholder block so that its end pops the right level.
    s.PushBlock(TBlockType::CaseSkipped);
    return true;
  }
  TScriptBlock& block = s.PushBlock(TBlockType::CaseInactive);
  TReturnValue v;
  s.EvalArgument(call.Command.Arg(1), v);
  // The answer is stored as text: an integer 7 as "7" and a text abc wrapped in double quotes, the
  // two forms CaseMatches reads.
  block.Data[0] = v.Kind == TValueKind::Integer ? std::to_string(v.Int) : "\"" + v.Text() + "\"";
  // Data[1] records whether any ans has matched yet.
  block.Data[1] = "0";
  return true;
}

bool TRukScript::BlockAns(const TScriptCall& call) {
  TRukScript& s = call.Script;
  const TScriptCommand& c = call.Command;
  TTopBlock top(s);
  if (top.Type == TBlockType::CaseSkipped) return true;
  if (top.Type != TBlockType::CaseActive && top.Type != TBlockType::CaseInactive) {
    Report(msg::kAnsWithoutCase);
    return true;
  }
  TScriptBlock* b = top.Block;
  // Each ans starts inactive and tests its arguments from index 1 in order, skipping empty ones;
  // the first match makes it active.
  b->Type = TBlockType::CaseInactive;
  const size_t n = c.Args->Count();
  for (size_t i = 1; i < n; ++i) {
    if (c.Arg(i).empty()) continue;
    TReturnValue v;
    s.EvalArgument(c.Arg(i), v);
    if (CaseMatches(b->Data[0], v)) {
      b->Type = TBlockType::CaseActive;
      b->Data[1] = "1";
      break;
    }
  }
  return true;
}

// fi, end and next are one command.
bool TRukScript::BlockEnd(const TScriptCall& call) {
  TRukScript& s = call.Script;
  TTopBlock top(s);
  TScriptBlock* b = top.Block;
  switch (top.Type) {
    case TBlockType::IfSkipped:
    case TBlockType::IfActive:
    case TBlockType::IfInactive:
    case TBlockType::ForSkipped:
    case TBlockType::ForLeft:
    case TBlockType::CaseSkipped:
    case TBlockType::CaseActive:
    case TBlockType::CaseInactive:
      // Blocks that do not loop, and a loop already left, simply close.
      top.Routine.Pop();
      return true;
    case TBlockType::ForRunning:
    case TBlockType::ForContinue: {
      TReturnValue v;
      // Runs the step, then evaluates the condition again; v ends up holding only the condition's
      // result, and only exactly 1 repeats the loop.
      s.calc_->Calculate(b->Data[1], s.Level(), v, false);
      s.calc_->Calculate(b->Data[0], s.Level(), v, false);
      if (v.Kind == TValueKind::Integer && v.Int == 1) {
        // A name the reader keeps whole is the current file name itself.
        const std::string& kept = s.reader_->GetFileName();
        // Reader names shorter than kReaderShortStringMax - 2 are compared directly, longer ones
        // through CurrentFileName(); a different file is loaded before the jump back to the
        // recorded place.
        const bool sameFile =
            kept.size() + 2 < kReaderShortStringMax ? b->File == kept : b->File == s.CurrentFileName();
        if (!sameFile) s.LoadFile(b->File);
        s.reader_->Jump(b->Label, b->LineOffset, b->Column);
        // ForContinue becomes ForRunning again for the next pass.
        b->Type = TBlockType::ForRunning;
      } else {
        top.Routine.Pop();
      }
      return true;
    }
    default:
      // A closing word with no open block, or with a block of the empty type, is reported, and
      // nothing is popped.
      Report(msg::kEndWithoutBlock);
      return true;
  }
}

}  // namespace vnrun
