// The system-key object's commands (kind skey): the bindings of keys and
// mouse buttons to the engine's actions ("click", "menu", "log", ...) that
// the interpreter polls every frame.
#pragma once

#include "objects/command_call.h"

namespace vnrun {

using TSystemKeyCall = TCommandCall<TRukObjectDataCustom>;

extern const TVocabulary<TSystemKeyCall> kSystemKeyVocabulary;

}  // namespace vnrun
