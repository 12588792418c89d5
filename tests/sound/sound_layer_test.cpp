/*
 * Drives the sound object over a stepped device, so that effect playback, volume groups, saving
 * and loading channel state, sound-off mode and AGC settings can be checked down to the samples
 * played. The fixture points the game folder at a temporary folder of generated WAV and Ogg files,
 * creates the wave cache, and installs a sound clock that reads now_, which tests move by hand. It
 * then builds a TSound on a 16-channel component, and TearDown undoes each step. Streams only move
 * when Run steps the device and polls the streaming buffer, so tests alternate Run with calls on
 * the sound object. The last test instead runs the component's own thread on a null device while
 * channels are loaded, swapped and reset.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <thread>

#include "foundation/error_log.h"
#include "foundation/game_file.h"
#include "foundation/loose_files.h"
#include "sound/sound.h"
#include "sound/sound_clock.h"
#include "sound/sound_fixtures.h"
#include "sound/wave_data_manager.h"

using namespace vnrun;

namespace {

// Streaming buffer length handed to every TSound that MakeSound builds.
constexpr size_t kStreamLength = 16384;

// Interleaved stereo: frames * 2 samples, all equal; e.g. Constant(4410, 1000) is 8820 samples,
// 0.1 s at 44100 Hz.
std::vector<int16_t> Constant(size_t frames, int16_t value) { return std::vector<int16_t>(frames * 2, value); }

// A game folder with sounds, a stepped device and a sound object on a
// 16-channel component whose streaming buffer is polled by hand. The sound
// object is tested alone: the tests switch its stream layer on and off
// themselves, as the system object does in a game.
class SoundLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGameFileState();
    ResetErrorLogState();
    // At 44100 Hz these last 0.1 s, 2 s, 3 s and 6 s; the Ogg is a 3 s sine of amplitude 12000,
    // which the stream tests compare against a peak of 9000.
    game_.WriteFile("se/tone.wav", test::MakeWav(Constant(4410, 1000), 44100, 2));
    game_.WriteFile("se/two.wav", test::MakeWav(Constant(88200, 500), 44100, 2));
    game_.WriteFile("se/three.wav", test::MakeWav(Constant(3 * 44100, 500), 44100, 2));
    game_.WriteFile("se/six.wav", test::MakeWav(Constant(6 * 44100, 500), 44100, 2));
    game_.WriteFile("bgm/song.ogg", test::MakeOgg(test::Sine(3 * 44100, 440, 12000), 44100, 2));
    SetGameFolder(game_.Path());
    CreateWaveDataManager(1 << 20);
    // The lambda captures this, so TearDown clears the clock before the fixture is destroyed.
    SetSoundClock([this] { return now_; });
    sound_ = MakeSound(component_);
  }
  void TearDown() override {
    // The sound object is destroyed first, while the clock and cache it was built with are still
    // in place.
    sound_.reset();
    SetSoundClock(nullptr);
    CreateWaveDataManager(0);
    ResetGameFileState();
    ResetErrorLogState();
    SetGameFolder(std::filesystem::current_path().string());
  }
  // NotifyThreads is false here, unlike in the threads test, so the streaming buffer moves only
  // when Run polls it.
  std::unique_ptr<TSound> MakeSound(TDDSD7& component) {
    component.ChannelCount = 16;
    component.NotifyThreads = false;
    component.SetDebugOption(0);
    component.Initialize();
    return std::make_unique<TSound>(component, kStreamLength);
  }
  // Runs the device for frames frames, polling the streaming buffer as its
  // thread would; returns what was played.
  std::vector<int16_t> Run(TSound& sound, size_t frames) {
    std::vector<int16_t> out;
    // Steps of 256 frames, rounding up: Run(8192) is 32 steps, and Run(44100) is 173 steps, or
    // 44288 frames; each step returns two samples per frame.
    for (size_t done = 0; done < frames; done += 256) {
      auto part = device_.Advance(256);
      out.insert(out.end(), part.begin(), part.end());
      // Nothing is polled until a stream channel has a wave to play.
      if (TDDSDWaveData* w = sound.Streams().StreamWave()) w->Poll();
    }
    return out;
  }
  static int PeakOf(const std::vector<int16_t>& s) {
    int peak = 0;
    // Widening to int before abs keeps -32768 from overflowing.
    for (int16_t v : s) peak = std::max(peak, std::abs(static_cast<int>(v)));
    return peak;
  }
  // Byte position of the channel's play cursor; at 4 bytes per stereo frame, 176400 is 1000 ms ×
  // 44100 × 4.
  size_t PlayCursor(int channel) {
    size_t play = 0;
    component_.GetChannel(channel)->Buffer()->GetPosition(&play, nullptr);
    return play;
  }

  test::TSoundTempFolder game_;
  int64_t now_ = 100000;
  // device_ must be declared before component_, which takes its address, because members are built
  // in declaration order.
  TSteppedAudioDevice device_;
  TDDSD7 component_{&device_};
  std::unique_ptr<TSound> sound_;
};

// Volume and group are each 0..255: both at 255 give 0, either at 0 gives -10000, and 128 on
// either side gives -422.
TEST(EffectVolume, HundredthsOfADecibel) {
  struct {
    int volume, group, want;
  } cases[] = {{255, 255, 0}, {128, 255, -422}, {0, 255, -10000}, {255, 0, -10000}, {255, 128, -422}, {1, 255, -2927}};
  for (const auto& c : cases) EXPECT_EQ(EffectBufferVolume(c.volume, c.group), c.want) << c.volume << "/" << c.group;
}

// The 16-channel component yields 15 effect channels. A play with false gives state 2 and one with
// true gives state 3. A restart 39 ms after a play is dropped, but one at 40 ms is honoured.
TEST_F(SoundLayerTest, EffectPlaysFromItsStartTimeAndIgnoresARestartWithinTheLockTime) {
  TDSound& fx = sound_->Effects();
  EXPECT_EQ(fx.Count(), 15);
  // The mixed-case name with backslashes finds se/two.wav; the last argument is kept as the
  // record's option.
  ASSERT_TRUE(fx.Load(0, "SE\\Two.wav", 0, false, 7));
  EXPECT_EQ(fx.Record(0)->option, 7);
  EXPECT_EQ(fx.GetState(0), 1);
  fx.Play(0, false, 1000);
  EXPECT_EQ(PlayCursor(0), 176400u);
  EXPECT_EQ(fx.GetState(0), 2);
  now_ += 39;
  fx.Play(0, true, 0);  // too soon: ignored
  EXPECT_EQ(PlayCursor(0), 176400u);
  now_ += 1;
  fx.Play(0, true, 0);
  EXPECT_EQ(PlayCursor(0), 0u);
  EXPECT_EQ(fx.GetState(0), 3);
  EXPECT_FALSE(fx.Load(1, "se\\missing.wav", 0, false, 0));
  EXPECT_EQ(fx.GetState(1), 0);
}

TEST_F(SoundLayerTest, VolumeGroupsMuteEffectsAndStreams) {
  TDSound& fx = sound_->Effects();
  // Group 3 is muted before the play, so nothing reaches the device. At 255, the first frame is
  // the file's 1000, 1000 unchanged. The 100 ms step keeps the replay clear of the restart lock.
  ASSERT_TRUE(fx.Load(0, "se\\tone.wav", 3, false, 0));
  sound_->SetGroupVolume(3, 0);
  fx.Play(0, true, 0);
  EXPECT_EQ(PeakOf(device_.Advance(64)), 0);
  sound_->SetGroupVolume(3, 255);
  now_ += 100;
  fx.Play(0, true, 0);
  EXPECT_EQ(device_.Advance(1), (std::vector<int16_t>{1000, 1000}));
  fx.Stop(0);

  TSSound& bgm = sound_->Streams();
  ASSERT_TRUE(bgm.Load(2, "bgm\\song.ogg", 5, false, 0));
  bgm.Play(2, true);
  // The stream layer only mixes while active; turning it off silences the stream at once.
  sound_->SetActive(true);
  EXPECT_GT(PeakOf(Run(*sound_, 8192)), 9000);
  sound_->SetGroupVolume(5, 0);
  // For streams a group change takes effect only through ApplyGroupVolumes.
  sound_->ApplyGroupVolumes();
  Run(*sound_, 8192);  // what was mixed before the change plays out
  EXPECT_EQ(PeakOf(Run(*sound_, 8192)), 0);
  sound_->SetGroupVolume(5, 255);
  sound_->ApplyGroupVolumes();
  Run(*sound_, 8192);
  EXPECT_GT(PeakOf(Run(*sound_, 8192)), 9000);
  sound_->SetActive(false);
  EXPECT_EQ(PeakOf(Run(*sound_, 8192)), 0);
}

TEST_F(SoundLayerTest, SavedStreamResumesAtTheSamePositionFadingIn) {
  TSSound& bgm = sound_->Streams();
  // A stream channel takes only Ogg, and a failed load leaves its record nameless and its state 0.
  EXPECT_FALSE(bgm.Load(4, "se\\tone.wav", 2, false, 9));  // no Ogg: the channel stays empty
  EXPECT_EQ(bgm.GetState(4), 0);
  EXPECT_TRUE(bgm.Record(4)->name.empty());
  ASSERT_TRUE(bgm.Load(4, "bgm\\song.ogg", 2, false, 9));
  // A fade target of 200 reads back from the decoder as 200 / 255.
  bgm.Fade(4, 200, 0);
  bgm.Play(4, true);
  bgm.Decoder(4)->SetBandGain(17, 0.5f);
  bgm.SetAGC(4, 255, 50, 200, 7);
  sound_->SetActive(true);
  Run(*sound_, 44100);
  const int time = bgm.GetTime(4);
  EXPECT_GT(time, 900);
  TMemoryStream saved;
  sound_->SaveState(saved);
  // The save's size is fixed at 15 effect records plus 16 stream records, however many channels
  // are in use.
  EXPECT_EQ(saved.Size(), static_cast<int64_t>(15 * kEffectRecordSize + 16 * kStreamRecordSize));

  // The restore goes to a fresh device and component, so nothing carries over except the saved
  // bytes.
  TSteppedAudioDevice device2;
  TDDSD7 component2(&device2);
  auto restored = MakeSound(component2);
  saved.SetPosition(0);
  ASSERT_TRUE(restored->LoadState(saved));
  TSSound& r = restored->Streams();
  EXPECT_EQ(r.GetState(4), 3);
  EXPECT_NEAR(r.GetTime(4), time, 1);
  EXPECT_EQ(r.Record(4)->group, 2);
  EXPECT_EQ(r.Record(4)->option, 9);
  EXPECT_EQ(r.Record(4)->agcLimit, 200);
  EXPECT_FLOAT_EQ(r.Decoder(4)->GetBandGain(17), 0.5f);
  // The resumed stream fades in again from silence towards the saved target, about 0.784.
  EXPECT_EQ(r.Decoder(4)->GetFadeCurrent(), 0);
  EXPECT_NEAR(r.Decoder(4)->GetFadeTarget(), 200 / 255.0, 1e-6);
  EXPECT_EQ(r.GetState(3), 0);
}

TEST_F(SoundLayerTest, SavedEffectsReplayOnlyWhatIsStillAudible) {
  TDSound& fx = sound_->Effects();
  ASSERT_TRUE(fx.Load(0, "se\\three.wav", 1, false, 0));
  ASSERT_TRUE(fx.Load(1, "se\\six.wav", 1, false, 0));
  ASSERT_TRUE(fx.Load(2, "se\\tone.wav", 4, false, 0));
  fx.SetVolume(2, 77);
  fx.Play(0, false, 0);
  fx.Play(1, false, 0);
  fx.Play(2, true, 0);
  TMemoryStream saved;
  sound_->SaveState(saved);
  saved.SetPosition(0);
  // The load comes 1000 ms of sound clock after the save.
  now_ += 1000;
  ASSERT_TRUE(sound_->LoadState(saved));
  EXPECT_EQ(fx.GetState(0), 1);  // 3 s played once: over by now
  EXPECT_EQ(fx.GetState(1), 2);  // 6 s: from the beginning again
  EXPECT_EQ(fx.GetState(2), 3);
  EXPECT_EQ(fx.GetVolume(2), 77);
  EXPECT_EQ(fx.Record(2)->group, 4);
}

TEST_F(SoundLayerTest, BankSoundsAreMarkedAndFreedWhenASaveIsLoaded) {
  TDSound& fx = sound_->Effects();
  const std::string wav = test::MakeWav(Constant(4410, 700), 44100, 2);
  TMemoryStream bank(std::vector<uint8_t>(wav.begin(), wav.end()));
  // A sound loaded from a stream is marked fromStream = 1, and it still takes the file-style name.
  ASSERT_TRUE(fx.LoadFromStream(1, bank, "se\\tone.wav", 2, false));
  EXPECT_EQ(fx.Record(1)->fromStream, 1);
  // A file of the same name first, then the bank's sound: the channel keeps
  // its buffer but the sound is the bank's now.
  ASSERT_TRUE(fx.Load(0, "se\\tone.wav", 0, false, 7));
  bank.SetPosition(0);
  // Loading from the stream resets the option to 0 and takes the new group 3.
  ASSERT_TRUE(fx.LoadFromStream(0, bank, "se\\tone.wav", 3, false));
  EXPECT_EQ(fx.Record(0)->fromStream, 1);
  EXPECT_EQ(fx.Record(0)->option, 0);
  EXPECT_EQ(fx.Record(0)->group, 3);
  fx.Play(0, true, 0);
  TMemoryStream saved;
  sound_->SaveState(saved);
  saved.SetPosition(0);
  ASSERT_TRUE(sound_->LoadState(saved));
  // After a save is loaded, both bank channels are empty, even though channel 0 was looping.
  EXPECT_EQ(fx.GetState(0), 0);
  EXPECT_EQ(fx.GetState(1), 0);
}

TEST_F(SoundLayerTest, OutOfRangeRecordsLeaveTheirChannelEmpty) {
  // Builds a full save: 15 default effect records and 16 stream records, with only stream 6 naming
  // song.ogg in state 3 before patch is applied.
  auto withStream = [](auto patch) {
    TMemoryStream m;
    for (int i = 0; i < 15; ++i) TEffectRecord{}.Write(m);
    for (int i = 0; i < 16; ++i) {
      TStreamRecord r;
      if (i == 6) {
        r.name = "bgm\\song.ogg";
        r.state = 3;
        patch(r);
      }
      r.Write(m);
    }
    m.SetPosition(0);
    return m;
  };
  struct {
    const char* what;
    std::function<void(TStreamRecord&)> patch;
  } cases[] = {
      {"group 300", [](TStreamRecord& r) { r.group = 300; }},
      {"gain NaN", [](TStreamRecord& r) { r.bands[9] = std::nanf(""); }},
      {"gain infinite", [](TStreamRecord& r) { r.bands[0] = INFINITY; }},
      {"time negative", [](TStreamRecord& r) { r.decoderTime = -1; }},
      {"time NaN", [](TStreamRecord& r) { r.decoderTime = std::nanf(""); }},
      {"state 9", [](TStreamRecord& r) { r.state = 9; }},
      {"volume 256", [](TStreamRecord& r) { r.volume = 256; }},
  };
  {
    // The unpatched save loads, which shows that each failure below comes from its one patched
    // field.
    TMemoryStream good = withStream([](TStreamRecord&) {});
    EXPECT_TRUE(sound_->LoadState(good));
    EXPECT_EQ(sound_->Streams().GetState(6), 3);
  }
  for (const auto& c : cases) {
    TMemoryStream m = withStream(c.patch);
    EXPECT_FALSE(sound_->LoadState(m)) << c.what;
    // A failed load also empties a channel that the previous load had left playing.
    EXPECT_EQ(sound_->Streams().GetState(6), 0) << c.what;
  }
  // A name length byte over 127, and a stream that ends early.
  TMemoryStream m = withStream([](TStreamRecord&) {});
  // This is the first byte of stream record 6, its name length.
  m.Memory()[15 * kEffectRecordSize + 6 * kStreamRecordSize] = 200;
  EXPECT_FALSE(sound_->LoadState(m));
  // Only the first 100 bytes, which end inside the effect records.
  TMemoryStream cut(m.Memory(), 100);
  EXPECT_FALSE(sound_->LoadState(cut));
  // A damaged save fails its load; it never stops the game through the log.
  EXPECT_EQ(ScriptErrorCount(), 0u);
}

TEST_F(SoundLayerTest, SoundOffRecordsRequestsThatRestoreReplays) {
  // While sound is off, loads still report success, but nothing is left loaded; Restore replays
  // the recorded requests, looping effect 3 (state 3) and playing stream 1 once (state 2).
  sound_->SetSoundOff(true);
  EXPECT_TRUE(sound_->Effects().Load(3, "se\\tone.wav", 0, false, 0));
  sound_->Effects().Play(3, true, 0);
  EXPECT_TRUE(sound_->Streams().Load(1, "bgm\\song.ogg", 0, false, 0));
  sound_->Streams().Play(1, false);
  EXPECT_EQ(sound_->Effects().GetState(3), 0);
  EXPECT_EQ(sound_->Streams().GetState(1), 0);
  EXPECT_EQ(sound_->Streams().Decoder(1)->GetState(), 0);
  sound_->SetSoundOff(false);
  sound_->Restore();
  EXPECT_EQ(sound_->Effects().GetState(3), 3);
  EXPECT_EQ(sound_->Streams().GetState(1), 2);
}

TEST_F(SoundLayerTest, AGCWithAnyZeroArgumentIsOff) {
  TSSound& s = sound_->Streams();
  // With all four arguments non-zero, AGC is on and keeps its limit of 200. Each round below turns
  // it on first, so the clearing is seen starting from an on state.
  s.SetAGC(0, 255, 50, 200, 7);
  EXPECT_EQ(s.Record(0)->agcLimit, 200);
  for (auto args : {std::array{0, 50, 200, 7}, std::array{255, 0, 200, 7}, std::array{255, 50, 0, 7},
                    std::array{255, 50, 200, 0}}) {
    s.SetAGC(0, 255, 50, 200, 7);
    s.SetAGC(0, args[0], args[1], args[2], args[3]);
    EXPECT_EQ(s.Record(0)->agcLimit, 0);
    EXPECT_EQ(s.Record(0)->agcGain, 0);
  }
}

// Real polling thread on the null device while the window thread loads,
// swaps and resets the channels it mixes.
TEST(SoundLayerThreads, ChannelChangesNeverRaceTheMixer) {
  // Each i loads and plays channel a, then swaps it with b; because 7 and 16 share no factor, b
  // also reaches every channel. Every third step resets b, all while the real thread mixes.
  test::TSoundTempFolder game;
  game.WriteFile("a.ogg", test::MakeOgg(test::Sine(44100, 300, 8000), 44100, 2));
  ResetGameFileState();
  SetGameFolder(game.Path());
  auto device = CreateNullAudioDevice();
  {
    TDDSD7 component(device.get());
    component.ChannelCount = 16;
    ASSERT_TRUE(component.Initialize());
    TSound sound(component, 16384);  // 46 ms halves: many refills
    sound.SetActive(true);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
      const int a = i % 16, b = (i * 7) % 16;
      sound.Streams().Load(a, "a.ogg", 0, true, 0);
      sound.Streams().Play(a, true);
      sound.Streams().SwapChannels(a, b);
      if (i % 3 == 0) sound.Streams().ResetChannel(b);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Without a sound card the stream still moves on in real time.
    sound.StopAll();
    ASSERT_TRUE(sound.Streams().Load(0, "a.ogg", 0, false, 0));
    sound.Streams().Play(0, true);
    // A loaded machine may run the clock's thread late: wait for the
    // position to move rather than for a fixed time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (sound.Streams().GetTime(0) <= 150 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GT(sound.Streams().GetTime(0), 150);
  }
  // The component and sound are gone by here; the temporary folder is removed when the function
  // returns.
  ResetGameFileState();
  SetGameFolder(std::filesystem::current_path().string());
}

}  // namespace
