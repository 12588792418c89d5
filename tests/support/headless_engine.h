// A headless engine context for tests: the settings record, and every
// service slot empty until a test installs one.
#pragma once

#include "foundation/system_data.h"
#include "objects/engine.h"

namespace vnrun::test {

struct THeadlessEngine : TEngine {
  THeadlessEngine() : TEngine(GSystemData()) {}
};

}  // namespace vnrun::test
