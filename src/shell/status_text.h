// The text of the stopped and script-error displays, drawn with the
// engine's own glyph renderer over the frame: light yellow on black, 12
// pixels high, in the game's default face.
#pragma once

#include <string>
#include <vector>

namespace vnrun {

class TARGB8888;

inline constexpr uint32_t kStatusTextColour = 0xFFFFFF88u;  // RGB(255, 255, 136)

// Line 0 at (20, 100), line 1 at (20, 150), every further line 12 pixels
// below the one before: the layout of both displays.
void DrawStatusLines(TARGB8888& image, const std::vector<std::string>& sjisLines);
// One line of Shift-JIS text with its top-left corner at (x, y) on a black
// background; the width drawn.
int DrawStatusText(TARGB8888& image, int x, int y, const std::string& sjis);

}  // namespace vnrun
