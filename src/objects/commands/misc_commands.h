// The misc object's commands (kind misc): text codecs, identities, the
// millisecond clock, file-name functions, special folders, files on disk,
// the desktop's opener, system information and the pack slots.
#pragma once

#include "objects/command_call.h"

namespace vnrun {

using TMiscCall = TCommandCall<TRukObjectDataCustom>;

extern const TVocabulary<TMiscCall> kMiscVocabulary;

}  // namespace vnrun
