// The script command that calls the system-information library: the misc
// object's info query. It takes the interpreter and the statement and
// writes its answer into the result arrays. (The expression words are the
// general commands of objects/commands/general_regexp.cpp.)
#pragma once

#include "script/script_bindings.h"

namespace vnrun {

class TRukScript;

// info: RS[0] = the system-information answer to the query.
void SystemInfoCommand(TRukScript& script, const TScriptCommand& command);

}  // namespace vnrun
