/*
 * Checks the numeric helpers. They round half away from zero, look up sine and cosine in a
 * 1024-step table and turn directions into table angles. They also hit-test quads, compose
 * row-vector matrices, draw from a shared random table and ease between keys. The random table and
 * its draw index are global: LoadKnownTable, RandomTableLoad and RandomTableFill replace the
 * entries. Each draw moves the index, so every test sets the table and index it relies on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

#include "foundation/easing.h"
#include "foundation/math_tables.h"
#include "foundation/matrix.h"
#include "foundation/random_table.h"
#include "foundation/stream.h"

using namespace vnrun;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Halves move away from zero (2.5 to 3, -2.5 to -3), results saturate at the int32 limits,
// infinity saturates and NaN gives 0.
TEST(MathRounding, HalfAwayFromZeroAndSaturated) {
  struct {
    double x;
    int32_t want;
  } cases[] = {{0.5, 1}, {-0.5, -1}, {2.5, 3},          {-2.5, -3},         {0.49, 0}, {-0.49, 0},
               {1.5, 2}, {-1.4, -1}, {1e20, INT32_MAX}, {-1e20, INT32_MIN}, {kNaN, 0}, {kInf, INT32_MAX}};
  for (const auto& c : cases) EXPECT_EQ(RoundHalfAway(c.x), c.want) << c.x;
}

// A full turn is 1024 table steps, so an angle maps to angle * 512 / pi, truncated and wrapped
// into 0 to 1023.
TEST(MathTables, SineCosineAndIndexWrap) {
  EXPECT_EQ(TableSin(0), 0);
  EXPECT_EQ(TableCos(0), 1);
  EXPECT_NEAR(TableSin(kPi / 2), 1, 1e-6);
  EXPECT_NEAR(TableCos(kPi), -1, 1e-6);
  EXPECT_NEAR(TableSin(-kPi / 2), -1, 1e-6);  // negative angles wrap into the table
  EXPECT_EQ(AngleToIndex(-0.001), 0);         // truncation toward zero
  // -pi/512 * 1.5 is -1.5 steps, which truncates to -1 and wraps to 1023.
  EXPECT_EQ(AngleToIndex(-kPi / 512 * 1.5), 1023);
  EXPECT_EQ(AngleToIndex(2 * kPi * 1e6 + kPi), 512);  // a huge angle keeps its place in the turn
  // Only checks that an angle too large for any exact step still gives the same index each time.
  EXPECT_EQ(AngleToIndex(1e300), AngleToIndex(1e300));
  for (double bad : {kNaN, kInf, -kInf}) {
    EXPECT_EQ(AngleToIndex(bad), 0);
    EXPECT_EQ(TableCos(bad), 1);
  }
  // The fine functions take whole steps: 1024 reaches a sine of 1 and -2048 a cosine of -1.
  EXPECT_FLOAT_EQ(FineSin(1024), 1);
  EXPECT_FLOAT_EQ(FineCos(-2048), -1);
  const TFinePair p = FinePair(TFinePairOrder::NegSinCos, 1024);
  EXPECT_FLOAT_EQ(p.a, -1);
  EXPECT_NEAR(p.b, 0, 1e-6);
}

// AngleOf counts 1024ths of a turn from the positive x axis toward positive y, so (0, 1) is 256
// and (1, -1) is 896; a zero vector and NaN give 0.
TEST(MathTables, AngleOfFollowsTheDirection) {
  struct {
    double x, y;
    int want;
  } cases[] = {{1, 0, 0},    {0, 1, 256},   {-1, 0, 512}, {0, -1, 768}, {1, 1, 128},
               {-1, 1, 384}, {-1, -1, 640}, {1, -1, 896}, {0, 0, 0},    {kNaN, 1, 0}};
  for (const auto& c : cases) EXPECT_EQ(AngleOf(c.x, c.y), c.want) << c.x << "," << c.y;

  EXPECT_EQ(ArcTanEntry(0), 0);
  // The last arctangent entry is an eighth of a turn, the angle of a slope of 1.
  EXPECT_EQ(ArcTanEntry(1023), 128);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> coord(-1000, 1000);
  for (int i = 0; i < 2000; ++i) {
    const double x = coord(rng), y = coord(rng);
    double exact = std::atan2(y, x) * 512 / kPi;
    // atan2 returns -512 to 512 in these units, so negatives are moved up by a turn to compare
    // with AngleOf's range.
    if (exact < 0) exact += 1024;
    const int got = AngleOf(x, y);
    ASSERT_GE(got, 0);
    ASSERT_LE(got, 1024);
    double diff = std::fabs(got - exact);
    // The distance is taken around the circle, so a result of 1024 against an exact 0.3 counts as
    // 0.7 apart, not 1023.7.
    diff = std::min(diff, 1024 - diff);
    ASSERT_LE(diff, 1.0) << x << "," << y;
  }
}

// Both windings of the same square must give the same answers, and points on an edge count as
// inside.
TEST(MathTables, QuadHitTestInEitherWinding) {
  const float cwX[4] = {0, 10, 10, 0}, cwY[4] = {0, 0, 10, 10};
  const float ccwX[4] = {0, 0, 10, 10}, ccwY[4] = {0, 10, 10, 0};  // mirrored
  for (const auto* q : {&cwX, &ccwX}) {
    const float* ys = q == &cwX ? cwY : ccwY;
    EXPECT_TRUE(QuadHitTest(*q, ys, 5, 5));
    EXPECT_TRUE(QuadHitTest(*q, ys, 10, 5));  // an edge counts
    EXPECT_FALSE(QuadHitTest(*q, ys, 11, 5));
    EXPECT_FALSE(QuadHitTest(*q, ys, 5, -0.5f));
  }
  const float lineX[4] = {3, 3, 3, 3}, lineY[4] = {0, 5, 9, 2};
  // Four corners on one vertical line enclose no area, so even a point on that line is outside.
  EXPECT_FALSE(QuadHitTest(lineX, lineY, 3, 4));
  const float diamondX[4] = {5, 10, 5, 0}, diamondY[4] = {0, 5, 10, 5};
  EXPECT_TRUE(QuadHitTest(diamondX, diamondY, 5, 5));
  EXPECT_FALSE(QuadHitTest(diamondX, diamondY, 1, 1));
}

// Vectors are rows multiplied on the left. A rotation parameter of 0.25 is a quarter turn: about
// Z, x goes to y; about Y, x goes to -z; about X, y goes to z.
TEST(MathMatrices, RowVectorConvention) {
  const TVector3 x{1, 0, 0};
  const TVector3 r = VectorTransform(x, MatrixRotateZ(0.25f));
  EXPECT_NEAR(r.x, 0, 1e-6);
  EXPECT_NEAR(r.y, 1, 1e-6);
  const TVector3 ry = VectorTransform(x, MatrixRotateY(0.25f));
  EXPECT_NEAR(ry.z, -1, 1e-6);
  const TVector3 rx = VectorTransform({0, 1, 0}, MatrixRotateX(0.25f));
  EXPECT_NEAR(rx.z, 1, 1e-6);
  // a * b applies a first: translate, then scale.
  const TMatrix m = MatrixMultiply(MatrixTranslate(1, 2, 3), MatrixScale(2, 3, 4));
  // (1,1,1) translated by (1,2,3) is (2,3,4); scaled by (2,3,4) it becomes (4,9,16).
  const TVector3 p = VectorTransform({1, 1, 1}, m);
  EXPECT_FLOAT_EQ(p.x, 4);
  EXPECT_FLOAT_EQ(p.y, 9);
  EXPECT_FLOAT_EQ(p.z, 16);
}

// A shipped table of entries i * 1000003 - 500000000 (negative ones too).
void LoadKnownTable() {
  TMemoryStream s;
  // Each entry is worked out in 64 bits and then narrowed to int32, so small indexes give negative
  // entries.
  for (int i = 0; i < kRandomTableSize; ++i) s.WriteI32(static_cast<int32_t>(i * 1000003LL - 500000000));
  s.SetPosition(0);
  ASSERT_TRUE(RandomTableLoad(&s));
}

TEST(RandomTable, IndexAdvancesOnEveryDrawAndWraps) {
  LoadKnownTable();
  EXPECT_EQ(RandomTableIndex(), 0);
  // A draw first advances the index and then reads that entry, and n = 0 draws 0.
  EXPECT_EQ(TableRandom(0), 0);
  EXPECT_EQ(RandomTableIndex(), 1);
  // Entry 2 is 2000006 - 500000000 = -497999994; C++ % gives -994, and adding 1000 brings it to 6.
  EXPECT_EQ(TableRandom(1000), ((2 * 1000003LL - 500000000) % 1000 + 1000) % 1000);
  // The index is kept modulo 1024, so 1023 + 5 turns reads back as 1023, and the next draw wraps
  // it to 0.
  RandomTableSetIndex(1023 + 1024 * 5);
  EXPECT_EQ(RandomTableIndex(), 1023);
  TableRandom(5);
  EXPECT_EQ(RandomTableIndex(), 0);

  TMemoryStream shortStream;
  shortStream.WriteI32(1);
  shortStream.SetPosition(0);
  EXPECT_FALSE(RandomTableLoad(&shortStream));
  EXPECT_FALSE(RandomTableLoad(nullptr));
  // A failed load leaves the earlier entries in place.
  EXPECT_EQ(RandomTableEntry(5), 5 * 1000003 - 500000000);  // unchanged
}

TEST(RandomTable, RangesHoldForEveryEntry) {
  for (bool shipped : {true, false}) {
    if (shipped)
      LoadKnownTable();
    else
      RandomTableFill();
    for (int i = 0; i < 2048; ++i) {
      // A negative n gives a range centred on zero: -10 gives -5 to 4, and -7 gives -3 to 3.
      const int32_t pos = TableRandom(10), neg = TableRandom(-10), odd = TableRandom(-7);
      ASSERT_TRUE(pos >= 0 && pos <= 9) << pos;
      ASSERT_TRUE(neg >= -5 && neg <= 4) << neg;
      ASSERT_TRUE(odd >= -3 && odd <= 3) << odd;
      const int32_t big = TableRandom(INT32_MIN);
      // For INT32_MIN the modulus is 2^31, so results lie from -2^30 up to but not including 2^30.
      ASSERT_TRUE(big >= -(1 << 30) && big < (1 << 30)) << big;
      const double f = TableRandomFloat(2.5);
      ASSERT_TRUE(f >= 0 && f < 2.5) << f;
    }
  }
}

// The draws against the plain arithmetic of the 64-bit remainder, over
// entries at the edges of the range.
TEST(RandomTable, DrawsMatchTheRemainderOfEachEntry) {
  // The first 13 entries sit at the int32 limits and around plus and minus 2^24. The rest are i *
  // 2654435761 wrapped to 32 bits.
  const int32_t edges[] = {INT32_MIN, INT32_MIN + 1, -16777216, -16777215, -16777214,     -1,       0,
                           1,         16777214,      16777215,  16777216,  INT32_MAX - 1, INT32_MAX};
  TMemoryStream s;
  for (int i = 0; i < kRandomTableSize; ++i) s.WriteI32(i < 13 ? edges[i] : static_cast<int32_t>(i * 2654435761u));
  s.SetPosition(0);
  ASSERT_TRUE(RandomTableLoad(&s));
  auto reference = [](int64_t entry, int64_t n) {
    // The reference works in 64 bits, so negating INT32_MIN cannot overflow.
    const int64_t m = n < 0 ? -n : n;
    const int64_t r = (entry % m + m) % m;
    return n < 0 ? r - m / 2 : r;
  };
  for (int64_t n :
       {int64_t{0xFFFFFF}, int64_t{10}, int64_t{-10}, int64_t{-7}, int64_t{INT32_MAX}, int64_t{INT32_MIN}}) {
    for (int i = 0; i < kRandomTableSize; ++i) {
      // Setting the index one before i makes the next draw read entry i; for i = 0 the index -1
      // must wrap so that entry 0 is read.
      RandomTableSetIndex(i - 1);
      const int64_t entry = RandomTableEntry(i);
      ASSERT_EQ(TableRandom(static_cast<int32_t>(n)), reference(entry, n)) << entry << " " << n;
      if (n == 0xFFFFFF) {
        RandomTableSetIndex(i - 1);
        // The float draw must equal the 0xFFFFFF remainder scaled by 3.75 / 16777215 exactly, and
        // it advances the index just as an integer draw does.
        ASSERT_EQ(TableRandomFloat(3.75), static_cast<double>(reference(entry, n)) * 3.75 / 16777215.0) << entry;
        ASSERT_EQ(RandomTableIndex(), i);
      }
    }
  }
}

// The easing forms take the shape p, the position t, then the end and start values, so p = 0 at t
// = 0.3 from 0 to 10 gives 3. EaseBetween takes the key after, the end key, the start key and the
// key before.
TEST(Easing, ValuesOfEachForm) {
  struct {
    const char* what;
    double got, want;
  } cases[] = {
      {"EaseOut p=0 is the line", EaseOut(0, 0.3, 10, 0), 3},
      {"EaseIn p=0 is the line", EaseIn(0, 0.3, 10, 0), 3},
      {"EaseOut p=1 t=.5", EaseOut(1, 0.5, 1, 0), 1 - std::pow(0.5, 2.4)},
      {"EaseIn p=1 t=.5", EaseIn(1, 0.5, 1, 0), std::pow(0.5, 2.4)},
      {"EaseCurve p=1 is the line", EaseCurve(1, 0.25, 100, 20), 40},
      {"EaseCurve p=.5 steps of 50 (below)", EaseCurve(0.5, 0.3, 100, 0), 0},
      {"EaseCurve p=.5 steps of 50 (above)", EaseCurve(0.5, 0.6, 100, 0), 50},
      {"EaseCurve p=.5 steps downwards", EaseCurve(0.5, 0.6, 0, 100), 50},
      {"EaseBetween starts at a", EaseBetween(1, 1, 1, 0, 9, 5, 2, -3), 2},
      {"EaseBetween ends at b", EaseBetween(1, 1, 1, 1, 9, 5, 2, -3), 5},
      {"EaseBetween flat keys", EaseBetween(1, 1, 1, 0.4, 7, 7, 7, 7), 7},
      {"EaseBetween a=b bulges by a quarter tangent", EaseBetween(1, 1, 1, 0.5, 12, 4, 4, 0),
       4 + 0.5 * 0.25 * (0.25 * 4) + 0.25 * -0.5 * (0.25 * 8)},
      {"every form gives a when a equals b",
       EaseOut(0.7, 0.4, 3, 3) + EaseIn(0.7, 0.4, 3, 3) + EaseCurve(0.2, 0.4, 3, 3), 9},
  };
  for (const auto& c : cases) EXPECT_NEAR(c.got, c.want, 1e-9) << c.what;
  // Shaken positions past the ends still give numbers.
  EXPECT_TRUE(std::isfinite(EaseOut(1, -19, 100, 0)));
  EXPECT_TRUE(std::isfinite(EaseOut(1, 1.5, 100, 0)));
}

// p = 1 is the uniform cubic B-spline over the four keys, p = 0 the straight line from a to b and
// p = 2 the EaseBetween Hermite curve; p = 0.5 mixes the spline and the line half and half.
TEST(Easing, CurveInterpolateBlendsSplineLineAndHermite) {
  const double before = -10, a = 0, b = 30, after = 20;
  for (double t : {0.0, 0.25, 0.5, 0.9}) {
    const double spline = (std::pow(1 - t, 3) * before + (3 * t * t * t - 6 * t * t + 4) * a +
                           (-3 * t * t * t + 3 * t * t + 3 * t + 1) * b + t * t * t * after) /
                          6;
    EXPECT_NEAR(CurveInterpolate(1, t, after, b, a, before), spline, 1e-9) << t;
    EXPECT_NEAR(CurveInterpolate(1.004, t, after, b, a, before), spline, 1e-9) << t;  // 100.4 rounds to 100
    EXPECT_NEAR(CurveInterpolate(0, t, after, b, a, before), a + (b - a) * t, 1e-9) << t;
    EXPECT_NEAR(CurveInterpolate(2, t, after, b, a, before), EaseBetween(1, 1, 1, t, after, b, a, before), 1e-9);
    EXPECT_NEAR(CurveInterpolate(0.5, t, after, b, a, before), 0.5 * spline + 0.5 * (a + (b - a) * t), 1e-9);
  }
  // When all four keys are equal, every blend gives that key.
  EXPECT_EQ(CurveInterpolate(0.3, 0.5, 4, 4, 4, 4), 4);
}

}  // namespace
