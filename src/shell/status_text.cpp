/*
 * Draws Shift-JIS status text one character at a time with the system font in the default face.
 * DrawStatusText measures each character, paints a black box of that width and kHeight rows, then
 * draws the glyph on it and advances the pen. DrawStatusLines picks each line's top edge and
 * leaves the drawing to DrawStatusText.
 */
#include "shell/status_text.h"

#include <cstdint>

#include "foundation/sjis.h"
#include "graphics/argb8888.h"
#include "graphics/font_slots.h"
#include "graphics/system_font.h"

namespace vnrun {

namespace {
constexpr int kHeight = 12;
}

int DrawStatusText(TARGB8888& image, int x, int y, const std::string& sjis) {
  TSystemFont font;
  font.SetFaceName(GDefaultFontName());
  int pen = x;
  for (size_t i = 0; i < sjis.size();) {
    // A lead byte that is the last byte of the string is drawn as a one-byte character, so the
    // two-byte read never goes past the end.
    const bool wide = IsMBCSLeadByte(sjis[i]) && i + 1 < sjis.size();
    const std::string ch = sjis.substr(i, wide ? 2 : 1);
    // The lead byte goes high and the trail byte low, so the bytes 0x82, 0xA0 give the code
    // 0x82A0.
    const uint32_t code =
        wide ? (static_cast<uint8_t>(sjis[i]) << 8) | static_cast<uint8_t>(sjis[i + 1]) : static_cast<uint8_t>(sjis[i]);
    i += ch.size();
    int w = 0, h = 0;
    font.TextExtent(ch, kHeight, kHeight, w, h);
    // A character the font measures as zero width still gets 6 pixels (kHeight / 2), so its box is
    // filled and the pen moves on.
    if (w <= 0) w = kHeight / 2;
    image.FillRect(pen, y, pen + w, y + kHeight, 0xFF000000u);
    font.DrawChar(image, pen, y, code, kHeight, kHeight, kStatusTextColour, false);
    pen += w;
  }
  return pen - x;
}

void DrawStatusLines(TARGB8888& image, const std::vector<std::string>& sjisLines) {
  for (size_t i = 0; i < sjisLines.size(); ++i) {
    const int y = i == 0 ? 100 : 150 + 12 * static_cast<int>(i - 1);
    DrawStatusText(image, 20, y, sjisLines[i]);
  }
}

}  // namespace vnrun
