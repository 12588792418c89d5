// The stand-in vocabulary of the kinds that are not built yet.
#pragma once

#include "objects/command_call.h"
#include "objects/object_stand_in.h"

namespace vnrun {

using TStandInCall = TCommandCall<TRukObjectStandIn>;

extern const TVocabulary<TStandInCall> kStandInVocabulary;

// Exchanges what two stand-ins received.
bool StandInSwap(TRukObjectStandIn& a, TRukObjectStandIn& b);

}  // namespace vnrun
