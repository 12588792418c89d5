// The dialog objects' commands: dlgs (kind 34), the message boxes and the
// forms a script opens; dlg (kind 23), the thread's text-input dialog, which
// is saved with the game. Every dialog empties the input state when it
// closes, so the click that closed it never reaches the game.
#pragma once

#include "objects/command_call.h"

namespace vnrun {

using TDialogsCall = TCommandCall<TRukObjectDataCustom>;

extern const TVocabulary<TDialogsCall> kDialogsVocabulary;
extern const TVocabulary<TDialogsCall> kTextDialogVocabulary;

}  // namespace vnrun
