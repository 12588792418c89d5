// Channel-wise arithmetic on 0xAARRGGBB colour words.
#pragma once

#include <cstdint>

namespace vnrun {

// 0xAARRGGBB to the palette-relative GDI colour 0x02BBGGRR.
uint32_t ARGBToColorRef(uint32_t argb);
// (a * (255 - w) + b * w) div 255 per channel, w 0..255.
uint32_t BlendARGB(uint32_t a, uint32_t b, int w);
// a * b div 255 per channel.
uint32_t MultiplyARGB(uint32_t a, uint32_t b);
// min(a + b, 255) per channel.
uint32_t AddARGBSaturated(uint32_t a, uint32_t b);

}  // namespace vnrun
