// The general commands: the statements that need no object (declarations,
// evaluation, the object selection, the wait commands, text functions,
// existence tests and thread requests). The dispatcher offers them every
// statement that no block, jump or label line took.
#pragma once

#include "script/script_bindings.h"

namespace vnrun {

class TRukScript;

// True when the statement is a general command (it then counts as handled
// even when it failed and reported an error).
bool GeneralCommand(TRukScript& script, const TScriptCommand& command);

// The groups GeneralCommand tries in turn.
bool VariableCommand(TRukScript& script, const TScriptCommand& command);
bool WaitCommand(TRukScript& script, const TScriptCommand& command);
bool TextCommand(TRukScript& script, const TScriptCommand& command);

}  // namespace vnrun
