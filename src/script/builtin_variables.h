// The reserved variables every interpreter registers in its game store.
#pragma once

#include "script/value_store.h"

namespace vnrun {

// Declares the reserved variables at level 0 of the game store: the
// read-only system objects ("sys", "dat", ..., "llog" of kind "slog", one
// "snd" per stream channel and one "dsnd" per effect channel, all made
// through the store's create callback), the result arrays (ResultInt,
// ResultStr, ResultObj of 16 elements, ResultStopInt, ResultClkInt,
// ResultBtn, ResultBtnInt and ResultBtnStr), NULL and NIL, #quot, the save
// file names, SelfFilePath and SelfFileName (kept up to date by the
// interpreter), the _lk* lock bits and the _st* sound groups. The caller
// empties the stores and the object manager first.
void RegisterReservedVariables(TValue& game, int streamChannelCount, int effectChannelCount);

}  // namespace vnrun
