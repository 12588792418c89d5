/*
 * Checks TCamera's easing curves, its immediate and timed moves under Advance, the shake mode that
 * draws from the global random table, and its fixed-size stream record. Ease takes a time on a 0
 * to 1024 scale, and TCamera reports position in whole units and zoom and angle in thousandths.
 * Shake tests call RandomTableFill first because the shake reads that table and moves its index.
 * The record test saves, reloads and saves again, then checks that two cameras keep agreeing after
 * further Advance calls.
 */
#include "graphics/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "foundation/random_table.h"
#include "foundation/stream.h"

namespace vnrun {
namespace {

TEST(Camera, EaseCurvesMeetTheirEnds) {
  for (uint8_t mode : {0, 1, 2, 3, 4, 5, 7, 200}) {
    // At t = 1024 every mode, including the unlisted 200, lands exactly on the end value.
    EXPECT_EQ(TCamera::Ease(-300, 500, mode, 1024), 500) << int(mode);
    if (mode != 0) {
      EXPECT_EQ(TCamera::Ease(-300, 500, mode, 0), -300) << int(mode);
    }
  }
  // Mode 0 holds the start value until t reaches 1024, which is why the loop above skips its t = 0
  // check.
  EXPECT_EQ(TCamera::Ease(0, 1000, 0, 1023), 0) << "mode 0 jumps at the end";
  // Mode 1 is linear: 256 of 1024 over a span of 1024 gives 256.
  EXPECT_EQ(TCamera::Ease(0, 1024, 1, 256), 256);
  // Mode 3 starts fast, mode 4 slow: at the middle they lie on either side.
  const int32_t fast = TCamera::Ease(0, 1024, 3, 512), slow = TCamera::Ease(0, 1024, 4, 512);
  // Mode 4 at the middle follows 1024 x 0.5^2.4, which is about 194; mode 3 mirrors it at 1024 -
  // 194 = 830.
  EXPECT_EQ(slow, static_cast<int32_t>(std::nearbyint(std::pow(512.0, 2.4) / 16384.0)));
  EXPECT_EQ(fast, 1024 - slow);
  EXPECT_GT(fast, 512);
  // Extremes neither overflow nor leave the range.
  EXPECT_EQ(TCamera::Ease(INT32_MIN, INT32_MAX, 1, 1024), INT32_MAX);
  EXPECT_GE(TCamera::Ease(INT32_MAX, INT32_MAX, 6, 0), INT32_MAX - 20);
}

TEST(Camera, ImmediateAndTimedMoves) {
  TCamera cam;
  EXPECT_EQ(cam.ZoomX(), 1000);
  // A duration of 0 applies the target at once. Zoom and angle are stored in thousandths: 2.0
  // becomes 2000 and 0.25 becomes 250.
  cam.SetTarget(0, 10.5, -3.5, 2.0, 0.0, 0.25);
  EXPECT_EQ(cam.X(), 10) << "halves go to the even neighbour";
  EXPECT_EQ(cam.Y(), -4);
  EXPECT_EQ(cam.ZoomY(), 1) << "a zoom of 0 is kept as 0.001";
  EXPECT_EQ(cam.Angle(), 250);
  cam.Advance(100);
  EXPECT_EQ(cam.X(), 10);
  EXPECT_EQ(cam.ZoomX(), 2000);

  // This is a 1000 ms move. After 250 ms, x goes 10 + 100 x 0.25 = 35 and zoom goes 2000 - 250 =
  // 1750.
  cam.SetTarget(1000, 110, -4, 1.0, 1.0, 0);
  cam.Advance(250);
  EXPECT_EQ(cam.X(), 35);
  EXPECT_EQ(cam.ZoomX(), 1750);
  // Elapsed stops at the duration, and the values stop at their targets.
  cam.Advance(5000);
  EXPECT_EQ(cam.Elapsed(), 1000);
  EXPECT_EQ(cam.X(), 110);
  EXPECT_EQ(cam.ZoomX(), 1000);
  EXPECT_FALSE(cam.Moving());
}

TEST(Camera, ShakeMovesOnlyThePosition) {
  RandomTableFill();
  TCamera cam;
  cam.SetMode(6);
  cam.SetTarget(1000, 0, 0, 3.0, 1.0, 1.0);
  bool jittered = false;
  for (int i = 1; i <= 9; ++i) {
    cam.Advance(100);
    // Elapsed milliseconds are rescaled to the 1024 time scale; at i = 1 this gives 102.
    const int32_t t = i * 100 * 1024 / 1000;
    // In mode 6 zoom and angle still follow the linear curve; only the position jitters.
    EXPECT_EQ(cam.ZoomX(), TCamera::Ease(1000, 3000, 1, t));
    EXPECT_EQ(cam.Angle(), TCamera::Ease(0, 1000, 1, t));
    EXPECT_LE(std::abs(cam.X()), 20);
    jittered = jittered || cam.X() != 0 || cam.Y() != 0;
  }
  EXPECT_TRUE(jittered);
  cam.Advance(100);
  EXPECT_EQ(cam.X(), 0);
  EXPECT_EQ(cam.Y(), 0);
}

TEST(Camera, ACameraAtRestStaysAtItsTargets) {
  RandomTableFill();
  for (uint8_t mode : {0, 1, 3, 4, 6, 9}) {
    TCamera cam;
    cam.SetMode(mode);
    cam.SetTarget(100, -7, 9, 2.0, 0.5, 0.25);
    cam.Advance(100);
    // Mode 6 moves the table index by 6 over three frames, two draws a frame, wrapping at
    // kRandomTableSize. The other modes leave it alone.
    const int32_t index = RandomTableIndex();
    for (int i = 0; i < 3; ++i) {
      cam.Advance(16);
      EXPECT_EQ(std::vector<int32_t>({cam.X(), cam.Y(), cam.ZoomX(), cam.ZoomY(), cam.Angle()}),
                std::vector<int32_t>({-7, 9, 2000, 500, 250}))
          << int(mode);
    }
    // The shake draws for both axes in every frame, even at rest.
    EXPECT_EQ(RandomTableIndex(), (index + (mode == 6 ? 6 : 0)) % kRandomTableSize) << int(mode);
  }
}

TEST(Camera, RecordRoundTripAndZeroZooms) {
  TCamera cam;
  cam.SetMode(3);
  cam.SetTarget(800, -50, 70, 1.5, 0.5, -0.125);
  cam.Advance(300);
  TMemoryStream s;
  cam.SaveToStream(s);
  // Byte 32 holds the mode, and bytes 69 to 160 are written as zeros.
  ASSERT_EQ(s.Size(), TCamera::kRecordSize);
  EXPECT_EQ(s.Memory()[32], 3);
  for (int i = 69; i < 161; ++i) ASSERT_EQ(s.Memory()[i], 0);

  TCamera copy;
  s.SetPosition(0);
  copy.LoadFromStream(s);
  TMemoryStream again;
  copy.SaveToStream(again);
  EXPECT_EQ(0, memcmp(again.Memory(), s.Memory(), TCamera::kRecordSize));
  copy.Advance(500);
  cam.Advance(500);
  EXPECT_EQ(copy.X(), cam.X());
  EXPECT_EQ(copy.ZoomY(), cam.ZoomY());

  // An all-zero record loads zooms of 0 as 1000.
  TMemoryStream zeros(std::vector<uint8_t>(TCamera::kRecordSize, 0));
  copy.LoadFromStream(zeros);
  EXPECT_EQ(copy.ZoomX(), 1000);
  EXPECT_EQ(copy.ZoomY(), 1000);
  copy.Advance(10);
  EXPECT_EQ(copy.ZoomX(), 1000) << "start and target zooms of 0 load as 1.0 too";

  TMemoryStream shortRecord(std::vector<uint8_t>(160, 0));
  // A 160-byte record throws and leaves cam as it was, which is at the end of its 800 ms move.
  EXPECT_THROW(cam.LoadFromStream(shortRecord), EStreamError);
  EXPECT_EQ(cam.ZoomX(), TCamera::Ease(1000, 1500, 3, 1024)) << "unchanged";
}

}  // namespace
}  // namespace vnrun
