// Setting the eight font slots up from the user settings: each slot's chosen
// face (checked against the slot's font list), as a bitmap font when the
// game data holds "system\font\<name>.of" or "system\font\@<name>.of", else
// as a system font with the decoration layers of its style.
#pragma once

#include <cstdint>

#include "foundation/system_data.h"
#include "graphics/system_font.h"

namespace vnrun {

// The layers of a "Font[%d].Style" bit mask in "Font[%d].StyleColor"
// (0xRRGGBB): the text on layer 15; bit 1 a soft shadow on layer 0; bit 2 a
// one-pixel outline on layers 2 to 5; bit 3 a two-pixel outline on layers 2
// to 9 (over bit 2); bit 0 makes every layer bold.
TFontLayerTable StyleFontLayers(int style, uint32_t styleColour);

// "Font[%d].AA": 0 gives factor 1, 1 gives 2, 2 gives 4, anything else 2.
int FontAAFactor(int setting);

// Sets every slot up; the chosen names are trimmed and replaced as the font
// lists require, and stored back into the record.
void LoadBitmapFonts(TSystemData& record);

}  // namespace vnrun
