// Frame pacing on a virtual clock: the interval, the wait and the elapsed
// time handed on, and the caption rebuilt from them.
#include <gtest/gtest.h>

#include "foundation/system_data.h"
#include "shell/frame_pacing.h"

namespace vnrun {
namespace {

TEST(FramePacing, IntervalFollowsTheLimitTheSkipModesAndTheDisplays) {
  struct TCase {
    int fpsLimit;
    bool skipping, sceneSkip, display;
    int interval;
  } cases[] = {
      {60, false, false, false, 16},   {5, false, false, false, 100},  {0, false, false, false, 100},
      {1000, false, false, false, 10}, {100, false, false, false, 10}, {10, false, false, false, 100},
      {60, true, false, false, 10},    {60, true, true, false, 5},     {60, true, true, true, 100},
      {-3, false, false, false, 100},
  };
  for (const TCase& c : cases) {
    TSystemData s;
    s.FPSLimit = c.fpsLimit;
    s.Skipping = c.skipping;
    s.SceneSkipping = c.sceneSkip;
    EXPECT_EQ(FrameInterval(s, c.display), c.interval) << c.fpsLimit << " " << c.skipping << c.sceneSkip << c.display;
  }
}

TEST(FramePacing, WaitSleepsOnceUntilTheSlotAndHandsOnTheClampedElapsedTime) {
  struct TCase {
    int interval;
    int64_t lateness;  // now - last frame time when the wait starts
    int sleeps;        // sleeps taken
    int elapsed;
  } cases[] = {
      {16, 0, 1, 16},                     // a fresh slot: one sleep to its start
      {16, 10, 1, 16},                    // part of the slot gone: sleep the rest
      {16, 16, 0, 16},                    // exactly due
      {16, 40, 0, 40},                    // late: no sleep, the real elapsed time
      {16, 7000, 0, 5000},                // very late: clamped to 5000
      {100, 99, 1, 100},   {0, 0, 0, 1},  // a zero-length frame hands on 1
      {16, -6000, 0, 1},                  // the slot lies more than 5 s ahead: the clock jumped
  };
  for (const TCase& c : cases) {
    TManualFrameClock clock(100000);
    TFramePacer pacer(clock);
    clock.Advance(static_cast<uint64_t>(c.lateness > 0 ? c.lateness : 0));
    if (c.lateness < 0) {
      // The last frame time lies in the future.
      const uint64_t last = 100000 + static_cast<uint64_t>(-c.lateness);
      EXPECT_EQ(FrameDeadline(c.interval, last, 100000), 100000u);
      EXPECT_EQ(FrameElapsed(last, 100000), c.elapsed);
      continue;
    }
    EXPECT_EQ(pacer.Wait(c.interval), c.elapsed) << c.interval << " " << c.lateness;
    EXPECT_EQ(clock.Sleeps(), c.sleeps) << c.interval << " " << c.lateness;
    EXPECT_EQ(pacer.LastFrameTime(), clock.Now());
  }
}

TEST(FramePacing, SlotsAreAbsoluteSoFramesDoNotDrift) {
  // Work of 7 ms per frame at a 16 ms interval still gives one frame per
  // 16 ms: the wait sleeps to the slot, not for a fixed time.
  TManualFrameClock clock(5000);
  TFramePacer pacer(clock);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(pacer.Wait(16), 16);
    clock.Advance(7);
  }
  EXPECT_EQ(clock.Now(), 5000u + 160 + 7);
}

TEST(FramePacing, AFixedStepIsAVirtualClockThatNeverSleeps) {
  TManualFrameClock clock(0);
  TFramePacer pacer(clock, 33);
  EXPECT_TRUE(pacer.Virtual());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pacer.Wait(16), 33);
  EXPECT_EQ(pacer.Now(), 99u);
  EXPECT_EQ(clock.Sleeps(), 0);
  TFramePacer slow(clock, 9000);
  EXPECT_EQ(slow.Wait(16), 5000);
}

TEST(FramePacing, CaptionReplacesEveryPlaceholderInAnyCase) {
  const std::string t = "%%%FPS/%%%limit %%%Cpu% [%%%fps]";
  EXPECT_EQ(BuildCaption(t, 60, 20, 8, 16), "50/60 50% [50]");
  // The rate never exceeds the limit.
  EXPECT_EQ(BuildCaption("%%%fps", 40, 10, 0, 25), "40");
  // The work share is capped at 100.
  EXPECT_EQ(BuildCaption("%%%cpu", 50, 20, 60, 20), "100");
  // FPSLimit 0: the interval stands in for 1000 div 0, and for the rate cap.
  EXPECT_EQ(BuildCaption("%%%fps %%%limit %%%cpu", 0, 100, 50, 100), "10 0 50");
  // FPSLimit 2000: 1000 div 2000 is 0, the interval (10 ms) stands in.
  EXPECT_EQ(BuildCaption("%%%fps %%%limit %%%cpu", 2000, 10, 5, 10), "100 2000 50");
  // Text without placeholders stays as it is (Shift-JIS bytes untouched).
  EXPECT_EQ(BuildCaption("\x83\x51\x81\x5b\x83\x80", 60, 16, 1, 16), "\x83\x51\x81\x5b\x83\x80");
}

}  // namespace
}  // namespace vnrun
