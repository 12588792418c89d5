// The general commands: the statements that need no object (declarations,
// evaluation, the object selection, the wait commands, text functions,
// existence tests and thread requests), in four vocabularies. The
// dispatcher offers them every statement that no block, jump or label line
// took.
#pragma once

#include "objects/command_call.h"

namespace vnrun {

extern const TVocabulary<TGeneralCall> kGeneralVariablesVocabulary;
extern const TVocabulary<TGeneralCall> kGeneralTextVocabulary;
extern const TVocabulary<TGeneralCall> kGeneralWaitVocabulary;
extern const TVocabulary<TGeneralCall> kGeneralRegExpVocabulary;

// True when the statement is a general command (it then counts as handled
// even when it failed and reported an error). Needs the interpreter's
// engine context.
bool GeneralCommand(TRukScript& script, const TScriptCommand& command);

}  // namespace vnrun
