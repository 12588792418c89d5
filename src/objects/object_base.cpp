/*
 * Computes each object's key and name hash once, in the constructor, and caches the sine and
 * cosine of the last angle asked.
 */
#include "objects/object_base.h"

#include <cmath>

#include "foundation/sjis.h"

namespace vnrun {

TRukObjectDataCustom::TRukObjectDataCustom(std::string name)
    : name_(std::move(name)), key_(NormalizeName(name_)), nameHash_(static_cast<int32_t>(StringHash(key_))) {}

void TRukObjectDataCustom::SinCos(float radians, float& sine, float& cosine) {
  // The initial 0, 0 and 1 already hold for angle 0, so that angle needs no computing.
  if (radians != radians_) {
    radians_ = radians;
    sine_ = std::sin(radians);
    cosine_ = std::cos(radians);
  }
  sine = sine_;
  cosine = cosine_;
}

}  // namespace vnrun
