// A headless engine context for tests: every service slot empty until a
// test installs one, an auto-play timer of its own, and the given settings
// record, or else one of its own (as a fresh process has it).
#pragma once

#include <cstdint>

#include "foundation/system_data.h"
#include "objects/engine.h"

namespace vnrun::test {

struct THeadlessEngineState {
  TSystemData OwnSettings;
  int32_t OwnAutoPlayTimer = 0;
};

struct THeadlessEngine : private THeadlessEngineState, TEngine {
  explicit THeadlessEngine(TSystemData* settings = nullptr)
      : TEngine(settings ? *settings : OwnSettings, OwnAutoPlayTimer) {}
};

}  // namespace vnrun::test
