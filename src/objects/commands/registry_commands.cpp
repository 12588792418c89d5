// Every command answers ResultInt[0] = 1 when it did its work and 0 when
// it did not (a key or name that is missing, a store that cannot be
// written); a failed command changes nothing.
#include "objects/commands/registry_commands.h"

#include <optional>
#include <string>
#include <vector>

#include "foundation/registry_store.h"
#include "objects/commands/arguments.h"
#include "objects/kinds/list_object.h"
#include "objects/object_manager.h"
#include "objects/object_space.h"

namespace vnrun {

namespace {

using TCall = TRegistryCall;

// The root and key path of arguments 1 and 2.
struct TKeyArgs {
  TRegistryRoot Root;
  std::string Path;
};

TKeyArgs KeyArgs(const TCall& call) {
  const TRegistryRoot root = RegistryRootByName(args::Text(call, 1));
  return {root, args::Text(call, 2)};
}

void Answer(const TCall& call, bool done) { args::AnswerInt(call, done ? 1 : 0); }

bool QueryKey(const TCall& call) {
  const TKeyArgs key = KeyArgs(call);
  Answer(call, call.Engine.Registry && call.Engine.Registry->KeyExists(key.Root, key.Path));
  return true;
}

// An integer answers in ResultInt[0], a text in ResultStr[0] with
// ResultInt[0] = 1.
bool QueryValue(const TCall& call) {
  const TKeyArgs key = KeyArgs(call);
  const std::string name = args::Text(call, 3);
  const std::optional<TRegistryValue> value =
      call.Engine.Registry ? call.Engine.Registry->Value(key.Root, key.Path, name) : std::nullopt;
  if (!value)
    Answer(call, false);
  else if (value->IsInt)
    args::AnswerInt(call, value->Int);
  else
    args::AnswerIntStr(call, 1, value->Text);
  return true;
}

// The names replace the lines of the list object argument 3 names; an
// object of another kind, or none, answers 0 as a missing key does.
template <auto Names>
bool QueryNames(const TCall& call) {
  const TKeyArgs key = KeyArgs(call);
  const std::string listName = args::Value(call, 3).Text();
  TRukObjectManager* manager = ObjectManagerOf(call.Script.Target());
  TRukObjectDataCustom* object = manager ? manager->Find(listName) : nullptr;
  std::optional<std::vector<std::string>> names;
  if (call.Engine.Registry && object && object->Kind() == TObjectKindNumber::StringList)
    names = (call.Engine.Registry->*Names)(key.Root, key.Path);
  if (names) static_cast<TRukObjectDataStringList&>(*object).Lines().Lines() = std::move(*names);
  Answer(call, names.has_value());
  return true;
}

// Makes the missing parents too.
bool CreateKey(const TCall& call) {
  const TKeyArgs key = KeyArgs(call);
  Answer(call, call.Engine.Registry && call.Engine.Registry->CreateKey(key.Root, key.Path));
  return true;
}

// The key must exist: only k makes keys.
bool WriteValue(const TCall& call, bool isInt) {
  const TKeyArgs key = KeyArgs(call);
  const std::string name = args::Text(call, 3);
  TRegistryValue value;
  value.IsInt = isInt;
  if (isInt)
    value.Int = args::Int(call, 4);
  else
    value.Text = args::Text(call, 4);
  Answer(call, call.Engine.Registry && call.Engine.Registry->SetValue(key.Root, key.Path, name, std::move(value)));
  return true;
}

bool WriteText(const TCall& call) { return WriteValue(call, false); }
bool WriteInt(const TCall& call) { return WriteValue(call, true); }

// Only a key without sub-keys goes, with its values.
bool DeleteKey(const TCall& call) {
  const TKeyArgs key = KeyArgs(call);
  Answer(call, call.Engine.Registry && call.Engine.Registry->DeleteKey(key.Root, key.Path));
  return true;
}

bool DeleteValue(const TCall& call) {
  const TKeyArgs key = KeyArgs(call);
  const std::string name = args::Text(call, 3);
  Answer(call, call.Engine.Registry && call.Engine.Registry->DeleteValue(key.Root, key.Path, name));
  return true;
}

constexpr auto kRows = MakeVocabulary<TCall>({
    {"?k", QueryKey},
    {"?v", QueryValue},
    {"?kl", QueryNames<&TRegistryStore::SubKeys>},
    {"?vl", QueryNames<&TRegistryStore::ValueNames>},
    {"k", CreateKey},
    {"vs", WriteText},
    {"vi", WriteInt},
    {"dk", DeleteKey},
    {"dv", DeleteValue},
});

}  // namespace

constinit const TVocabulary<TRegistryCall> kRegistryVocabulary{"registry", kRows};

}  // namespace vnrun
