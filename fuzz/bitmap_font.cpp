// Feeds arbitrary bytes to the ".of" bitmap-font reader and draws with what
// it accepts: the first four bytes choose the drawing (cell size, colour,
// writing direction), the rest is the glyph set. Damaged sets must draw
// nothing; every set must stay inside its sheets and the target.
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/stream.h"
#include "graphics/argb8888.h"
#include "graphics/bitmap_font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const int width = data[0] % 48, height = data[1] % 48;
  const uint32_t colour = 0x01010101u * data[2] | 0x80000000u;
  const bool vertical = data[3] & 1;
  vnrun::TMemoryStream set(data + 4, size - 4);
  vnrun::TMemoryStream copy(data + 4, size - 4);
  const vnrun::TBitmapFont font(vertical ? nullptr : &set, vertical ? &copy : nullptr);

  vnrun::TARGB8888 image(false);
  image.SetSize(40, 30);
  // Half the target transparent, half opaque: both blends.
  image.FillRect(20, 0, 40, 30, 0xFF102030);
  const uint32_t codes[] = {0x20, 'A', 0x8140, 0x82A0, 0x889F, 0x9FFC, 0xE040, 0xFFFF, 0xA0A0, 0x00};
  int n = 0;
  for (uint32_t code : codes) {
    int w = 0, h = 0;
    font.GlyphSize(code, width, height, vertical, w, h);
    if (w < 0 || h < 0) __builtin_trap();
    const int cell = vertical ? font.Set(true).CellWidth() : font.Set(false).CellWidth();
    const int cellH = vertical ? font.Set(true).CellHeight() : font.Set(false).CellHeight();
    font.DrawChar(image, -6 + 7 * n, -4 + 5 * n, code, width, height, colour, vertical);
    font.DrawChar(image, 3 * n, 2 * n, code, cell, cellH, colour, vertical);
    ++n;
  }
  return 0;
}
