// The keyed in-place scrambler of memory buffers, and its string variant for
// archive entry names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vnrun {

// direction 0 scrambles, 1 unscrambles. Only size div 8 whole 64-bit words
// are touched.
void ScrambleBuffer(void* buffer, size_t size, int direction, uint32_t seed);
// Unscrambles the first headSize bytes of a buffer that was scrambled as a
// whole of wholeSize bytes (the key depends on the whole size); headSize is
// a multiple of 8 or wholeSize itself.
void UnscrambleHead(void* buffer, size_t headSize, size_t wholeSize, uint32_t seed);
// The plain reference that the vector version is tested against.
void ScrambleBufferScalar(void* buffer, size_t size, int direction, uint32_t seed);
// Its own inverse: direction does not change the result.
std::string ScrambleString(std::string_view text, int direction, uint32_t seed);

}  // namespace vnrun
