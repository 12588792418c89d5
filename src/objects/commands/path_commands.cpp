// path: the search folders the interpreter finds data names in (the root's
// while \srct is set), and their lock flag, which a save keeps.
#include "objects/commands/arguments.h"
#include "objects/commands/data_commands.h"

namespace vnrun {

namespace {

using TCall = TDataPartCall;

TRukPath& Paths(const TCall& call) { return call.Script.Target().Path(); }

// An empty name would add the folder "\", which names nothing.
bool Add(const TCall& call) {
  const std::string folder = args::Text(call, 1);
  if (!folder.empty()) Paths(call).AddDirectory(folder);
  return true;
}

// The folder as it was added, with or without its closing "\".
bool Delete(const TCall& call) {
  Paths(call).Remove(TRukPath::DirectoryForm(args::Text(call, 1)));
  return true;
}

bool Clear(const TCall& call) {
  Paths(call).Clear();
  return true;
}

// 1 sets the flag, any other value clears it.
bool Lock(const TCall& call) {
  Paths(call).SetFlag(args::Int(call, 1) == 1 ? 1 : 0);
  return true;
}

bool AskLock(const TCall& call) {
  args::AnswerInt(call, Paths(call).Flag() != 0 ? 1 : 0);
  return true;
}

constexpr auto kRows = MakeVocabulary<TCall>({
    {"a", Add},
    {"d", Delete},
    {"i", Clear},
    {"lk", Lock},
    {"?lk", AskLock},
});

}  // namespace

constinit const TVocabulary<TDataPartCall> kPathVocabulary{"path", kRows};

}  // namespace vnrun
