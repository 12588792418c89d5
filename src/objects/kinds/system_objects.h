// The objects whose commands act on parts of the engine or of their
// interpreter: sys (kind 1), dat (kind 2) and sdat (kind 3), and eff, log,
// cam, rep, path, slog and flog. What their commands change lives in the
// interpreter (its run state, stores, reader, search folders), in the
// engine's parts (compositor, backlog, camera, label logs) and in the files
// under "SaveData\", so an object carries only its name and kind and saves
// nothing.
#pragma once

#include <cstdint>
#include <string>

#include "objects/object_base.h"

namespace vnrun {

class TRukObjectSystemControl : public TRukObjectDataCustom {
 public:
  TRukObjectSystemControl(std::string name, TObjectKindNumber kind, uint8_t layer = 0)
      : TRukObjectDataCustom(std::move(name)) {
    kind_ = kind;
    layer_ = layer;
  }
};

}  // namespace vnrun
