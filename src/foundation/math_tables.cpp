#include "foundation/math_tables.h"

#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace vnrun {

namespace {

struct TAngleTables {
  std::array<float, kFineAngleSteps> fineSin{};
  std::array<float, kFineAngleSteps> fineCos{};
  std::array<float, kCoarseAngleSteps> coarseSin{};
  std::array<uint8_t, kCoarseAngleSteps> arcTan{};

  TAngleTables() {
    const double pi = std::numbers::pi;
    for (int i = 0; i < kFineAngleSteps; ++i) {
      fineSin[i] = static_cast<float>(std::sin(i * pi / 2048));
      fineCos[i] = static_cast<float>(std::cos(i * pi / 2048));
    }
    for (int i = 0; i < kCoarseAngleSteps; ++i) coarseSin[i] = static_cast<float>(std::sin(i * pi / 512));
    // Entry r holds the first step whose tangent (scaled by 1024, rounded)
    // reaches r; ratios beyond step 127 hold 128 (45 degrees).
    arcTan.fill(128);
    int from = 0;
    for (int i = 0; i < 128; ++i) {
      const int to = static_cast<int>(std::lround(std::tan(i * pi / 512) * 1024));
      for (int r = from; r <= to && r < kCoarseAngleSteps; ++r) arcTan[r] = static_cast<uint8_t>(i);
      from = to + 1;
    }
  }
};

const TAngleTables& Tables() {
  static const TAngleTables tables;
  return tables;
}

// Makes sure the tables exist before main, as at program start.
[[maybe_unused]] const TAngleTables& kBuiltAtStart = Tables();

}  // namespace

float FineSin(int i) { return Tables().fineSin[static_cast<unsigned>(i) & (kFineAngleSteps - 1)]; }
float FineCos(int i) { return Tables().fineCos[static_cast<unsigned>(i) & (kFineAngleSteps - 1)]; }

TFinePair FinePair(TFinePairOrder order, int i) {
  const float c = FineCos(i), s = FineSin(i);
  switch (order) {
    case TFinePairOrder::CosSin:
      return {c, s};
    case TFinePairOrder::SinCos:
      return {s, c};
    case TFinePairOrder::CosNegSin:
      return {c, -s};
    case TFinePairOrder::NegSinCos:
      return {-s, c};
  }
  return {c, s};
}

float CoarseSin(int i) { return Tables().coarseSin[static_cast<unsigned>(i) & (kCoarseAngleSteps - 1)]; }

int ArcTanEntry(int ratio) {
  if (ratio < 0) ratio = 0;
  if (ratio >= kCoarseAngleSteps) ratio = kCoarseAngleSteps - 1;
  return Tables().arcTan[ratio];
}

int AngleToIndex(double radians) {
  const double steps = radians * 512 / std::numbers::pi;
  if (!std::isfinite(steps)) return 0;
  // fmod keeps the integer part modulo 1024 exactly, so the wrap is the one
  // of the plain truncation for every angle.
  const auto i = static_cast<int>(std::fmod(steps, 1024.0));
  return static_cast<int>(static_cast<unsigned>(i) & (kCoarseAngleSteps - 1));
}

double TableSin(double radians) { return CoarseSin(AngleToIndex(radians)); }
double TableCos(double radians) { return CoarseSin(AngleToIndex(radians) + 256); }

int AngleOf(double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return 0;
  const double ax = std::fabs(x), ay = std::fabs(y);
  if (ax == 0 && ay == 0) return 0;
  // Within the octant, the step from the ratio of the smaller coordinate to
  // the larger one (at most 1, so the scaled ratio fits the table).
  const bool steep = ay > ax;
  const double ratio = steep ? ax / ay : ay / ax;
  const int t = ArcTanEntry(static_cast<int>(ratio * (1 << kArcTanShift)));
  const int inQuadrant = steep ? 256 - t : t;  // 0..256 from the x axis
  if (x >= 0 && y >= 0) return inQuadrant;
  if (x < 0 && y >= 0) return 512 - inQuadrant;
  if (x < 0) return 512 + inQuadrant;
  return 1024 - inQuadrant;
}

int32_t RoundHalfAway(double x) {
  if (std::isnan(x)) return 0;
  const double r = x >= 0 ? std::trunc(x + 0.5) : std::trunc(x - 0.5);
  if (r >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (r <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

bool QuadHitTest(const float xs[4], const float ys[4], float px, float py) {
  if (xs[0] == xs[1] && xs[1] == xs[2] && xs[2] == xs[3]) return false;
  if (ys[0] == ys[1] && ys[1] == ys[2] && ys[2] == ys[3]) return false;
  bool anyPositive = false, anyNegative = false;
  for (int i = 0; i < 4; ++i) {
    const int j = (i + 1) & 3;
    const double ex = double(xs[j]) - xs[i], ey = double(ys[j]) - ys[i];
    const double cross = ex * (double(py) - ys[i]) - ey * (double(px) - xs[i]);
    if (cross > 0) anyPositive = true;
    if (cross < 0) anyNegative = true;
    if (std::isnan(cross)) return false;
  }
  // A mirrored object's quad runs the other way round: a point inside has
  // every cross product of one sign, whichever sign that is.
  return !(anyPositive && anyNegative);
}

}  // namespace vnrun
