// Which instruction set the per-pixel loops use. The processor is asked once
// (on first use, which start-up triggers); tests and benchmarks may force a
// lower level to compare the paths.
#pragma once

#include <atomic>

// A function built twice, for AVX2 and for the baseline, the processor
// picking at load: the same operations, in AVX2's three-operand forms where
// it has them (no FMA, so the floats stay the same). For hot walks whose
// work is too mixed for kernels of their own. GCC only: clang takes the
// attribute on a function's first declaration alone, and the fuzzing build,
// which clang makes, needs no second copy.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define VNRUN_ALSO_FOR_AVX2 [[gnu::target_clones("avx2", "default")]]
#else
#define VNRUN_ALSO_FOR_AVX2
#endif

namespace vnrun {

enum class TSimdLevel { Scalar = 0, Sse2 = 1, Avx2 = 2 };

// What this processor runs (asked once, then cached).
TSimdLevel DetectedSimdLevel();
// Forces a level (clamped to what the processor has); Detected returns to
// the automatic choice.
void ForceSimdLevel(TSimdLevel level);
void ResetSimdLevel();
const char* SimdLevelName(TSimdLevel level);

namespace simd_detail {
// The level in force; -1 until first asked, and again worked out whenever a
// level is forced or reset.
extern std::atomic<int> GActive;
// Out of line, so that the answers after the first cost no saved registers.
[[gnu::noinline]] int FirstActive();
}  // namespace simd_detail

// The level the loops use now: the detected one unless forced. Per-layer
// and per-row callers ask for it, so after the first answer it is one load
// inline.
inline TSimdLevel ActiveSimdLevel() {
  const int level = simd_detail::GActive.load(std::memory_order_relaxed);
  return static_cast<TSimdLevel>(level >= 0 ? level : simd_detail::FirstActive());
}

// Whether the level is known to be AVX2: one load, for the per-layer callers
// that take AVX2 straight away and leave every other answer, the first one
// included, to a general path.
inline bool Avx2KnownActive() {
  return simd_detail::GActive.load(std::memory_order_relaxed) == static_cast<int>(TSimdLevel::Avx2);
}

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
