/*
 * Makes a 32-character uppercase hexadecimal string from 16 random bytes. The bytes come from
 * getrandom, or from std::random_device when getrandom fails before filling all 16.
 */
#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <random>
#include <string>

#include "foundation/file_io_lib.h"

namespace vnrun {

namespace {

// 16 bytes from the kernel's generator; random_device (itself backed by the
// operating system) when getrandom is unavailable.
void RandomBytes(uint8_t (&bytes)[16]) {
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    got += static_cast<size_t>(n);
  }
  // A partial fill from getrandom is discarded, and all 16 bytes are refilled from random_device.
  if (got == sizeof bytes) return;
  std::random_device device;
  for (size_t i = 0; i < sizeof bytes; i += 4) {
    const uint32_t r = device();
    // Each 32-bit draw fills four bytes, lowest byte first, so 16 bytes take four draws.
    for (size_t k = 0; k < 4; ++k) bytes[i + k] = static_cast<uint8_t>(r >> (8 * k));
  }
}

}  // namespace

std::string NewUniqueIdString() {
  uint8_t bytes[16];
  RandomBytes(bytes);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out(32, '0');
  for (int i = 0; i < 16; ++i) {
    // The high nibble comes first, so byte 0xA7 becomes "A7".
    out[2 * i] = kHex[bytes[i] >> 4];
    out[2 * i + 1] = kHex[bytes[i] & 15];
  }
  return out;
}

}  // namespace vnrun
