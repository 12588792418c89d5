// The input object's commands (kind inp): keyboard and mouse queries, keys
// injected into the engine's own input state, the cursor settings the frame
// loop hands on, the keyboard focus moves between clickable objects, and
// which button or scroll bar was clicked last.
#pragma once

#include "objects/command_call.h"

namespace vnrun {

using TInputCall = TCommandCall<TRukObjectDataCustom>;

extern const TVocabulary<TInputCall> kInputVocabulary;

}  // namespace vnrun
