// Where a layer's rectangle lands: its local placement (anchor, scale, the
// three rotations, position, factor) and then the animation's matrix, for
// the four corners at once. SSE2 takes the corners as its four lanes with
// the operations of the plain version in the same order, so both give the
// same floats.
#pragma once

#include <cmath>

#include "foundation/matrix.h"

namespace vnrun {

struct TLayerRotation {
  float c = 1, s = 0;
  bool on = false;
  TLayerRotation() = default;
  // No rotation for 0 or a turn that is not a number; most layers never
  // turn, so that test stays inline.
  explicit TLayerRotation(float turns) {
    if (turns != 0 && std::isfinite(turns)) Turn(turns);
  }

 private:
  void Turn(float turns);
};

struct TLayerPlacement {
  float ax = 0, ay = 0, sx = 1, sy = 1, x = 0, y = 0, factor = 1;
  TLayerRotation r2, r3, rz;
  // One point of the rectangle, before the animation's matrix.
  TVector3 Apply(float px, float py) const {
    TVector3 v{(px - ax) * sx, (py - ay) * sy, 0};
    if (r2.on) v = {v.x, v.y * r2.c - v.z * r2.s, v.y * r2.s + v.z * r2.c};
    if (r3.on) v = {v.x * r3.c + v.z * r3.s, v.y, -v.x * r3.s + v.z * r3.c};
    if (rz.on) v = {v.x * rz.c - v.y * rz.s, v.x * rz.s + v.y * rz.c, v.z};
    v.x += x;
    v.y += y;
    if (factor != 1) v = {v.x * factor, v.y * factor, v.z * factor};
    return v;
  }
  // The same placement as a matrix, for the layers of a sub-animation.
  TMatrix Matrix() const;
};

// The source corners of a layer's rectangle r (x, y, width, height) moved by
// its source anchor (0..8: thirds of the width and height, halved); a rectangle
// of all zeros takes the image's size (imageW, imageH) when it has an image.
void SourceCorners(const float* r, bool hasImage, float imageW, float imageH, int anchor, float* u, float* v);
void SourceCornersScalar(const float* r, bool hasImage, float imageW, float imageH, int anchor, float* u, float* v);

// Whether the corners' bounding box meets [0, width) x [0, height); corners
// that are not numbers count for nothing.
bool CornersMeet(const float* x, const float* y, float width, float height);
bool CornersMeetScalar(const float* x, const float* y, float width, float height);

// The corners (0, 0), (w, 0), (w, h), (0, h) placed and transformed by m.
void PlaceCorners(const TLayerPlacement& placement, float w, float h, const TMatrix& m, float* x, float* y);
// The plain version the SSE2 one is tested against.
void PlaceCornersScalar(const TLayerPlacement& placement, float w, float h, const TMatrix& m, float* x, float* y);

}  // namespace vnrun
