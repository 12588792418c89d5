#include "graphics/cpu_dispatch.h"

#include <algorithm>
#include <atomic>

namespace vnrun {

namespace {

TSimdLevel Detect() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return TSimdLevel::Avx2;
  if (__builtin_cpu_supports("sse2")) return TSimdLevel::Sse2;
  return TSimdLevel::Scalar;
}

// -1: automatic; else a forced TSimdLevel.
std::atomic<int> GForced{-1};

// Asked at start-up so that no frame pays for it.
const TSimdLevel GDetected = Detect();

}  // namespace

TSimdLevel DetectedSimdLevel() {
  static const TSimdLevel level = Detect();  // safe even before GDetected is set
  (void)GDetected;
  return level;
}

namespace simd_detail {
std::atomic<int> GActive{-1};
}  // namespace simd_detail

namespace {

int Resolve(int forced) {
  const int detected = static_cast<int>(DetectedSimdLevel());
  return forced < 0 ? detected : std::min(forced, detected);
}

void SetForced(int forced) {
  GForced.store(forced, std::memory_order_relaxed);
  simd_detail::GActive.store(Resolve(forced), std::memory_order_relaxed);
}

}  // namespace

int simd_detail::FirstActive() {
  // A level forced meanwhile wins over this first answer.
  int unset = -1;
  const int level = Resolve(GForced.load(std::memory_order_relaxed));
  return GActive.compare_exchange_strong(unset, level, std::memory_order_relaxed) ? level : unset;
}

void ForceSimdLevel(TSimdLevel level) { SetForced(static_cast<int>(level)); }
void ResetSimdLevel() { SetForced(-1); }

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

TSimdLevelScope::TSimdLevelScope(TSimdLevel level) : saved_(GForced.load(std::memory_order_relaxed)) {
  ForceSimdLevel(level);
}
TSimdLevelScope::~TSimdLevelScope() { SetForced(saved_); }

}  // namespace vnrun
