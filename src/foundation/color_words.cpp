/*
 * Channel-wise arithmetic on 0xAARRGGBB words: each function cuts both words into four bytes with
 * Channel, combines each pair of bytes on its own and shifts the result back into the same byte
 * position.
 */
#include "foundation/color_words.h"

#include <algorithm>

namespace vnrun {

namespace {

inline uint32_t Channel(uint32_t c, int shift) { return (c >> shift) & 0xFF; }

}  // namespace

uint32_t ARGBToColorRef(uint32_t argb) {
  // Red and blue trade places and alpha is dropped: 0x80112233 gives 0x02332211.
  return 0x02000000u | (Channel(argb, 0) << 16) | (Channel(argb, 8) << 8) | Channel(argb, 16);
}

uint32_t BlendARGB(uint32_t a, uint32_t b, int w) {
  // A weight outside 0..255 is clamped, so 300 behaves as 255 and gives b exactly.
  const uint32_t wb = static_cast<uint32_t>(std::clamp(w, 0, 255));
  uint32_t r = 0;
  for (int s = 0; s < 32; s += 8) r |= ((Channel(a, s) * (255 - wb) + Channel(b, s) * wb) / 255) << s;
  return r;
}

uint32_t MultiplyARGB(uint32_t a, uint32_t b) {
  uint32_t r = 0;
  for (int s = 0; s < 32; s += 8) r |= (Channel(a, s) * Channel(b, s) / 255) << s;
  return r;
}

uint32_t AddARGBSaturated(uint32_t a, uint32_t b) {
  uint32_t r = 0;
  for (int s = 0; s < 32; s += 8) r |= std::min<uint32_t>(Channel(a, s) + Channel(b, s), 255) << s;
  return r;
}

}  // namespace vnrun
