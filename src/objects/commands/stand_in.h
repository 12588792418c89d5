// The stand-in vocabulary of the kinds whose commands are not built yet.
// It serves any object: a stand-in object records what it received, a
// kind's real object (built before its commands) takes the command and
// leaves its state alone.
#pragma once

#include "objects/command_call.h"
#include "objects/object_stand_in.h"

namespace vnrun {

using TStandInCall = TCommandCall<TRukObjectDataCustom>;

extern const TVocabulary<TStandInCall> kStandInVocabulary;

}  // namespace vnrun
