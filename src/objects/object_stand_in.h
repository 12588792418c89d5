// Inert objects for the kinds that are not built yet: they take the
// commands sent to them and remember each one, so a caller can see what
// reached an object.
#pragma once

#include <string>
#include <vector>

#include "objects/object_base.h"

namespace vnrun {

class TRukObjectStandIn : public TRukObjectDataCustom {
 public:
  TRukObjectStandIn(std::string name, TObjectKindNumber kind, uint8_t layer) : TRukObjectDataCustom(std::move(name)) {
    kind_ = kind;
    layer_ = layer;
  }
  // Each command received: the argument items joined with ',' (trailing
  // empty items dropped).
  std::vector<std::string> Received;
};

}  // namespace vnrun
