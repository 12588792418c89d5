// The vocabularies of the engine's own objects: sys (system actions, screen
// scripts, masks, locks, modes, save-header texts, caption and title), dat
// (save files under "SaveData\") and sdat (the system-data file).
#pragma once

#include "objects/command_call.h"
#include "objects/kinds/system_objects.h"

namespace vnrun {

using TSystemObjectCall = TCommandCall<TRukObjectSystemControl>;

extern const TVocabulary<TSystemObjectCall> kSystemVocabulary;
extern const TVocabulary<TSystemObjectCall> kGameDataVocabulary;
extern const TVocabulary<TSystemObjectCall> kSystemDataVocabulary;

}  // namespace vnrun
