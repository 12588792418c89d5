#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "foundation/thread_name.h"
#include "platform/audio_device.h"
#include "platform/audio_digest.h"
#include "support/thread_wakes.h"

using namespace vnrun;

namespace {

std::shared_ptr<TAudioBuffer> Filled(TAudioDevice& dev, const std::vector<int16_t>& pcm, int channels = 2,
                                     int rate = 44100) {
  auto b = dev.CreateBuffer(TAudioFormat{rate, 16, channels}, pcm.size() * 2);
  b->Write(0, pcm.data(), pcm.size() * 2);
  return b;
}

TEST(AudioMixer, SumsClampsAndScalesPlayingBuffers) {
  TSteppedAudioDevice dev;
  auto a = Filled(dev, {1000, -1000, 30000, -30000, 7, 9});
  auto b = Filled(dev, {500, 500, 10000, -10000, 1, 1});
  a->Play(true);
  b->Play(true);
  auto out = dev.Advance(3);
  EXPECT_EQ(out, (std::vector<int16_t>{1500, -500, 32767, -32768, 8, 10}));

  // -6.02 dB halves; a pan fully right silences the left side.
  b->Stop();
  a->SetVolume(-602);
  out = dev.Advance(1);
  EXPECT_NEAR(out[0], 500, 1);
  a->SetVolume(0);
  a->SetPan(10000);
  out = dev.Advance(1);  // frame 1 of the loop
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], -30000);
}

TEST(AudioMixer, LoopWrapsAndOnceStops) {
  TSteppedAudioDevice dev;
  auto loop = Filled(dev, {1, 1, 2, 2});
  loop->Play(true);
  EXPECT_EQ(dev.Advance(3), (std::vector<int16_t>{1, 1, 2, 2, 1, 1}));
  loop->Stop();
  auto once = Filled(dev, {5, 5, 6, 6});
  once->Play(false);
  EXPECT_EQ(dev.Advance(3), (std::vector<int16_t>{5, 5, 6, 6, 0, 0}));
  EXPECT_EQ(once->GetStatus(), 0u);
}

// Buffers at the device's rate are summed in runs: the output is that of a
// plain frame-by-frame model, with volume and pan, mono and stereo, loops
// that wrap inside a call and a once buffer that ends inside one.
TEST(AudioMixer, RunsAtTheDeviceRateSumLikeAFrameByFrameModel) {
  struct TModel {
    std::vector<int16_t> Pcm;
    int Channels;
    bool Loop;
    int Volume, Pan;
    size_t Frame = 0;
    bool Playing = true;
  };
  const auto gain = [](int hundredths) {
    return hundredths >= 0 ? int64_t{0x10000} : std::lround(std::pow(10.0, hundredths / 2000.0) * 65536.0);
  };
  uint32_t seed = 12345;
  const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  const auto noise = [&](size_t n) {
    std::vector<int16_t> v(n);
    for (int16_t& x : v) x = static_cast<int16_t>(next() >> 16);
    return v;
  };
  std::vector<TModel> models = {{noise(2 * 700), 2, true, -600, 2500},
                                {noise(333), 1, true, 0, -4000},
                                {noise(2 * 2000), 2, false, -150, 0},
                                {noise(1500), 1, false, 0, 0}};
  TSteppedAudioDevice dev;
  std::vector<std::shared_ptr<TAudioBuffer>> buffers;
  for (const TModel& m : models) {
    buffers.push_back(Filled(dev, m.Pcm, m.Channels));
    buffers.back()->SetVolume(m.Volume);
    buffers.back()->SetPan(m.Pan);
    buffers.back()->Play(m.Loop);
  }
  for (int call = 0; call < 40; ++call) {
    const size_t frames = 1 + next() % 300;
    std::vector<int16_t> expected;
    for (size_t i = 0; i < frames; ++i) {
      int32_t sum[2] = {0, 0};
      for (TModel& m : models) {
        if (!m.Playing) continue;
        const int64_t g = gain(m.Volume);
        const int64_t gl = m.Pan > 0 ? (g * gain(-m.Pan)) >> 16 : g;
        const int64_t gr = m.Pan < 0 ? (g * gain(m.Pan)) >> 16 : g;
        const size_t count = m.Pcm.size() / static_cast<size_t>(m.Channels);
        const int64_t l = m.Pcm[m.Frame * static_cast<size_t>(m.Channels)];
        const int64_t r = m.Pcm[m.Frame * static_cast<size_t>(m.Channels) + static_cast<size_t>(m.Channels) - 1];
        sum[0] += static_cast<int32_t>((l * gl) >> 16);
        sum[1] += static_cast<int32_t>((r * gr) >> 16);
        if (++m.Frame == count) {
          m.Frame = 0;
          m.Playing = m.Loop;
        }
      }
      for (int32_t v : sum) expected.push_back(static_cast<int16_t>(std::clamp(v, -32768, 32767)));
    }
    ASSERT_EQ(dev.Advance(frames), expected) << "call " << call;
    for (size_t k = 0; k < models.size(); ++k) {
      size_t play = 0;
      buffers[k]->GetPosition(&play, nullptr);
      ASSERT_EQ(play, models[k].Frame * 2 * static_cast<size_t>(models[k].Channels)) << "call " << call;
      ASSERT_EQ(buffers[k]->GetStatus() != 0, models[k].Playing) << "call " << call;
    }
  }
}

TEST(AudioMixer, HalfRateMonoBufferPlaysEachFrameTwiceOnBothSides) {
  TSteppedAudioDevice dev;
  auto b = Filled(dev, {10, 20}, 1, 22050);
  b->Play(true);
  EXPECT_EQ(dev.Advance(4), (std::vector<int16_t>{10, 10, 10, 10, 20, 20, 20, 20}));
}

TEST(AudioMixer, CursorsAdvanceWithTheDeviceAndTheWriteCursorLeads) {
  TSteppedAudioDevice dev;
  dev.SetLatencyFrames(10);
  auto b = dev.CreateBuffer(TAudioFormat{}, 400);  // 100 frames
  size_t play = 1, write = 1;
  b->GetPosition(&play, &write);
  EXPECT_EQ(play, 0u);
  EXPECT_EQ(write, 0u);  // stopped: no lead
  b->Play(true);
  dev.Advance(95);
  b->GetPosition(&play, &write);
  EXPECT_EQ(play, 380u);
  EXPECT_EQ(write, 20u);  // (95 + 10) % 100 frames
  EXPECT_EQ(b->GetStatus(), kAudioStatusPlaying | kAudioStatusLooping);
}

TEST(AudioMixer, DuplicateSharesSamplesButNotCursor) {
  TSteppedAudioDevice dev;
  auto a = Filled(dev, {1, 1, 2, 2, 3, 3});
  auto d = a->Duplicate();
  d->SetPosition(8);
  d->Play(false);
  EXPECT_EQ(dev.Advance(1), (std::vector<int16_t>{3, 3}));
  size_t play = 0;
  a->GetPosition(&play, nullptr);
  EXPECT_EQ(play, 0u);
}

TEST(AudioMixer, MutedDeviceStillAdvances) {
  TSteppedAudioDevice dev;
  auto b = Filled(dev, {9, 9, 9, 9});
  b->Play(false);
  dev.Mixer().SetMuted(true);
  EXPECT_EQ(dev.Advance(1), (std::vector<int16_t>{0, 0}));
  size_t play = 0;
  b->GetPosition(&play, nullptr);
  EXPECT_EQ(play, 4u);
}

// A buffer of 100 frames told about positions 0 and 51 (as a streamed wave
// asks: the wrap and just past the middle).
TEST(AudioMixer, NotifyIsSignalledWhenTheCursorReachesAPositionOrMoves) {
  TSteppedAudioDevice dev;
  auto b = dev.CreateBuffer(TAudioFormat{}, 400);
  auto notify = std::make_shared<TAudioNotify>();
  b->SetNotify(notify, {0, 204});
  dev.Advance(10);
  EXPECT_FALSE(notify->TryWait()) << "a stopped buffer does not move";
  b->Play(true);
  EXPECT_TRUE(notify->TryWait()) << "starting";
  struct TStep {
    size_t Frames;
    bool Signalled;
    const char* What;
  };
  const TStep steps[] = {
      {50, false, "0 -> 50: short of 51"}, {1, true, "50 -> 51: reaches it"}, {48, false, "51 -> 99"},
      {1, true, "99 -> 0: the wrap"},      {51, true, "0 -> 51 in one go"},   {0, false, "standing still"},
      {150, true, "a whole lap and more"},
  };
  for (const TStep& step : steps) {
    dev.Advance(step.Frames);
    EXPECT_EQ(notify->TryWait(), step.Signalled) << step.What;
  }
  b->SetPosition(40);
  EXPECT_TRUE(notify->TryWait()) << "moved by hand";
  b->Stop();
  dev.Advance(300);
  EXPECT_FALSE(notify->TryWait()) << "stopped again";
  b->SetNotify(nullptr, {});
  b->Play(true);
  dev.Advance(300);
  EXPECT_FALSE(notify->TryWait()) << "no longer told";
}

TEST(AudioMixer, AOnceBufferThatEndsSignalsAndAClosedNotifyEndsItsWait) {
  TSteppedAudioDevice dev;
  auto b = dev.CreateBuffer(TAudioFormat{}, 400);
  auto notify = std::make_shared<TAudioNotify>();
  b->SetNotify(notify, {0});
  b->Play(false);
  notify->TryWait();
  dev.Advance(120);
  EXPECT_TRUE(notify->TryWait());
  EXPECT_EQ(b->GetStatus(), 0u);
  std::thread closer([&] { notify->Close(); });
  EXPECT_FALSE(notify->Wait());
  closer.join();
}

// A device that takes whole periods (a card's callback) with a clock: the
// play cursor moves with the clock through the frames the last period took
// and stops at their end; a position inside the period is signalled for the
// moment the cursor reaches it, each position once.
TEST(AudioMixer, WithAPeriodClockTheCursorMovesThroughThePeriodTaken) {
  TSteppedAudioDevice dev;
  TAudioTime now = TAudioTime{} + std::chrono::hours(1);
  dev.Mixer().SetPeriodClock([&] { return now; });
  dev.SetLatencyFrames(10);
  auto b = dev.CreateBuffer(TAudioFormat{}, 400);  // 100 frames
  auto notify = std::make_shared<TAudioNotify>();
  b->SetNotify(notify, {0, 204});
  b->Play(true);
  ASSERT_TRUE(notify->TryWait());
  const auto frames = [](int64_t n) { return std::chrono::nanoseconds(n * 1000000000 / 44100); };
  const auto cursors = [&] {
    size_t play = 0, write = 0;
    b->GetPosition(&play, &write);
    return std::pair{play / 4, write / 4};
  };
  const TAudioTime taken = now;
  dev.Advance(80);  // takes 0..80; the cursor shows 0 and moves on
  EXPECT_EQ(cursors(), (std::pair<size_t, size_t>{0, 10}));
  TAudioTime due;
  ASSERT_TRUE(notify->TryWait(&due));
  EXPECT_GE(due, taken + frames(51));
  EXPECT_LE(due, taken + frames(52));
  EXPECT_FALSE(notify->TryWait()) << "0 lies beyond the period";
  now = due;
  EXPECT_EQ(cursors().first, 51u);
  now = taken + frames(500);
  EXPECT_EQ(cursors(), (std::pair<size_t, size_t>{80, 90})) << "never past the frames taken";

  // The next period comes late: the cursor jumps to where the mix stood and
  // goes on through the wrap.
  dev.Advance(40);  // takes 80..120 = 20
  ASSERT_TRUE(notify->TryWait(&due));
  EXPECT_GE(due, now + frames(20));
  EXPECT_LE(due, now + frames(21));
  EXPECT_FALSE(notify->TryWait());
  // A period that ends on a position and the next that starts there: one
  // signal, at the end of the first.
  now += frames(1000);
  dev.Advance(80);  // 20..100 = 0
  ASSERT_TRUE(notify->TryWait(&due));
  ASSERT_TRUE(notify->TryWait(&due)) << "51 and 0: one each";
  EXPECT_GE(due, now + frames(80));
  now += frames(1000);
  dev.Advance(10);
  EXPECT_FALSE(notify->TryWait());
}

// Signals for moments to come: the waiter sleeps until the earliest, wakes
// once per moment, and a close ends a wait for a moment far off.
TEST(AudioNotify, WaitsUntilTheSignalIsDue) {
  TAudioNotify notify;
  const TAudioTime start = TAudioClock::now();
  notify.Signal(start + std::chrono::milliseconds(40));
  notify.Signal(start + std::chrono::milliseconds(20));
  notify.Signal(start + std::chrono::milliseconds(20));
  ASSERT_TRUE(notify.Wait());
  EXPECT_GE(TAudioClock::now(), start + std::chrono::milliseconds(20));
  ASSERT_TRUE(notify.Wait());
  EXPECT_GE(TAudioClock::now(), start + std::chrono::milliseconds(40));
  EXPECT_FALSE(notify.TryWait()) << "the same moment twice is one signal";
  for (int i = 0; i < 20; ++i) notify.Signal(start + std::chrono::hours(1 + i));
  size_t kept = 0;
  for (TAudioTime due; notify.TryWait(&due);) ++kept;
  EXPECT_LE(kept, 8u) << "a waiter that falls behind holds a few, not all";
  notify.Signal(start + std::chrono::hours(1));
  std::thread closer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    notify.Close();
  });
  EXPECT_FALSE(notify.Wait());
  closer.join();
}

// A signal for a moment to come wakes a sleeping waiter once, at that
// moment: not once to hear of it and again when it comes.
TEST(AudioNotify, AWaiterWakesOncePerMomentToCome) {
  TAudioNotify notify;
  std::atomic<int> woken{0};
  std::thread waiter([&] {
    NameThisThread("vnrun-notify-t");
    while (notify.Wait()) ++woken;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const int64_t before = test::ThreadWakes("vnrun-notify-t");
  ASSERT_GE(before, 0);
  constexpr int kMoments = 6;
  for (int i = 0; i < kMoments; ++i) {
    notify.Signal(TAudioClock::now() + std::chrono::milliseconds(15));
    const auto give = TAudioClock::now() + std::chrono::seconds(5);
    while (woken.load() <= i && TAudioClock::now() < give) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const int64_t wakes = test::ThreadWakes("vnrun-notify-t") - before;
  notify.Close();
  waiter.join();
  EXPECT_EQ(woken.load(), kMoments);
  // Twice per moment would be 12; the lock taken now and then may add one.
  EXPECT_LE(wakes, kMoments + 2);
}

// The null device's own thread rests while nothing plays, and while a
// buffer without notify positions plays it wakes only now and then; the
// cursor still moves on with the clock, in whole periods, and a buffer that
// starts after a rest is heard from its start.
TEST(AudioDevice, NullDeviceRestsWhileNothingPlays) {
  auto dev = CreateNullAudioDevice();
  auto b = dev->CreateBuffer(TAudioFormat{}, 44100 * 4);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const int64_t before = test::ThreadWakes("vnrun-audio");
  ASSERT_GE(before, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_LE(test::ThreadWakes("vnrun-audio") - before, 1);

  for (int round = 0; round < 2; ++round) {
    b->SetPosition(0);
    b->Play(false);
    const int64_t start = test::ThreadWakes("vnrun-audio");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    size_t play = 0;
    b->GetPosition(&play, nullptr);
    EXPECT_GE(play, 4410u * 4) << "round " << round;  // at least 100 of the 300 ms went by
    EXPECT_EQ(play % (1024 * 4), 0u) << "round " << round;
    // 13 periods went by; one wake to start, one at most to look after half
    // a second, and one a loaded machine may split.
    EXPECT_LE(test::ThreadWakes("vnrun-audio") - start, 3) << "round " << round;
    b->Stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// A once buffer with nobody told about it ends on the clock, though the
// device's thread sleeps through it: whoever asks finds it stopped.
TEST(AudioDevice, NullDeviceEndsAOnceBufferWithoutWaking) {
  auto dev = CreateNullAudioDevice();
  auto b = dev->CreateBuffer(TAudioFormat{}, 4410 * 4);  // 100 ms
  b->Play(false);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const int64_t start = test::ThreadWakes("vnrun-audio");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (b->GetStatus() != 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(b->GetStatus(), 0u);
  size_t play = 1;
  b->GetPosition(&play, nullptr);
  EXPECT_EQ(play, 0u);
  EXPECT_LE(test::ThreadWakes("vnrun-audio") - start, 2);
}

// A streamed wave's refill on the null device: the device's thread wakes
// about once per position reached, not once per period, and each signal
// finds the cursor past its position, in the half that follows it, with
// the positions reached in turn.
TEST(AudioDevice, NullDeviceWakesForNotifyPositions) {
  auto dev = CreateNullAudioDevice();
  constexpr size_t kFrames = 11025;  // 250 ms
  constexpr size_t kHalf = kFrames / 2 * 4;
  auto b = dev->CreateBuffer(TAudioFormat{}, kFrames * 4);
  auto notify = std::make_shared<TAudioNotify>();
  b->SetNotify(notify, {0, kHalf});
  std::vector<size_t> cursors;
  std::thread waiter([&] {
    NameThisThread("vnrun-testwait");
    while (notify->Wait()) {
      size_t play = 0;
      b->GetPosition(&play, nullptr);
      cursors.push_back(play);
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const int64_t start = test::ThreadWakes("vnrun-audio");
  b->Play(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  const int64_t wakes = test::ThreadWakes("vnrun-audio") - start;
  b->Stop();
  notify->Close();
  waiter.join();
  // The start, then two positions a lap: eight in the second, or one short
  // of it on a slow start.
  ASSERT_GE(cursors.size(), 8u);
  EXPECT_LE(cursors.size(), 10u);
  for (size_t i = 1; i < cursors.size(); ++i) {
    // The first position reached is the middle, then the wrap, and so on.
    const size_t position = i % 2 == 1 ? kHalf : 0;
    EXPECT_LT((cursors[i] + kFrames * 4 - position) % (kFrames * 4), kHalf) << "signal " << i;
  }
  // A wake per position and at the start; a loaded machine may split one.
  EXPECT_LE(wakes, static_cast<int64_t>(cursors.size()) + 3);
}

TEST(AudioDevice, NullDeviceKeepsTime) {
  auto dev = CreateNullAudioDevice();
  auto b = dev->CreateBuffer(TAudioFormat{}, 44100 * 4);
  b->Play(true);
  const auto start = std::chrono::steady_clock::now();
  size_t play = 0;
  while (play < 4410 * 4 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    b->GetPosition(&play, nullptr);
  }
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(play, 4410u * 4);  // 100 ms of sound went by ...
  EXPECT_GE(ms, 90);           // ... and not faster than the clock
}

TEST(AudioDevice, SdlWithoutAnAudioDeviceFallsBackToNull) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  auto dev = CreateSDLAudioDevice();
  unsetenv("SDL_AUDIODRIVER");
  ASSERT_NE(dev, nullptr);
  EXPECT_EQ(dev->Name(), "null");
}

}  // namespace

// The digest sees the output in 10 ms blocks, split across calls as the
// device pulls it, and hashes every sample, the partial block too.
TEST(AudioDigest, BlocksHoldTheRmsOfWhatTheDeviceMixed) {
  TSteppedAudioDevice dev;
  EXPECT_EQ(dev.Digest(), nullptr);
  auto loud = Filled(dev, std::vector<int16_t>(882, 3000));
  dev.Advance(100);  // silence before the digest: not seen
  TAudioDigest& digest = dev.KeepDigest();
  EXPECT_EQ(&dev.KeepDigest(), &digest);
  dev.Advance(441);
  loud->Play(true);
  dev.Advance(300);
  dev.Advance(141 + 441 + 20);
  const std::vector<float> blocks = digest.Blocks();
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0], 0.0f);
  EXPECT_EQ(blocks[1], 3000.0f);
  EXPECT_EQ(blocks[2], 3000.0f);
  EXPECT_EQ(digest.Frames(), 441u * 3 + 20);

  // The same output hashes the same; one sample apart does not.
  TSteppedAudioDevice other;
  TAudioDigest& same = other.KeepDigest();
  auto copy = Filled(other, std::vector<int16_t>(882, 3000));
  other.Advance(441);
  copy->Play(true);
  other.Advance(441 * 2 + 20);
  EXPECT_EQ(same.Hash(), digest.Hash());
  other.Advance(1);
  EXPECT_NE(same.Hash(), digest.Hash());
}

TEST(AudioDigest, StoresAtMostItsBoundAndStillHashes) {
  TAudioDigest digest(2);
  const std::vector<int16_t> pcm(441 * 2 * 5, 100);
  digest.Add(pcm.data(), 441 * 3);
  const uint64_t hash = digest.Hash();
  digest.Add(pcm.data(), 441 * 2);
  EXPECT_EQ(digest.Blocks().size(), 2u);
  EXPECT_EQ(digest.Frames(), 441u * 5);
  EXPECT_NE(digest.Hash(), hash);
}

TEST(AudioDigest, FileRoundTrip) {
  TAudioDigest digest;
  std::vector<int16_t> pcm(441 * 2 * 2, 0);
  std::fill(pcm.begin() + 882, pcm.end(), int16_t{-1200});
  digest.Add(pcm.data(), 441 * 2);
  const std::string path = testing::TempDir() + "/digest-" + std::to_string(::getpid()) + ".txt";
  ASSERT_TRUE(digest.WriteFile(path));
  TAudioDigest::TRecord record;
  ASSERT_TRUE(TAudioDigest::ReadFile(path, record));
  EXPECT_EQ(record.Frames, 882u);
  EXPECT_EQ(record.Hash, digest.Hash());
  EXPECT_EQ(record.Blocks, (std::vector<float>{0, 1200}));
  std::remove(path.c_str());
  EXPECT_FALSE(TAudioDigest::ReadFile(path, record));
}
