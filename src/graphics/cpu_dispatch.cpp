#include "graphics/cpu_dispatch.h"

#include <algorithm>

namespace vnrun {

namespace {

TSimdLevel Detect() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return TSimdLevel::Avx2;
  if (__builtin_cpu_supports("sse2")) return TSimdLevel::Sse2;
  return TSimdLevel::Scalar;
}

// -1: automatic; else a forced TSimdLevel.
int GForced = -1;

// Asked at start-up so that no frame pays for it.
const TSimdLevel GDetected = Detect();

}  // namespace

TSimdLevel DetectedSimdLevel() {
  static const TSimdLevel level = Detect();  // safe even before GDetected is set
  (void)GDetected;
  return level;
}

TSimdLevel ActiveSimdLevel() {
  if (GForced < 0) return DetectedSimdLevel();
  return static_cast<TSimdLevel>(std::min(GForced, static_cast<int>(DetectedSimdLevel())));
}

void ForceSimdLevel(TSimdLevel level) { GForced = static_cast<int>(level); }
void ResetSimdLevel() { GForced = -1; }

const char* SimdLevelName(TSimdLevel level) {
  switch (level) {
    case TSimdLevel::Avx2:
      return "avx2";
    case TSimdLevel::Sse2:
      return "sse2";
    default:
      return "scalar";
  }
}

TSimdLevelScope::TSimdLevelScope(TSimdLevel level) : saved_(GForced) { ForceSimdLevel(level); }
TSimdLevelScope::~TSimdLevelScope() { GForced = saved_; }

}  // namespace vnrun
