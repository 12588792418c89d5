// The command code of a statement: its keyword packed into an i32.
#pragma once

#include <cstdint>
#include <string_view>

namespace vnrun {

// The keyword lower-cased (ASCII), with every backslash and every byte of
// code 32 or below removed; one to four remaining bytes are packed with the
// first in the lowest byte ("if" is 0x6669), five or more give -1, none 0.
constexpr int32_t CommandCode(std::string_view keyword) {
  uint32_t code = 0;
  int n = 0;
  for (char ch : keyword) {
    auto c = static_cast<uint8_t>(ch);
    if (c <= 32 || c == '\\') continue;
    if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c + 32);
    if (n == 4) return -1;
    code |= uint32_t{c} << (8 * n);
    ++n;
  }
  return static_cast<int32_t>(code);
}

}  // namespace vnrun
