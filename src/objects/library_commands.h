// The script commands that call the outside-library services: the general
// commands bmat, bspl, bsub and btra (expressions) and the misc object's
// info query (system information). Each handler takes the interpreter and
// the statement and writes its answer into the result arrays.
#pragma once

#include "script/script_bindings.h"

namespace vnrun {

class TRukScript;

// bmat and bspl: RI[0] = the number of items of the match list, RS[i] =
// item i for the first 16 (bspl is the match list too, not a split).
void RegExpMatchCommand(TRukScript& script, const TScriptCommand& command);
// bsub: RS[0] = the text after the s/// pattern (unchanged without a match).
void RegExpSubstCommand(TRukScript& script, const TScriptCommand& command);
// btra: RS[0] = the text after the tr/// pattern.
void RegExpTransCommand(TRukScript& script, const TScriptCommand& command);
// info: RS[0] = the system-information answer to the query.
void SystemInfoCommand(TRukScript& script, const TScriptCommand& command);

}  // namespace vnrun
