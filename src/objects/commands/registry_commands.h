// The registry object's commands (kind reg): keys and their text and
// integer values in the per-user registry store the engine context holds.
#pragma once

#include "objects/command_call.h"

namespace vnrun {

using TRegistryCall = TCommandCall<TRukObjectDataCustom>;

extern const TVocabulary<TRegistryCall> kRegistryVocabulary;

}  // namespace vnrun
