// The vocabularies of the kinds built on the message window: the message
// commands (the window and the buttons) and the button commands (the
// buttons alone). A kind lists them after the image commands and ?hit.
#pragma once

#include "objects/command_call.h"
#include "objects/kinds/button_object.h"
#include "objects/kinds/message_object.h"

namespace vnrun {

using TMessageCall = TCommandCall<TRukMessageLikeObject>;
using TButtonCall = TCommandCall<TRukObjectDataButton>;

extern const TVocabulary<TMessageCall> kMessageVocabulary;
extern const TVocabulary<TButtonCall> kButtonVocabulary;

}  // namespace vnrun
