// The general commands over the regular-expression library: match, split,
// substitute and transliterate, each answering in the result arrays.
#include "objects/commands/arguments.h"
#include "objects/commands/general.h"
#include "objects/libraries/bregexp.h"

namespace vnrun {

namespace {

// bmat and bspl alike: the match list of the pattern over the text (bspl
// is not a split).
bool CmdMatch(const TGeneralCall& call) {
  args::AnswerCountAndTexts(call, MatchList(args::Text(call, 1), args::Text(call, 2)));
  return true;
}

// The text after the s/old/new/ command (unchanged without a match).
bool CmdSubst(const TGeneralCall& call) {
  args::AnswerStr(call, SubstText(args::Text(call, 1), args::Text(call, 2)));
  return true;
}

// The text after the tr/from/to/ command.
bool CmdTrans(const TGeneralCall& call) {
  args::AnswerStr(call, TransText(args::Text(call, 1), args::Text(call, 2)));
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
