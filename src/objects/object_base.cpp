#include "objects/object_base.h"

#include "foundation/sjis.h"

namespace vnrun {

TRukObjectDataCustom::TRukObjectDataCustom(std::string name)
    : name_(std::move(name)), nameHash_(static_cast<int32_t>(StringHash(NormalizeName(name_)))) {}

void TRukObjectDataCustom::SetTransform(float angle, float scaleY, float scaleX, float offsetY, float offsetX) {
  Angle = angle;
  ScaleY = scaleY;
  ScaleX = scaleX;
  OffsetY = offsetY;
  OffsetX = offsetX;
}

}  // namespace vnrun
