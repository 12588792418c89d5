// The channel checks of the commands that bind an object to sound channels:
// a channel must be one of the layer's. Without a sound facade (a headless
// engine) there is no layer to check against and every channel passes.
#pragma once

#include <cstdint>

#include "objects/engine.h"
#include "sound/sound.h"

namespace vnrun::args {

inline bool StreamChannelInRange(const TEngine& engine, int32_t channel) {
  return !engine.Sound || (channel >= 0 && channel < engine.Sound->Streams().Count());
}

inline bool EffectChannelInRange(const TEngine& engine, int32_t channel) {
  return !engine.Sound || (channel >= 0 && channel < engine.Sound->Effects().Count());
}

}  // namespace vnrun::args
