#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "sound/ddsd.h"
#include "sound/sound_fixtures.h"
#include "support/thread_wakes.h"

using namespace vnrun;

namespace {

struct TFill {
  size_t offset, count;
  bool operator==(const TFill&) const = default;
};

class DDSDTest : public ::testing::Test {
 protected:
  void SetUp() override {
    component_.ChannelCount = 16;
    component_.NotifyThreads = false;
    component_.SetDebugOption(0);
    ASSERT_TRUE(component_.Initialize());
  }
  void TearDown() override { component_.SetDebugOption(1); }

  TSteppedAudioDevice device_;
  TDDSD7 component_{&device_};
};

TEST_F(DDSDTest, StreamedWaveRefillsTheHalfThePlayCursorLeft) {
  device_.SetLatencyFrames(10);
  TDDSDWaveData wave(component_, 44100, 16, true, 8004, true);  // rounded to 8000: halves of 1000 frames
  ASSERT_EQ(wave.Size(), 8000u);
  ASSERT_EQ(wave.HalfSize(), 4000u);
  std::vector<TFill> fills;
  wave.SetOnFill([&](TDDSDWaveData&, void*, size_t o, size_t c) { fills.push_back({o, c}); }, nullptr);
  TDDSDChannel* ch = component_.GetChannel(15);
  ch->SetWaveData(&wave);

  wave.Poll();  // stopped, both cursors at 0: nothing
  EXPECT_TRUE(fills.empty());

  ch->PlayLoop();
  device_.Advance(100);
  wave.Poll();
  wave.Poll();  // the same half is not asked for twice
  EXPECT_EQ(fills, (std::vector<TFill>{{4000, 4000}}));
  EXPECT_TRUE(wave.ActiveHalf());

  device_.Advance(895);  // play 995 frames, write 1005: straddles the middle
  wave.Poll();
  EXPECT_EQ(fills.size(), 1u);
  device_.Advance(10);  // both past the middle
  wave.Poll();
  EXPECT_EQ(fills.back(), (TFill{0, 4000}));
  EXPECT_FALSE(wave.ActiveHalf());

  device_.Advance(1000);  // wrapped into the first half again
  wave.Poll();
  EXPECT_EQ(fills.back(), (TFill{4000, 4000}));
  EXPECT_EQ(fills.size(), 3u);
}

TEST_F(DDSDTest, PollingThreadRefillsOnItsOwnAndIsJoinedWithItsWave) {
  auto device = CreateNullAudioDevice();
  TDDSD7 component(device.get());
  component.ChannelCount = 2;
  ASSERT_TRUE(component.Initialize());
  std::atomic<int> fills{0};
  {
    TDDSDWaveData wave(component, 44100, 16, true, 17640, true);  // 50 ms halves
    wave.SetOnFill([&](TDDSDWaveData&, void*, size_t, size_t) { ++fills; }, nullptr);
    component.GetChannel(1)->SetWaveData(&wave);
    component.GetChannel(1)->PlayLoop();
    const auto start = std::chrono::steady_clock::now();
    while (fills < 3 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GE(fills.load(), 3);
  // The wave is gone: the channel let go of it.
  EXPECT_EQ(component.GetChannel(1)->WaveData(), nullptr);
}

// The refill thread sleeps until the device tells it the cursor moved into
// the other half: one wake-up per half played, the same fills in the same
// order as a poll of the cursors finds them, and none while the buffer
// stands.
TEST(DDSDRefillThread, WakesOncePerHalfPlayedAndNotWhileStopped) {
  TSteppedAudioDevice device;
  device.SetLatencyFrames(10);
  TDDSD7 component(&device);
  component.ChannelCount = 2;
  ASSERT_TRUE(component.Initialize());
  // Written by the refill thread alone; the test looks only at the count
  // until the thread is done, so that the thread never waits for the test
  // (a wait would count as a wake-up).
  std::vector<TFill> fills(32);
  std::atomic<size_t> filled{0};
  TDDSDWaveData wave(component, 44100, 16, true, 8000, true);  // halves of 1000 frames
  wave.SetOnFill(
      [&](TDDSDWaveData&, void*, size_t o, size_t c) {
        const size_t n = filled.load();
        if (n < fills.size()) fills[n] = {o, c};
        filled.store(n + 1);
      },
      nullptr);
  const auto fillsNow = [&] {
    return std::vector<TFill>(fills.begin(),
                              fills.begin() + static_cast<std::ptrdiff_t>(std::min(filled.load(), fills.size())));
  };
  const auto waitForFills = [&](size_t n) {
    const auto start = std::chrono::steady_clock::now();
    while (filled.load() < n && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return fillsNow();
  };
  TDDSDChannel* ch = component.GetChannel(1);
  ch->SetWaveData(&wave);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const int64_t start = test::ThreadWakes("vnrun-refill");
  ASSERT_GE(start, 0);

  ch->PlayLoop();  // cursor at 0: the second half is due at once
  EXPECT_EQ(waitForFills(1), (std::vector<TFill>{{4000, 4000}}));
  device.Advance(990);  // play 990, write 1000: not past the middle
  device.Advance(11);   // 1001: past it
  EXPECT_EQ(waitForFills(2).back(), (TFill{0, 4000}));
  device.Advance(999);  // 2000 = 0: the wrap
  EXPECT_EQ(waitForFills(3).back(), (TFill{4000, 4000}));
  for (int lap = 0; lap < 5; ++lap) {
    device.Advance(1001);
    waitForFills(4 + 2 * static_cast<size_t>(lap));
    device.Advance(999);
    waitForFills(5 + 2 * static_cast<size_t>(lap));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::vector<TFill> heard = fillsNow();
  ASSERT_EQ(heard.size(), 13u);
  for (size_t i = 0; i < heard.size(); ++i) EXPECT_EQ(heard[i], (i % 2 == 0 ? TFill{4000, 4000} : TFill{0, 4000})) << i;
  const int64_t woken = test::ThreadWakes("vnrun-refill") - start;
  EXPECT_GE(woken, 13);
  EXPECT_LE(woken, 13 + 2);  // a wait on a lock may count as one

  ch->Stop();
  const int64_t stopped = test::ThreadWakes("vnrun-refill");
  device.Advance(5000);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(test::ThreadWakes("vnrun-refill"), stopped);
  EXPECT_EQ(fillsNow().size(), 13u);
}

// A sound card's callback takes a whole period at once (SDL: 1024 frames, or
// 2048 on some drivers). Played through such a device, a stream of the
// shortest and of the default length hears every half refilled once per lap,
// in order: no half replays old audio and none is overwritten before it is
// heard. The refill is woken as its thread is: by the device's notify, at the
// moment the signal is due.
TEST(DDSDPeriodDevice, EveryHalfIsRefilledOncePerLapInOrder) {
  struct TCase {
    size_t period, length;
  };
  for (const TCase c : {TCase{1024, 16384}, TCase{2048, 16384}, TCase{1024, 16680}, TCase{2048, 16680},
                        TCase{1024, 0x20000}, TCase{2048, 0x20000}}) {
    SCOPED_TRACE(testing::Message() << "period " << c.period << ", length " << c.length);
    TSteppedAudioDevice device;
    const TAudioTime start = TAudioTime{} + std::chrono::hours(1);
    TAudioTime now = start;
    device.Mixer().SetPeriodClock([&] { return now; });
    device.SetLatencyFrames(441);
    TDDSD7 component(&device);
    component.ChannelCount = 2;
    component.NotifyThreads = false;
    ASSERT_TRUE(component.Initialize());
    TDDSDWaveData wave(component, 44100, 16, true, c.length, true);
    const size_t half = wave.HalfSize() / 4;
    // Each half is filled with its number in order; the first one by hand,
    // as the stream layer mixes it before it starts the buffer.
    int16_t next = 1;
    const auto fill = [&](size_t offset, size_t count) {
      std::vector<int16_t> samples(count / 2, next++);
      wave.Write(samples.data(), count, offset);
    };
    fill(0, wave.HalfSize());
    wave.SetOnFill([&](TDDSDWaveData&, void*, size_t o, size_t n) { fill(o, n); }, nullptr);
    auto wake = std::make_shared<TAudioNotify>();
    wave.Buffer()->SetNotify(wake, {0, wave.HalfSize() + 4});
    TDDSDChannel* ch = component.GetChannel(1);
    ch->SetWaveData(&wave);
    ch->PlayLoop();

    std::vector<int16_t> heard;
    const size_t laps = 6;
    const size_t periods = laps * 2 * half / c.period;
    for (size_t k = 0; k < periods; ++k) {
      const auto at = [&](size_t n) {
        return start + std::chrono::nanoseconds(static_cast<int64_t>(n * c.period * 1000000000 / 44100));
      };
      now = std::max(now, at(k));
      for (int16_t v : device.Advance(c.period)) heard.push_back(v);
      TAudioTime due;
      // The refill thread: woken, it sleeps until the signal is due, then polls.
      while (wake->TryWait(&due)) {
        ASSERT_LE(due, at(k + 1) + std::chrono::microseconds(1)) << "due inside the period taken";
        now = std::max(now, due);
        wave.Poll();
      }
    }
    ASSERT_EQ(heard.size(), periods * c.period * 2);
    for (size_t i = 0; i < heard.size(); i += 2)
      ASSERT_EQ(heard[i], static_cast<int16_t>(1 + i / 2 / half)) << "frame " << i / 2;
    EXPECT_GE(next, static_cast<int16_t>(2 * laps));
  }
}

TEST_F(DDSDTest, StaticWavesAreDuplicatedPerChannelAndRebindingIsANoOp) {
  TDDSDWaveData wave(component_, 44100, 16, true, 12);
  const int16_t pcm[] = {1, 1, 2, 2, 3, 3};
  ASSERT_TRUE(wave.Write(pcm, sizeof pcm, 0));
  TDDSDChannel* a = component_.GetChannel(0);
  TDDSDChannel* b = component_.GetChannel(1);
  a->SetWaveData(&wave);
  b->SetWaveData(&wave);
  a->PlayAt(0);
  b->PlayAt(8);
  EXPECT_EQ(device_.Advance(1), (std::vector<int16_t>{4, 4}));  // 1 + 3
  a->SetWaveData(&wave);                                        // the same wave again: keeps playing
  EXPECT_EQ(a->GetStatus(), kAudioStatusPlaying);
}

TEST_F(DDSDTest, InvalidChannelIsReportedToTheDebugLog) {
  test::TSoundTempFolder folder;
  SetDDSDDebugFolder(folder.Path());
  component_.SetDebugOption(kDDSDDebugLog);
  EXPECT_EQ(component_.GetChannel(16), nullptr);
  EXPECT_EQ(component_.GetChannel(-1), nullptr);
  component_.SetDebugOption(kDDSDDebugRaise);
  EXPECT_THROW(component_.GetChannel(16), EDDSD);
  SetDDSDDebugFolder("");
  std::ifstream f(folder / "ddsd.debug", std::ios::binary);
  std::stringstream text;
  text << f.rdbuf();
  // "チャンネル番号16は無効です、0～15の範囲で指定してください"
  EXPECT_NE(text.str().find("debug#00001 ... \x83`\x83\x83\x83\x93\x83l\x83\x8B\x94\xD4\x8D\x86"
                            "16"),
            std::string::npos);
  EXPECT_NE(text.str().find("0\x81`15"), std::string::npos);
  EXPECT_NE(text.str().find("debug#00002 ... "), std::string::npos);
}

TEST_F(DDSDTest, AHaltingReportMutesTheSoundInsteadOfEndingTheGame) {
  test::TSoundTempFolder folder;
  SetDDSDDebugFolder(folder.Path());
  component_.SetDebugOption(kDDSDDebugHalt);
  TDDSDWaveData wave(component_, 44100, 16, true, 8);
  const int16_t pcm[] = {100, 100, 100, 100};
  wave.Write(pcm, sizeof pcm, 0);
  component_.GetChannel(0)->SetWaveData(&wave);
  component_.GetChannel(0)->PlayLoop();
  EXPECT_EQ(device_.Advance(1)[0], 100);
  // A bad channel number is only reported: no failed call, no halt.
  EXPECT_EQ(component_.GetChannel(99), nullptr);
  EXPECT_EQ(device_.Advance(1)[0], 100);
  TDDSDWaveData refused(component_, 44100, 8, true, 8);  // the device takes 16-bit only
  EXPECT_FALSE(refused.Valid());
  EXPECT_EQ(device_.Advance(1)[0], 0);
  EXPECT_EQ(component_.GetChannel(0)->GetStatus(), kAudioStatusPlaying | kAudioStatusLooping);
  SetDDSDDebugFolder("");
  std::ifstream f(folder / "ddsd.debug");
  EXPECT_TRUE(f.good());
}

}  // namespace
