// The vocabularies of the kinds that command one engine part of their
// interpreter: eff its screen compositor (transitions, freeze, back colour),
// log the backlog store, cam its camera. While the object-lookup switch
// (\srct) is set, eff and cam command the root interpreter's parts.
#pragma once

#include "objects/command_call.h"
#include "objects/kinds/system_objects.h"

namespace vnrun {

using TEnginePartCall = TCommandCall<TRukObjectSystemControl>;

extern const TVocabulary<TEnginePartCall> kEffectVocabulary;
extern const TVocabulary<TEnginePartCall> kBacklogVocabulary;
extern const TVocabulary<TEnginePartCall> kCameraVocabulary;

}  // namespace vnrun
