// The general commands over the regular-expression library: match, split,
// substitute and transliterate, each answering in the result arrays.
#include "objects/commands/general.h"
#include "objects/library_commands.h"

namespace vnrun {

namespace {

bool CmdMatch(const TGeneralCall& call) {
  RegExpMatchCommand(call.Script, call.Command);
  return true;
}

bool CmdSubst(const TGeneralCall& call) {
  RegExpSubstCommand(call.Script, call.Command);
  return true;
}

bool CmdTrans(const TGeneralCall& call) {
  RegExpTransCommand(call.Script, call.Command);
  return true;
}

constexpr auto kRows = MakeVocabulary<TGeneralCall>({
    {"bmat", CmdMatch},
    {"bspl", CmdMatch},
    {"bsub", CmdSubst},
    {"btra", CmdTrans},
});

}  // namespace

constinit const TVocabulary<TGeneralCall> kGeneralRegExp{"general expressions", kRows};

}  // namespace vnrun
