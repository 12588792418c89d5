// Which instruction set the per-pixel loops use. The processor is asked once
// (on first use, which start-up triggers); tests and benchmarks may force a
// lower level to compare the paths.
#pragma once

namespace vnrun {

enum class TSimdLevel { Scalar = 0, Sse2 = 1, Avx2 = 2 };

// What this processor runs (asked once, then cached).
TSimdLevel DetectedSimdLevel();
// The level the loops use now: the detected one unless forced.
TSimdLevel ActiveSimdLevel();
// Forces a level (clamped to what the processor has); Detected returns to
// the automatic choice.
void ForceSimdLevel(TSimdLevel level);
void ResetSimdLevel();
const char* SimdLevelName(TSimdLevel level);

// Picks the table of a family of kernels for the active level.
template <class T>
const T& PickKernels(const T& scalar, const T& sse2, const T& avx2) {
  switch (ActiveSimdLevel()) {
    case TSimdLevel::Avx2:
      return avx2;
    case TSimdLevel::Sse2:
      return sse2;
    default:
      return scalar;
  }
}

// Forces a level for one scope (tests, benchmarks).
class TSimdLevelScope {
 public:
  explicit TSimdLevelScope(TSimdLevel level);
  ~TSimdLevelScope();
  TSimdLevelScope(const TSimdLevelScope&) = delete;
  TSimdLevelScope& operator=(const TSimdLevelScope&) = delete;

 private:
  int saved_;
};

}  // namespace vnrun
