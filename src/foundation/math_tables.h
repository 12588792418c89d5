// Angle tables and the small geometric helpers of the animation player, the
// camera, the image objects and the script math commands.
//
// Coarse angles have 1024 steps per turn, fine angles 4096. Every routine
// that turns a float into an integer first takes a non-finite value as 0 and
// wraps or saturates a huge one, so no input is undefined behaviour.
#pragma once

#include <cstdint>

namespace vnrun {

inline constexpr int kFineAngleSteps = 4096;
inline constexpr int kCoarseAngleSteps = 1024;
inline constexpr int kArcTanShift = 10;  // ratios are scaled by 1 << 10

// The fine tables: sine and cosine of i * pi / 2048.
float FineSin(int i);  // i taken modulo 4096
float FineCos(int i);
// (cosine, sine) pairs in the four arrangements the layered animations use.
enum class TFinePairOrder { CosSin, SinCos, CosNegSin, NegSinCos };
struct TFinePair {
  float a, b;
};
// The pair of angle step i (modulo 4096) in the given arrangement.
TFinePair FinePair(TFinePairOrder order, int i);

// Entry i (modulo 1024) of the coarse sine table, sin(i * pi / 512).
float CoarseSin(int i);
// Entry ratio (0..1023) of the arctangent table: the angle step (0..128, in
// 1024 per turn) whose tangent first reaches ratio / 1024.
int ArcTanEntry(int ratio);

// trunc(radians * 512 / pi) wrapped into 0..1023 (two's complement style, so
// -1 step gives 1023); non-finite angles give 0.
int AngleToIndex(double radians);
double TableSin(double radians);
double TableCos(double radians);
// The direction of (x, y) in 1024 steps per turn (0 along +x, 256 along +y),
// 0..1024. (0, 0) and non-finite coordinates give 0.
int AngleOf(double x, double y);

// trunc(x + 0.5) for x >= 0, else trunc(x - 0.5); saturated to the int32
// range, and 0 for a non-finite x.
int32_t RoundHalfAway(double x);

// Whether (px, py) lies in the convex quadrilateral with corners (xs[i],
// ys[i]) taken in order, in either winding, edges included. A quad whose four
// x or four y values are all equal is never hit.
bool QuadHitTest(const float xs[4], const float ys[4], float px, float py);

}  // namespace vnrun
