// The extension object's commands (kind ext): a text handed to the
// application through the interpreter's hooks.
#pragma once

#include "objects/command_call.h"

namespace vnrun {

using TExtensionCall = TCommandCall<TRukObjectDataCustom>;

extern const TVocabulary<TExtensionCall> kExtensionVocabulary;

}  // namespace vnrun
