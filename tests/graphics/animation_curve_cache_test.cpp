// The curve cache of the layer passes against the curves it stands for.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "graphics/animation_curve.h"
#include "graphics/animation_plan.h"

namespace vnrun::abmp {
namespace {

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// What the slot holds must be what the curve gives at p, bit for bit: the
// ease of the straight blends, the weights of the sums.
std::string SlotDifference(const TCurveCache& cache, int slot, int curve, int strength, double p) {
  const TCurve expect(curve, strength, p, true);
  if (curve == 2 || curve == 5) {
    for (const bool equal : {false, true}) {
      const double* got = cache.Weights(slot * 2 + (equal ? 1 : 0));
      for (int i = 0; i < 4; ++i)
        if (!SameBits(got[i], expect.Weights(equal)[i])) return "weight " + std::to_string(i);
    }
    return "";
  }
  return SameBits(cache.Ease(slot), expect.Ease()) ? "" : "ease";
}

// Layers of a few sets of key times take turns, and curves of other plans
// take turns in one slot: whatever the order, a curve found is that of the
// progress last asked for, also after an earlier progress comes back, at a
// progress of -0 (a span that runs backwards) and at the cache's first.
TEST(CurveCacheTest, FoundCurvesAreThoseOfTheLastProgress) {
  struct TQuestion {
    int32_t Time, NextTime;
    float T;
  };
  const TQuestion questions[] = {{0, 0, 0.0f},        {0, 100, 30.0f},  {50, 150, 80.0f}, {0, 100, 30.0f},
                                 {0, 250, 30.0f},     {100, 0, 100.0f}, {0, 100, 130.0f}, {0, 100, -5.0f},
                                 {200, 300, 237.25f}, {0, 3, 1.0f}};
  struct TCurveKey {
    int Slot, Curve, Strength;
  };
  // Slots 3 and 7 are shared by curves of other plans.
  const TCurveKey curves[] = {{3, 1, 100}, {3, 2, 37}, {4, 3, 150},  {7, 4, 0},    {7, 5, 200},
                              {9, 2, 150}, {10, 5, 0}, {16, 3, 255}, {21, 2, 100}, {3, 6, 100}};
  TCurveCache cache;
  uint32_t seed = 99;
  auto pick = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % static_cast<uint32_t>(n));
  };
  for (int round = 0; round < 400; ++round) {
    const TQuestion& q = questions[round < 10 ? round : pick(10)];
    const double span = static_cast<double>(q.NextTime) - q.Time;
    double expectP = span != 0 ? (static_cast<double>(q.T) - q.Time) / span : 0;
    if (!(expectP >= 0)) expectP = 0;
    expectP = std::min(expectP, 1.0);
    const double p = cache.Progress(q.Time, q.NextTime, q.T);
    ASSERT_TRUE(SameBits(p, expectP)) << "round " << round;
    for (int k = 0, n = 1 + pick(4); k < n; ++k) {
      const TCurveKey& c = curves[pick(10)];
      cache.Find(c.Slot, TCurveCache::IdOf(c.Curve, c.Strength));
      ASSERT_EQ(SlotDifference(cache, c.Slot, c.Curve, c.Strength, p), "")
          << "round " << round << " curve " << c.Curve << " strength " << c.Strength;
    }
  }
}

}  // namespace
}  // namespace vnrun::abmp
