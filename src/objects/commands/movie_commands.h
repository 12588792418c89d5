// The vocabularies of the two movie kinds: show drives the engine's movie
// player, flash its Flash player. Without the player (a test's engine)
// every command does nothing and every query answers 0 or an empty text.
#pragma once

#include "objects/command_call.h"
#include "objects/kinds/movie_objects.h"

namespace vnrun {

using TMovieCall = TCommandCall<TRukObjectDataMovie>;

extern const TVocabulary<TMovieCall> kMovieVocabulary;
extern const TVocabulary<TMovieCall> kFlashVocabulary;

}  // namespace vnrun
