/*
 * Draws the fixed sample text through a font slot onto grey, then copies it out fully opaque
 * inside a one-pixel black frame.
 */
#include "shell/config_sample.h"

#include "graphics/argb8888.h"
#include "shell/dialog_messages.h"

namespace vnrun {

TFormImage DrawConfigFontSample(int slot) {
  const int w = kConfigSampleWidth;
  const int h = kConfigSampleHeight;
  TARGB8888 picture(false);
  picture.SetSize(w, h);
  picture.FillRect(0, 0, w, h, 0xFF888888);
  // The cell is the height less 12, which is 28 for a height of 40; drawn at y 6, this leaves 6
  // pixels below.
  const int cell = h - 12;
  picture.DrawText(6, 6, dialog_msg::kFontSample, cell, cell, 0xFFFFFF, slot, false);
  TFormImage out;
  out.Width = w;
  out.Height = h;
  out.Pixels.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    const uint32_t* row = picture.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
      out.Pixels[static_cast<size_t>(y) * w + x] = edge ? 0xFF000000 : (row[x] | 0xFF000000);
    }
  }
  return out;
}

}  // namespace vnrun
