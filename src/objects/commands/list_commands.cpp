// list: the object's own list of text lines, numbered from 0. The replace,
// read and name queries report a line outside the list in the error log;
// the commands that insert, delete or exchange lines at an index do nothing
// there and say so on standard error (a game may rely on them quietly
// failing), and every failure leaves the list as it was.
#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

#include "foundation/game_file.h"
#include "foundation/sjis.h"
#include "foundation/sjis_utf8.h"
#include "foundation/split_string.h"
#include "foundation/stream.h"
#include "objects/commands/arguments.h"
#include "objects/commands/data_commands.h"
#include "objects/commands/data_messages.h"
#include "objects/object_space.h"
#include "objects/script_output.h"
#include "script/calculator.h"
#include "script/return_value.h"

namespace vnrun {

namespace {

using TCall = TListCall;

// The most lines c makes: a count from a script could otherwise take all
// memory.
constexpr int32_t kMaxLineCount = 1 << 20;

TStringList& Lines(const TCall& call) { return call.Target.Lines(); }
int32_t Count(const TCall& call) { return static_cast<int32_t>(Lines(call).Count()); }
bool Inside(const TCall& call, int32_t index) { return index >= 0 && index < Count(call); }

// One line on standard error: the object, the keyword and what was wrong.
void Complain(const TCall& call, const std::string& what) {
  std::fprintf(stderr, "vnrun: list %s %s: %s\n", SJISToUTF8(call.Target.Name()).c_str(),
               SJISToUTF8(call.Arg(0)).c_str(), what.c_str());
}

void ComplainOutside(const TCall& call, int32_t index) {
  Complain(call, "line " + std::to_string(index) + " is outside the list of " + std::to_string(Count(call)) +
                     " lines; nothing changed");
}

void AnswerTextAndNumber(const TCall& call, std::string text) {
  const int32_t number = TextToIntReading(text);
  args::AnswerIntStr(call, number, std::move(text));
}

// --- files ---

// Clears the list, then reads the data file the path lists find; a file
// that is not found or cannot be read leaves the list empty.
bool Load(const TCall& call) {
  Lines(call).Clear();
  std::string given;
  const std::string found = args::FoundFile(call, 1, given);
  std::unique_ptr<TMemoryStream> stream = found.empty() ? nullptr : OpenGameFile(found);
  if (!stream) {
    args::Fail(data_msg::kReadFailed, given);
    return true;
  }
  Lines(call).LoadFromStream(*stream);
  return true;
}

// Each line followed by CR LF. A name the written-files rule refuses, or a
// failed write, is reported on standard error and otherwise ignored.
bool Store(const TCall& call) {
  WriteScriptOutputFile(args::Text(call, 1), Lines(call).Text());
  return true;
}

// --- adding and changing lines ---

bool Append(const TCall& call) {
  Lines(call).Add(args::Text(call, 1));
  return true;
}

// Before the line at the index; at the count, after the last.
bool Insert(const TCall& call) {
  const int32_t index = args::Int(call, 1);
  std::string text = args::Text(call, 2);
  if (!args::InRange(index, 0, Count(call))) {
    ComplainOutside(call, index);
    return true;
  }
  Lines(call).Insert(static_cast<size_t>(index), std::move(text));
  return true;
}

// delimiter, text, skip blanks (1), stop at "//" (1): every piece.
bool AppendPieces(const TCall& call) {
  const std::string delimiter = args::Text(call, 1);
  const std::string text = args::Text(call, 2);
  const bool skipBlanks = args::Int(call, 3) == 1;
  const bool stopAtComment = args::Int(call, 4) == 1;
  const TStringList pieces = SplitString(delimiter, text, skipBlanks, stopAtComment, 0);
  for (const std::string& piece : pieces.Lines()) Lines(call).Add(piece);
  return true;
}

bool Replace(const TCall& call) {
  const int32_t index = args::Int(call, 1);
  std::string text = args::Text(call, 2);
  if (!Inside(call, index)) {
    args::Fail(data_msg::kSetOutside, std::to_string(index));
    return true;
  }
  Lines(call)[static_cast<size_t>(index)] = std::move(text);
  return true;
}

// An empty value still writes "name=".
bool SetValue(const TCall& call) {
  const std::string name = args::Text(call, 1);
  const std::string value = args::Text(call, 2);
  Lines(call).SetValue(name, value);
  return true;
}

// Below 0 empties the list; above the most lines, the most.
bool SetCount(const TCall& call) {
  int32_t n = std::max(args::Int(call, 1), 0);
  if (n > kMaxLineCount) {
    Complain(call, std::to_string(n) + " lines are more than a list holds; it holds " + std::to_string(kMaxLineCount));
    n = kMaxLineCount;
  }
  Lines(call).Lines().resize(static_cast<size_t>(n));
  return true;
}

bool DeleteLast(const TCall& call) {
  if (Count(call) == 0) {
    Complain(call, "the list is empty; nothing changed");
    return true;
  }
  Lines(call).Lines().pop_back();
  return true;
}

bool DeleteAt(const TCall& call) {
  const int32_t index = args::Int(call, 1);
  if (!Inside(call, index)) {
    ComplainOutside(call, index);
    return true;
  }
  Lines(call).Delete(static_cast<size_t>(index));
  return true;
}

bool Clear(const TCall& call) {
  Lines(call).Clear();
  return true;
}

bool Exchange(const TCall& call) {
  const auto [a, b] = args::Ints<2>(call);
  for (const int32_t index : {a, b}) {
    if (!Inside(call, index)) {
      ComplainOutside(call, index);
      return true;
    }
  }
  std::swap(Lines(call)[static_cast<size_t>(a)], Lines(call)[static_cast<size_t>(b)]);
  return true;
}

// Byte order with ASCII letters folded, character by character (the bytes
// of a two-byte character are never folded); equal lines keep their order.
bool Sort(const TCall& call) {
  std::vector<std::string>& lines = Lines(call).Lines();
  std::vector<std::string> keys;
  keys.reserve(lines.size());
  for (const std::string& line : lines) keys.push_back(LowerCaseMBCS(line));
  std::vector<size_t> order(lines.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
  std::vector<std::string> sorted;
  sorted.reserve(lines.size());
  for (const size_t i : order) sorted.push_back(std::move(lines[i]));
  lines = std::move(sorted);
  return true;
}

// The object an argument names: an object value's, or the object whose
// name a text (a literal "{...}" as well) is, as \scp takes it.
std::string ObjectName(const TCall& call, size_t i) {
  if (args::Name(call, i).starts_with('{')) return args::Text(call, i);
  return args::Value(call, i).Text();
}

// Copies the lines of another list object; the list is unchanged when it
// fails.
bool Assign(const TCall& call) {
  const std::string name = ObjectName(call, 1);
  TRukObjectManager* manager = ObjectManagerOf(call.Script.Target());
  TRukObjectDataCustom* source = manager ? manager->Find(name) : nullptr;
  if (!source) {
    args::Fail(data_msg::kAssignMissing, name);
  } else if (source->Kind() != TObjectKindNumber::StringList) {
    args::Fail(data_msg::kAssignOtherKind, name);
  } else if (source != &call.Target) {
    Lines(call).Lines() = static_cast<TRukObjectDataStringList*>(source)->Lines().Lines();
  }
  return true;
}

// --- queries ---

bool AskLine(const TCall& call) {
  const int32_t index = args::Int(call, 1);
  if (!Inside(call, index)) {
    args::FailQuery(call, std::string(data_msg::kLineOutside) + std::to_string(index));
    return true;
  }
  AnswerTextAndNumber(call, Lines(call)[static_cast<size_t>(index)]);
  return true;
}

bool AskName(const TCall& call) {
  const int32_t index = args::Int(call, 1);
  if (!Inside(call, index)) {
    args::FailQuery(call, std::string(data_msg::kNameOutside) + std::to_string(index));
    return true;
  }
  args::AnswerStr(call, Lines(call).Name(static_cast<size_t>(index)));
  return true;
}

bool AskValue(const TCall& call) {
  AnswerTextAndNumber(call, Lines(call).Value(args::Text(call, 1)));
  return true;
}

bool AskCount(const TCall& call) {
  args::AnswerInt(call, Count(call));
  return true;
}

// The first line equal to the text in any letter case; -1.
bool IndexOf(const TCall& call) {
  const std::string text = LowerCaseMBCS(args::Text(call, 1));
  const std::vector<std::string>& lines = Lines(call).Lines();
  const auto found =
      std::find_if(lines.begin(), lines.end(), [&](const std::string& line) { return LowerCaseMBCS(line) == text; });
  args::AnswerInt(call, found == lines.end() ? -1 : static_cast<int32_t>(found - lines.begin()));
  return true;
}

bool IndexOfName(const TCall& call) {
  args::AnswerInt(call, Lines(call).IndexOfName(args::Text(call, 1)));
  return true;
}

// The lines with the separator between them (none without one). A text
// longer than a script may hold is not made: the answer is empty.
bool Joined(const TCall& call) {
  const std::string separator = args::Text(call, 1);
  const std::vector<std::string>& lines = Lines(call).Lines();
  size_t size = 0;
  for (const std::string& line : lines) size += line.size() + separator.size();
  if (size > kMaxStringValueBytes + separator.size()) {
    Complain(call, "the joined lines would pass " + std::to_string(kMaxStringValueBytes) + " bytes");
    args::AnswerStr(call, {});
    return true;
  }
  std::string text;
  text.reserve(size);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += separator;
    text += lines[i];
  }
  args::AnswerStr(call, std::move(text));
  return true;
}

constexpr auto kRows = MakeVocabulary<TCall>({
    {"l", Load},       {"stf", Store},   {"a", Append},   {"aa", Insert},   {"ad", AppendPieces},  {"s", Replace},
    {"?s", AskLine},   {"?n", AskName},  {"v", SetValue}, {"?v", AskValue}, {"c", SetCount},       {"?c", AskCount},
    {"d", DeleteLast}, {"dd", DeleteAt}, {"i", Clear},    {"idx", IndexOf}, {"idxn", IndexOfName}, {"sw", Exchange},
    {"sort", Sort},    {"txt", Joined},  {"asn", Assign},
});

}  // namespace

constinit const TVocabulary<TListCall> kListVocabulary{"list", kRows};

}  // namespace vnrun
