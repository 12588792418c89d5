// rep: the reader's line rewriting (the root's reader while \srct is set):
// the replace table, its switch, the text-line prefix and the empty-line
// text. The table applies to lines entered after the command.
#include "objects/commands/arguments.h"
#include "objects/commands/data_commands.h"

namespace vnrun {

namespace {

using TCall = TDataPartCall;

// The reader keeps the prefix and the empty-line text in fields of 127
// bytes.
constexpr size_t kLineTextBytes = 127;

TRukReader& Reader(const TCall& call) { return call.Script.Target().Reader(); }

// pattern, replacement, kind: the same pattern in any letter case replaces
// its entry; a kind the reader does not know is kept and does nothing.
bool Add(const TCall& call) {
  std::string pattern = args::Text(call, 1);
  std::string replacement = args::Text(call, 2);
  const int32_t kind = args::Int(call, 3);
  Reader(call).AddReplace(std::move(pattern), std::move(replacement), kind);
  return true;
}

bool Delete(const TCall& call) {
  Reader(call).DeleteReplace(args::Text(call, 1));
  return true;
}

bool Clear(const TCall& call) {
  Reader(call).ClearReplace();
  return true;
}

// 1 switches rewriting on, any other value off.
bool Switch(const TCall& call) {
  Reader(call).SetReplaceEnabled(args::Int(call, 1) == 1);
  return true;
}

bool AskSwitch(const TCall& call) {
  args::AnswerInt(call, Reader(call).ReplaceEnabled() ? 1 : 0);
  return true;
}

bool Prefix(const TCall& call) {
  Reader(call).SetTextLinePrefix(args::CutText(call, 1, kLineTextBytes));
  return true;
}

bool EmptyLineText(const TCall& call) {
  Reader(call).SetEmptyLineText(args::CutText(call, 1, kLineTextBytes));
  return true;
}

constexpr auto kRows = MakeVocabulary<TCall>({
    {"a", Add},
    {"d", Delete},
    {"i", Clear},
    {"lk", Switch},
    {"?lk", AskSwitch},
    {"et", Prefix},
    {"nt", EmptyLineText},
});

}  // namespace

constinit const TVocabulary<TDataPartCall> kReplaceVocabulary{"replace", kRows};

}  // namespace vnrun
