/*
 * Reads a whole text as a signed decimal integer; a stray byte, a missing digit or a value outside
 * the 32-bit range gives 0.
 */
#include "script/return_value.h"

namespace vnrun {

int32_t TextToIntReading(std::string_view text) {
  if (text.empty()) return 0;
  size_t i = 0;
  bool negative = false;
  if (text[0] == '-' || text[0] == '+') {
    negative = text[0] == '-';
    i = 1;
  }
  if (i >= text.size()) return 0;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return 0;
    v = v * 10 + (c - '0');
    // Stops once the magnitude passes 2^31, so long digit runs cannot overflow; 2147483648 still
    // passes, giving INT32_MIN for "-2147483648" and 0 for "+2147483648".
    if (v > int64_t{0x80000000}) return 0;
  }
  if (negative) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return 0;
  return static_cast<int32_t>(v);
}

}  // namespace vnrun
