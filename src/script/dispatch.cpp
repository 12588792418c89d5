// Statement dispatch of TRukScript: the stages a statement is offered to,
// in order, and the hand-over to the objects of the object list.
#include <atomic>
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

// Statements running on this thread, nested: the parsed-statement cache is
// only emptied when none runs.
thread_local int gDepth = 0;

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
  if (const TParsed* hit = parsedMemo_.Find(statement)) return *hit;
  auto it = parsed_.find(statement);
  if (it == parsed_.end()) {
    TParsed p;
    p.Args = SplitTopLevel(statement, ',', 9);
    p.Code = CommandCode(p.Args[0]);
    p.Block = BlockVocabulary().Find(p.Code);
    p.Jump = JumpVocabulary().Find(p.Code);
    const std::string& item = p.Args[0];
    p.Label = item.size() >= 3 && item[0] == '@' && item[1] == '@';
    it = parsed_.emplace(std::string(statement), std::move(p)).first;
    it->second.Text = it->first;
  }
  parsedMemo_.Remember(it->first, &it->second);
  return it->second;
}

uint64_t TRukScript::NextParsedEpoch() {
  static std::atomic<uint64_t> epoch{0};
  return epoch.fetch_add(1, std::memory_order_relaxed) + 1;
}

void TRukScript::TrimParsedCache() {
  if (gDepth == 0 && parsed_.size() > kParsedCacheLimit) {
    parsed_.clear();
    parsedMemo_.Clear();
    parsedEpoch_ = NextParsedEpoch();
  }
}

void TRukScript::Dispatch(const TParsed& p, std::string_view s) {
  ++gDepth;
  const bool errorBefore = ScriptErrorFlag();
  TScriptCommand c;
  c.Code = p.Code;
  c.Args = &p.Args;
  c.Statement = s;
  // The stages in their order; the first that takes the statement ends it.
  const TScriptCall call{*this, c};
  if (!BlockStage(call, p.Block) && !JumpStage(call, p.Jump) && !(p.Label && LabelLine(c)) &&
      !(general_ && general_(*this, c)))
    ObjectCommands(c);
  if (!errorBefore && ScriptErrorFlag()) WriteErrorReport();
  --gDepth;
}

void TRukScript::ExecuteCommand(std::string_view statement) {
  std::string_view s = TrimBlanks(statement);
  if (s.empty() || (s[0] != '\\' && s[0] != '@') || thread_.Count() == 0) return;
  TrimParsedCache();
  Dispatch(Parse(s), s);
}

void TRukScript::ExecuteNext() {
  if (gDepth == 0) reader_->ReleaseRetired();
  const TRukReader::TStatementRef next = reader_->NextStatementRef();
  if (!next.Memo) {
    // Cut from a rewritten line: the reader keeps the text only until the
    // next statement is cut, which a handler may do.
    ExecuteCommand(std::string(*next.Text));
    return;
  }
  // Statements of a file are trimmed when it is loaded, and parsed the
  // first time they run. The parsed copy's text is the one dispatched: the
  // file's own may be freed by a handler that enters another file.
  const std::string& s = *next.Text;
  if (s.empty() || (s[0] != '\\' && s[0] != '@') || thread_.Count() == 0) return;
  TrimParsedCache();
  TScriptFile::TStatementMemo& memo = *next.Memo;
  if (memo.Epoch != parsedEpoch_) {
    memo.Value = &Parse(s);
    memo.Epoch = parsedEpoch_;
  }
  const TParsed& parsed = *static_cast<const TParsed*>(memo.Value);
  Dispatch(parsed, parsed.Text);
}

// A label line is a prefix test on item 0 (TParsed::Label), not a keyword.
bool TRukScript::LabelLine(const TScriptCommand& c) {
  if (thread_.Top().Count() > 1) Report(msg::kLabelInsideBlock);
  RefreshSelfFile();
  return true;
}

void TRukScript::ObjectCommands(const TScriptCommand& c) {
  const std::array<std::string, kScopeNameCount>& top = thread_.Top().Scope;
  if (top[0].empty()) {
    Report(msg::kNoObjectSelected);
    return;
  }
  // The statement text may belong to a script file a handler drops (a
  // loaded game replaces the reader); the reports after it need their copy.
  const std::string statement(c.Statement);
  TScriptCommand command = c;
  command.Statement = statement;
  const auto send = [&](const std::string& name) {
    TScriptObjectSpace* space = LookupObjects();
    std::string kind;
    TObjectCommandResult result = space ? space->Command(*this, name, command, kind) : TObjectCommandResult::Missing;
    if (result == TObjectCommandResult::Missing) {
      Report(msg::kUndefinedObject, name);
    } else if (result == TObjectCommandResult::Declined) {
      ErrorLog(Format3(msg::kFmtUndefinedCommand, name, kind, statement));
    }
  };
  // Copies of the names: a handler may change the routine stack. Most
  // statements go to one object, which needs no copy of the whole list.
  if (top[1].empty()) {
    send(std::string(top[0]));
    return;
  }
  const std::array<std::string, kScopeNameCount> scope = top;
  for (const std::string& name : scope) {
    if (name.empty()) break;
    send(name);
  }
}

}  // namespace vnrun
