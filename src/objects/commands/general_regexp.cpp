// The general commands over the regular-expression library: match, split,
// substitute and transliterate, each answering in the result arrays. The
// two texts are read in their order (an expression may assign).
#include <string>

#include "objects/commands/arguments.h"
#include "objects/commands/general.h"
#include "objects/libraries/bregexp.h"

namespace vnrun {

namespace {

// bmat and bspl alike: the match list of the pattern over the text (bspl
// is not a split).
bool CmdMatch(const TGeneralCall& call) {
  const std::string pattern = args::Text(call, 1);
  const std::string text = args::Text(call, 2);
  args::AnswerCountAndTexts(call, MatchList(pattern, text));
  return true;
}

// The text after the s/old/new/ command (unchanged without a match).
bool CmdSubst(const TGeneralCall& call) {
  const std::string pattern = args::Text(call, 1);
  const std::string text = args::Text(call, 2);
  args::AnswerStr(call, SubstText(pattern, text));
  return true;
}

// The text after the tr/from/to/ command.
bool CmdTrans(const TGeneralCall& call) {
  const std::string pattern = args::Text(call, 1);
  const std::string text = args::Text(call, 2);
  args::AnswerStr(call, TransText(pattern, text));
  return true;
}

constexpr auto kRows = MakeVocabulary<TGeneralCall>({
    {"bmat", CmdMatch},
    {"bspl", CmdMatch},
    {"bsub", CmdSubst},
    {"btra", CmdTrans},
});

}  // namespace

constinit const TVocabulary<TGeneralCall> kGeneralRegExpVocabulary{"general expressions", kRows};

}  // namespace vnrun
