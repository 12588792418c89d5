// How much of a picture file its decoder reads, judged from the file's
// first bytes (see foundation/entry_need.h): a header the decoder would
// refuse (a wrong signature, no size, more than 16384 x 16384 pixels) needs
// no more than those first bytes, on which the decoder fails as it would on
// the whole file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/entry_need.h"

namespace vnrun {

// By the lower-cased extension of name, as the animation loader chooses its
// reader: ".bmp", ".png", ".jpg", ".argb", ".b" (an animation), ".m" (a
// motion movie); 0 for a name no reader takes. -1 for all of the file.
int64_t ImageBytesNeeded(const std::string& name, const uint8_t* head, size_t headSize, int64_t size);
TEntryNeed ImageEntryNeed(const std::string& name);

}  // namespace vnrun
