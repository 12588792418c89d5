// The vocabularies of the two sound kinds: snd commands a channel of the
// stream layer, dsnd one of the effect layer; the channel is the object's
// element index. Both layers ignore channels they do not have, and a query
// about such a channel answers 0 and an empty text.
#pragma once

#include <string>

#include "objects/command_call.h"
#include "objects/kinds/sound_objects.h"

namespace vnrun {

using TStreamSoundCall = TCommandCall<TRukObjectDataSound>;
using TEffectSoundCall = TCommandCall<TRukObjectDataDirectSound>;

extern const TVocabulary<TStreamSoundCall> kStreamSoundVocabulary;
extern const TVocabulary<TEffectSoundCall> kEffectSoundVocabulary;

namespace sound_answer {

// A layer's channel state (0 no file, 1 stopped, 2 playing, 3 looping) as
// the "gp" queries name it.
inline std::string StateName(int state) {
  switch (state) {
    case 1:
      return "Stop";
    case 2:
      return "Play";
    case 3:
      return "LoopPlay";
    default:
      return "NoFile";
  }
}

// The same state as "?p" answers it: 0 stopped or without file, 1 playing,
// 2 looping.
inline int32_t Playing(int state) { return state >= 2 ? state - 1 : 0; }

}  // namespace sound_answer

}  // namespace vnrun
