// Conversion of image rows into a locked display surface (32-bit with alpha
// forced to 255, 24-bit B G R, 16-bit 5-6-5 when the green mask is 0x07E0,
// else 5-5-5). Surface rows run top-down; the alternate-line switch applies
// to surface rows.
#pragma once

#include "graphics/argb8888.h"
#include "platform/display.h"

namespace vnrun {

// Converts the image's rectangle (sL, sT)-(sR, sB) into the surface at
// (dx, dy), clipped to both. Always answers true; an unknown bit count
// converts nothing.
bool ARGBConvertSurfaceRows(const TARGB8888* image, const TSurfaceDesc& desc, int dx, int dy, int sL, int sT, int sR,
                            int sB);

}  // namespace vnrun
