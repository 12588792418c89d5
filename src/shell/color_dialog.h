// The colour dialog: the colour picker of the font-slot dialog in a form of
// its own, with OK and cancel. Colours are 0xRRGGBB.
#pragma once

#include <cstdint>
#include <optional>

namespace vnrun {

class TDialogHost;

// The colour chosen, or nothing when cancelled.
std::optional<uint32_t> ShowColorDialog(TDialogHost& host, uint32_t color);

}  // namespace vnrun
