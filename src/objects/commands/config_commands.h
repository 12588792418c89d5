// The settings object's commands (kind cfg): scripts read and change the
// user settings of the live settings record and read their defaults. A
// change the running engine must apply (display, volumes, fonts, caches)
// goes through the interpreter's settings callback.
#pragma once

#include "objects/command_call.h"

namespace vnrun {

using TConfigCall = TCommandCall<TRukObjectDataCustom>;

extern const TVocabulary<TConfigCall> kConfigVocabulary;

}  // namespace vnrun
