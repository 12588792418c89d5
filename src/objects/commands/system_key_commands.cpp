#include "objects/commands/system_key_commands.h"

#include <string>
#include <utility>

#include "objects/commands/arguments.h"
#include "objects/engine.h"
#include "screen/input_device.h"

namespace vnrun {

namespace {

// The bindings of the interpreter (its root's while the object-lookup
// switch is set); none when the engine keeps no system keys (tests).
TRukSystemKey* Keys(const TSystemKeyCall& call) {
  return call.Engine.SystemKeysOf ? call.Engine.SystemKeysOf(call.Script.Target()) : nullptr;
}

// \a, code, action, target, number: a key already bound keeps its binding.
// The arguments are evaluated in their order (an expression may assign).
bool CmdAdd(const TSystemKeyCall& call) {
  const int32_t code = args::Int(call, 1);
  std::string action = args::Text(call, 2);
  std::string target = args::Text(call, 3);
  std::string number = std::to_string(args::Int(call, 4));
  if (TRukSystemKey* keys = Keys(call)) keys->Add(code, std::move(action), std::move(target), std::move(number), "");
  return true;
}

bool CmdRemove(const TSystemKeyCall& call) {
  if (TRukSystemKey* keys = Keys(call)) keys->Remove(args::Int(call, 1));
  return true;
}

// Removes every binding and takes the keys out of their lock.
bool CmdClear(const TSystemKeyCall& call) {
  if (TRukSystemKey* keys = Keys(call)) keys->Clear();
  return true;
}

bool CmdLock(const TSystemKeyCall& call) {
  if (TRukSystemKey* keys = Keys(call)) keys->Disabled = args::Flag(call, 1);
  return true;
}

bool QueryLock(const TSystemKeyCall& call) {
  const TRukSystemKey* keys = Keys(call);
  args::AnswerInt(call, keys && keys->Disabled ? 1 : 0);
  return true;
}

constexpr auto kRows = MakeVocabulary<TSystemKeyCall>({
    {"a", CmdAdd},
    {"d", CmdRemove},
    {"i", CmdClear},
    {"lk", CmdLock},
    {"?lk", QueryLock},
});

}  // namespace

constinit const TVocabulary<TSystemKeyCall> kSystemKeyVocabulary{"system key", kRows};

}  // namespace vnrun
