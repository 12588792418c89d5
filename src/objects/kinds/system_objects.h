// sys (kind 1), dat (kind 2) and sdat (kind 3): the engine's own objects.
// What their commands change lives in the interpreter (its run state and
// stores) and in the files under "SaveData\", so an object carries only its
// name and kind.
#pragma once

#include <string>

#include "objects/object_base.h"

namespace vnrun {

class TRukObjectSystemControl : public TRukObjectDataCustom {
 public:
  TRukObjectSystemControl(std::string name, TObjectKindNumber kind) : TRukObjectDataCustom(std::move(name)) {
    kind_ = kind;
  }
};

}  // namespace vnrun
