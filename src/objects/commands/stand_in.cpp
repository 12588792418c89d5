// The vocabulary of the kinds that are not built yet: it names no keyword
// and takes every command through its fallback.
#include "objects/commands/stand_in.h"

#include "script/ruk_script.h"

namespace vnrun {

namespace {

// Every command except a keyword of five or more characters, which no kind
// has; the tcp kind takes even that.
bool StandInCommand(const TStandInCall& call) {
  const TScriptCommand& command = call.Command;
  TRukObjectDataCustom& object = call.Target;
  if (command.Code == -1 && object.Kind() != TObjectKindNumber::Tcp) return false;
  // A query answers from element 0 of the result arrays: a stand-in has no
  // answer, so they are left empty.
  if ((command.Code & 0xFF) == '?') call.Script.ClearResults();
  if (!dynamic_cast<TRukObjectStandIn*>(&object)) return true;
  size_t n = command.Args ? command.Args->Count() : 0;
  while (n > 1 && command.Arg(n - 1).empty()) --n;
  std::string text;
  for (size_t i = 0; i < n; ++i) {
    if (i) text += ',';
    text += command.Arg(i);
  }
  static_cast<TRukObjectStandIn&>(object).Received.push_back(std::move(text));
  return true;
}

}  // namespace

constinit const TVocabulary<TStandInCall> kStandInVocabulary{"stand-in", {}, StandInCommand};

}  // namespace vnrun
