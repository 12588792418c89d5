// Windows icon files (".ico"): the largest picture of the file, decoded
// with the image loaders (a PNG, or a device-independent bitmap whose
// transparency mask follows its colours).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "graphics/argb8888.h"

namespace vnrun {

// nullptr when the bytes are no icon or its picture cannot be decoded.
std::unique_ptr<TARGBBitmap> DecodeIconBitmap(const uint8_t* data, size_t size);

}  // namespace vnrun
