// The settings dialog's font sample: "０１あい亜永翳麒―「」" drawn through a
// font slot with the engine's font renderer, framed by a black line.
#pragma once

#include "platform/form.h"

namespace vnrun {

inline constexpr int kConfigSampleWidth = 320;
inline constexpr int kConfigSampleHeight = 40;

TFormImage DrawConfigFontSample(int slot);

}  // namespace vnrun
