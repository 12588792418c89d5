// Text conversions that script commands reach: hexadecimal, a 16-bit CRC,
// and full-width / half-width Shift-JIS conversion.
#pragma once

#include <string>
#include <string_view>

namespace vnrun {

std::string HexEncode(std::string_view bytes);  // low nibble first
std::string HexDecode(std::string_view text);   // first character = low nibble
std::string HexConvert(std::string_view text, bool decode);
std::string CRC16Hex(std::string_view bytes);  // four uppercase digits
std::string ToFullWidth(std::string_view text);
std::string ToHalfWidth(std::string_view text);

}  // namespace vnrun
