// show (kind 17) and flash (kind 18): each object commands the engine's one
// movie player or Flash player (TEngine::Movie, TEngine::Flash), so an
// object carries only its name and kind.
#pragma once

#include <string>

#include "objects/object_base.h"

namespace vnrun {

class TRukObjectDataMovie : public TRukObjectDataCustom {
 public:
  TRukObjectDataMovie(std::string name, TObjectKindNumber kind) : TRukObjectDataCustom(std::move(name)) {
    kind_ = kind;
    layer_ = 11;
  }
};

}  // namespace vnrun
