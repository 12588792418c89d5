// The scroll-bar vocabulary (kind bar).
#pragma once

#include "objects/command_call.h"
#include "objects/kinds/scroll_bar_object.h"

namespace vnrun {

using TScrollBarCall = TCommandCall<TRukObjectDataScrollBar>;

extern const TVocabulary<TScrollBarCall> kScrollBarVocabulary;

}  // namespace vnrun
