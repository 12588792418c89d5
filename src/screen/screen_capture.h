// The frozen picture a built-in screen stands on: the thread's frame drawn
// once more without advancing, copied opaque, optionally tinted.
#pragma once

#include <cstdint>

#include "graphics/argb8888.h"

namespace vnrun {

class TARGB8888CellDraw;
class TScreenPort;

class TScreenCapture {
 public:
  // Empties the draw queue, redraws the thread's frame and keeps a copy of
  // it with alpha 255 everywhere; a colour that is not 0 is blended over the
  // whole copy (blend mode 2, full opacity).
  void Take(TScreenPort& port, uint32_t blendColour);
  void Clear() { image_.Clear(); }
  bool Taken() const { return image_.HasPixels(); }
  const TARGB8888& Image() const { return image_; }
  // Queues the copy over the whole screen at depth -1000 in blend mode 2.
  void Draw(TARGB8888CellDraw& target) const;

 private:
  TARGB8888 image_{false};
};

}  // namespace vnrun
