// slog and flog: the two label logs of the system-data file. slog reads
// and edits the read-position log and the interpreter's switch that stops
// recording visited lines; flog the file-view counter, its switch and the
// 64 patterns that choose which opened files are counted. Names are looked
// up lower-cased, as the interpreter stores them. Without a log, g answers
// -1 and s stores nothing.
#include "foundation/sjis.h"
#include "objects/commands/arguments.h"
#include "objects/commands/data_commands.h"
#include "script/label_log.h"

namespace vnrun {

namespace {

using TCall = TDataPartCall;

TLabelLog* ReadLog(const TCall& call) { return call.Script.ReadLog(); }
TLabelLog* FileLog(const TCall& call) { return call.Script.FileLog(); }

template <TLabelLog* (*Log)(const TCall&)>
bool Get(const TCall& call) {
  const std::string name = NormalizeName(args::Text(call, 1));
  const TLabelLog* log = Log(call);
  args::AnswerInt(call, log ? log->Get(name) : -1);
  return true;
}

// A larger value already stored stays.
template <TLabelLog* (*Log)(const TCall&)>
bool Set(const TCall& call) {
  const std::string name = NormalizeName(args::Text(call, 1));
  const int32_t value = args::Int(call, 2);
  if (TLabelLog* log = Log(call)) log->Add(name, value, false);
  return true;
}

template <TLabelLog* (*Log)(const TCall&)>
bool Empty(const TCall& call) {
  if (TLabelLog* log = Log(call)) log->Clear();
  return true;
}

// 1 sets a lock, any other value clears it.
bool LockArgument(const TCall& call) { return args::Int(call, 1) == 1; }

// --- slog: the read-position log ---

bool LockReading(const TCall& call) {
  call.Script.LogOff = LockArgument(call);
  return true;
}

bool AskReadingLock(const TCall& call) {
  args::AnswerInt(call, call.Script.LogOff ? 1 : 0);
  return true;
}

bool UnlockReading(const TCall& call) {
  call.Script.LogOff = false;
  return true;
}

bool PositionRead(const TCall& call) {
  args::AnswerInt(call, call.Script.CurrentPositionRead() ? 1 : 0);
  return true;
}

// --- flog: the file-view counter ---

bool LockCounting(const TCall& call) {
  call.Script.FilePatterns.SetOff(LockArgument(call));
  return true;
}

bool AskCountingLock(const TCall& call) {
  args::AnswerInt(call, call.Script.FilePatterns.Off() ? 1 : 0);
  return true;
}

// The lock and every pattern.
bool ClearCounting(const TCall& call) {
  call.Script.FilePatterns.Clear();
  return true;
}

// A pattern as a slot holds it: lower-cased, at most 15 bytes of whole
// characters.
std::string PatternArgument(const TCall& call) {
  return std::string(CutMBCSBytes(NormalizeName(args::Text(call, 1)), kFilePatternMax));
}

// Into the first empty slot; with every slot taken, nowhere.
bool AddPattern(const TCall& call) {
  const std::string pattern = PatternArgument(call);
  if (pattern.empty()) return true;
  TFilePatternBlock& block = call.Script.FilePatterns;
  for (int i = 0; i < kFilePatternCount; ++i) {
    if (!block.Pattern(i).empty()) continue;
    block.SetPattern(i, pattern);
    break;
  }
  return true;
}

bool DeletePattern(const TCall& call) {
  const std::string pattern = PatternArgument(call);
  if (pattern.empty()) return true;
  TFilePatternBlock& block = call.Script.FilePatterns;
  for (int i = 0; i < kFilePatternCount; ++i)
    if (block.Pattern(i) == pattern) block.SetPattern(i, {});
  return true;
}

constexpr auto kSkipLogRows = MakeVocabulary<TCall>({
    {"g", Get<ReadLog>},
    {"s", Set<ReadLog>},
    {"cc", Empty<ReadLog>},
    {"lk", LockReading},
    {"?lk", AskReadingLock},
    {"i", UnlockReading},
    {"k", PositionRead},
});

constexpr auto kFileLogRows = MakeVocabulary<TCall>({
    {"g", Get<FileLog>},
    {"s", Set<FileLog>},
    {"cc", Empty<FileLog>},
    {"lk", LockCounting},
    {"?lk", AskCountingLock},
    {"i", ClearCounting},
    {"a", AddPattern},
    {"d", DeletePattern},
});

}  // namespace

constinit const TVocabulary<TDataPartCall> kSkipLogVocabulary{"read-position log", kSkipLogRows};
constinit const TVocabulary<TDataPartCall> kFileLogVocabulary{"file-view counter", kFileLogRows};

}  // namespace vnrun
