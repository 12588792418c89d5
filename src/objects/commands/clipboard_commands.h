// The clipboard object's commands (kind clip): texts and list objects to and
// from the desktop's text clipboard.
#pragma once

#include "objects/command_call.h"

namespace vnrun {

using TClipboardCall = TCommandCall<TRukObjectDataCustom>;

extern const TVocabulary<TClipboardCall> kClipboardVocabulary;

}  // namespace vnrun
