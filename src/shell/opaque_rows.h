// Keeping a copy of a picture's rows up to date, opaque, at the cost of the
// pixels that changed: the start-up banner's image is the compositor's
// screen with its alpha made 0xFF, and from one tick to the next most of it
// stays as it was.
#pragma once

#include <cstdint>

namespace vnrun {

// Pixels [First, Last] of a row; none when First > Last.
struct TRowSpan {
  int First = 0;
  int Last = -1;
  bool Empty() const { return First > Last; }
};

// Makes dst[i] = src[i] | 0xFF000000 for i in [0, n); answers the pixels
// whose value changed.
TRowSpan SyncOpaqueRow(const uint32_t* src, uint32_t* dst, int n);
// The plain version the SSE2 one is tested against.
TRowSpan SyncOpaqueRowScalar(const uint32_t* src, uint32_t* dst, int n);

}  // namespace vnrun
