// Shift-JIS character codes (a byte, or lead x 256 + trail) to Unicode code
// points for the glyph rasteriser, converted with iconv "CP932" once per code.
#pragma once

#include <cstdint>

namespace vnrun {

// 0 when the code is not a CP932 character.
char32_t SJISCodeToUnicode(uint32_t code);

}  // namespace vnrun
