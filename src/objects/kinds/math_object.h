// math (kind 27): its commands compute from their arguments alone, so the
// object carries only its name.
#pragma once

#include <string>

#include "objects/object_base.h"

namespace vnrun {

class TRukObjectMath : public TRukObjectDataCustom {
 public:
  explicit TRukObjectMath(std::string name) : TRukObjectDataCustom(std::move(name)) { kind_ = TObjectKindNumber::Math; }
};

}  // namespace vnrun
