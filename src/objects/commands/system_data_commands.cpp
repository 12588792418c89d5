// sdat: the system-data file and the system-scope variables. s, l and i act
// for the root interpreter while the object-lookup switch (\srct) is set;
// the interpreter itself decides that only a root reads or writes the file.
#include <optional>
#include <string>

#include "foundation/written_files.h"
#include "objects/commands/arguments.h"
#include "objects/commands/system_commands.h"
#include "script/calculator.h"

namespace vnrun {

namespace {

using TCall = TSystemObjectCall;

constexpr char kSystemDataFile[] = "SystemData.dat";

// The file argument; "SystemData.dat" when it is empty.
std::optional<std::string> SystemDataName(const TCall& call) {
  const std::string name = args::Text(call, 1);
  if (name.empty()) return std::string(kSystemDataFile);
  return CheckedSaveDataName(name, call.Arg(0));
}

bool Save(const TCall& call) {
  const std::optional<std::string> name = SystemDataName(call);
  args::AnswerInt(call, name && call.Script.Target().SaveSystemData(*name) ? 1 : 0);
  return true;
}

bool Load(const TCall& call) {
  const std::optional<std::string> name = SystemDataName(call);
  const bool loaded = name && call.Script.Target().LoadSystemData(*name);
  args::AnswerInt(call, loaded ? 1 : 0);
  return true;
}

bool ClearSystemStore(const TCall& call) {
  call.Script.Target().Calculator().Store(TScope::System).Clear();
  return true;
}

bool DeleteFile(const TCall& call) {
  const std::optional<std::string> name = SystemDataName(call);
  bool deleted = false;
  if (name) {
    const std::string path = kSaveDataFolder + *name;
    if (!ReadPathFor(path).empty()) deleted = DeleteWrittenFile(path) && ReadPathFor(path).empty();
  }
  args::AnswerInt(call, deleted ? 1 : 0);
  return true;
}

bool Exists(const TCall& call) {
  const std::optional<std::string> name = SystemDataName(call);
  args::AnswerInt(call, name && !ReadPathFor(kSaveDataFolder + *name).empty() ? 1 : 0);
  return true;
}

constexpr auto kRows = MakeVocabulary<TCall>({
    {"s", Save},
    {"l", Load},
    {"i", ClearSystemStore},
    {"d", DeleteFile},
    {"g", Exists},
    {"?g", Exists},
});

}  // namespace

constinit const TVocabulary<TSystemObjectCall> kSystemDataVocabulary{"sdat", kRows};

}  // namespace vnrun
