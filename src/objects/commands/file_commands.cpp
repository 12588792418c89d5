// file: a name=value text file of the game data, read whole when opened.
// Its answers are texts and their integer readings (0 for a text that is
// no number).
#include "objects/commands/arguments.h"
#include "objects/commands/data_commands.h"
#include "objects/commands/data_messages.h"
#include "script/return_value.h"

namespace vnrun {

namespace {

using TCall = TFileCall;

TFileIOLib& File(const TCall& call) { return call.Target.File(); }

void AnswerTextAndNumber(const TCall& call, std::string text) {
  const int32_t number = TextToIntReading(text);
  args::AnswerIntStr(call, number, std::move(text));
}

// The name is found through the path lists, so a name that leaves the game
// folder is not found; the file then holds nothing.
bool Open(const TCall& call) {
  std::string given;
  const std::string found = args::FoundFile(call, 1, given);
  if (found.empty() || !File(call).Open(found)) {
    File(call).Clear();
    args::Fail(data_msg::kReadFailed, given);
  }
  return true;
}

bool FileName(const TCall& call) {
  args::AnswerStr(call, File(call).FileName());
  return true;
}

bool Value(const TCall& call) {
  AnswerTextAndNumber(call, File(call).GetValue(args::Text(call, 1)));
  return true;
}

bool Line(const TCall& call) {
  AnswerTextAndNumber(call, File(call).GetLine(args::Int(call, 1)));
  return true;
}

bool Count(const TCall& call) {
  args::AnswerInt(call, static_cast<int32_t>(File(call).Lines().Count()));
  return true;
}

bool Close(const TCall& call) {
  File(call).Clear();
  return true;
}

constexpr auto kRows = MakeVocabulary<TCall>({
    {"l", Open},
    {"?l", FileName},
    {"g", Value},
    {"gl", Line},
    {"c", Count},
    {"i", Close},
});

}  // namespace

constinit const TVocabulary<TFileCall> kFileVocabulary{"file", kRows};

}  // namespace vnrun
