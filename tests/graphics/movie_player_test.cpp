// The movie player over FFmpeg: movies the tests write, decoded, timed on a
// virtual clock, shown on the headless display's overlay and heard through
// a stepped audio device.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "graphics/direct_show_player.h"
#include "graphics/movie_decoder.h"
#include "movies/movie_writer.h"
#include "platform/audio_device.h"
#include "platform/headless/headless_display.h"
#include "support/game_folder_scope.h"

namespace vnrun {
namespace {

using test::TMovieKind;
using test::TMovieSpec;

struct TDecodeCase {
  const char* Name;
  TMovieSpec Spec;
  bool DurationKnown;
};

class MovieDecoding : public ::testing::TestWithParam<TDecodeCase> {};

TEST_P(MovieDecoding, PicturesComeInOrderAndTheToneLastsTheMovie) {
  const TDecodeCase& c = GetParam();
  std::vector<uint8_t> bytes = test::MakeMovie(c.Spec);
  ASSERT_FALSE(bytes.empty());
  TMovieDecoder decoder;
  std::string error;
  ASSERT_TRUE(decoder.Open(MovieInputFromBytes(bytes), error)) << error;
  EXPECT_EQ(decoder.Info().HasVideo, true);
  EXPECT_EQ(decoder.Info().HasAudio, c.Spec.Sound);
  EXPECT_EQ(decoder.Info().Width, c.Spec.Width);
  EXPECT_EQ(decoder.Info().Height, c.Spec.Height);
  EXPECT_EQ(decoder.Info().DurationUs >= 0, c.DurationKnown) << decoder.Info().DurationUs;
  THeadlessDisplay display;
  std::vector<int> seen;
  std::vector<int64_t> times;
  size_t samples = 0;
  std::vector<int16_t> pcm(4096 * 2);
  for (bool more = true; more;) {
    more = decoder.DecodeSteps(1);
    TMovieFrame frame;
    while (decoder.TakeFirstFrame(frame)) {
      TOverlayFrame overlay;
      ASSERT_TRUE(decoder.OverlayOf(frame, &display, overlay));
      seen.push_back(test::MovieFrameOfColours(OverlayFramePixel(overlay, 4, c.Spec.Height / 2),
                                               OverlayFramePixel(overlay, c.Spec.Width - 4, c.Spec.Height / 2)));
      times.push_back(frame.TimeUs);
    }
    samples += decoder.TakeAudio(pcm.data(), 4096);
  }
  ASSERT_EQ(seen.size(), static_cast<size_t>(c.Spec.Frames));
  // A container may start its sound a little before the first picture.
  EXPECT_GE(times[0], 0);
  EXPECT_LT(times[0], 100000);
  for (int n = 0; n < c.Spec.Frames; ++n) {
    EXPECT_EQ(seen[n], n);
    EXPECT_NEAR(times[n] - times[0], n * 1000000LL / c.Spec.Fps, 2000) << n;
  }
  if (c.Spec.Sound) {
    EXPECT_NEAR(static_cast<double>(samples), c.Spec.Frames * 44100.0 / c.Spec.Fps, 44100 * 0.1);
  }
}

const TDecodeCase kDecodeCases[] = {
    {"MpegPs", {.Kind = TMovieKind::MpegPs}, true},
    {"Asf", {.Kind = TMovieKind::Asf}, true},
    {"VideoOnly", {.Kind = TMovieKind::MpegPs, .Sound = false}, true},
    {"NoDuration", {.Kind = TMovieKind::NoDuration, .Sound = false}, false},
};
INSTANTIATE_TEST_SUITE_P(Kinds, MovieDecoding, ::testing::ValuesIn(kDecodeCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The player on a virtual clock, as a run with a frame step plays it: the
// device moves 10 ms at a time, the player writes its sound after each
// step, and shows its picture once a frame.
class MoviePlayback : public ::testing::Test, public test::TGameFolderScope {
 protected:
  void SetUp() override {
    TDisplaySetup setup;
    setup.Width = 320;
    setup.Height = 240;
    ASSERT_TRUE(display_.Setup(setup));
  }

  std::string Write(const std::string& name, const TMovieSpec& spec) {
    const std::string path = folder_.Path() + "/" + name;
    EXPECT_TRUE(test::WriteMovie(path, spec));
    return path;
  }

  TMovieServices Services() {
    TMovieServices s;
    s.Display = &display_;
    s.Audio = &audio_;
    s.ClockMs = [this] { return now_; };
    s.Virtual = true;
    return s;
  }

  // One frame of ms: the device plays it in steps of 10 ms, then the
  // player shows its picture.
  void Frame(TDirectShowPlayer& player, int ms) {
    for (int done = 0; done < ms; done += 10) {
      const std::vector<int16_t> out = audio_.Advance(441);
      double sum = 0;
      for (int16_t v : out) sum += double(v) * v;
      rms_.push_back(std::sqrt(sum / out.size()));
      player.PollSound();
      now_ += 10;
    }
    player.Update();
  }

  // The picture the overlay shows (-1: none, or not one of the movie's).
  int Shown() {
    if (!display_.HasOverlay()) return -1;
    const TRect& r = display_.OverlayRect();
    uint32_t left = 0, right = 0;
    if (!display_.OverlayPixel(r.X + r.W / 8, r.Y + r.H / 2, left) ||
        !display_.OverlayPixel(r.X + r.W * 7 / 8, r.Y + r.H / 2, right))
      return -1;
    return test::MovieFrameOfColours(left, right);
  }

  // The lowest RMS of the 10 ms blocks from..to (ms since the start).
  double QuietestBlock(int from, int to) const {
    double low = 1e9;
    for (int b = from / 10; b < to / 10 && b < static_cast<int>(rms_.size()); ++b) low = std::min(low, rms_[b]);
    return low;
  }
  double LoudestBlock(int from, int to) const {
    double high = 0;
    for (int b = from / 10; b < to / 10 && b < static_cast<int>(rms_.size()); ++b) high = std::max(high, rms_[b]);
    return high;
  }

  THeadlessDisplay display_;
  TSteppedAudioDevice audio_;
  int64_t now_ = 0;
  std::vector<double> rms_;
};

TEST_F(MoviePlayback, PicturesShowAtTheirTimesWhileTheToneIsHeardThenTheMovieEnds) {
  for (TMovieKind kind : {TMovieKind::MpegPs, TMovieKind::Asf}) {
    SCOPED_TRACE(static_cast<int>(kind));
    rms_.clear();
    now_ = 0;
    TDirectShowPlayer player(Services());
    ASSERT_TRUE(player.Open(Write("m.bin", {.Kind = kind}), "m"));
    EXPECT_EQ(player.SourceWidth(), 64);
    player.SetPosition(40, 30);
    player.SetSize(128, 96);
    Frame(player, 20);
    // Loaded and paused on its first picture, which shows from the first
    // play on.
    EXPECT_EQ(player.State(), 1);
    EXPECT_FALSE(display_.HasOverlay());
    player.Play();
    EXPECT_EQ(player.State(), 2);
    EXPECT_EQ(display_.OverlayRect(), (TRect{40, 30, 128, 96}));
    EXPECT_EQ(Shown(), 0);
    const int64_t start = now_;
    std::vector<int> first(25, -1);  // when each picture first showed
    int last = 0;
    while (player.State() == 2 && now_ - start < 3000) {
      Frame(player, 20);
      const int n = Shown();
      ASSERT_GE(n, last) << "at " << now_ - start;
      last = n;
      if (n >= 0 && first[n] < 0) first[n] = static_cast<int>(now_ - start);
    }
    EXPECT_EQ(last, 24);
    for (int n = 1; n < 25; ++n) EXPECT_NEAR(first[n], n * 40, 70) << n;
    // The movie lasts its second, then counts as ended with its last
    // picture still shown.
    EXPECT_NEAR(static_cast<double>(now_ - start), 1000, 80);
    EXPECT_EQ(player.State(), 0);
    EXPECT_NEAR(static_cast<double>(player.PositionMs()), 1000, 80);
    // As the container gives it (ASF leaves out the last packet's length).
    EXPECT_NEAR(static_cast<double>(player.DurationMs()), 1000, 100);
    EXPECT_EQ(Shown(), 24);
    // The tone as the file times it (a WMA encoder starts its sound late).
    EXPECT_GT(QuietestBlock(200, 850), 5000);
    for (int i = 0; i < 10; ++i) Frame(player, 20);
    EXPECT_LT(LoudestBlock(static_cast<int>(now_) - 150, static_cast<int>(now_)), 10);
  }
}

TEST_F(MoviePlayback, PauseHoldsPictureSoundAndClockAndSeekingGoesToTheMillisecond) {
  TDirectShowPlayer player(Services());
  ASSERT_TRUE(player.Open(Write("m.mpg", {.Frames = 50}), "m"));
  player.Play();
  for (int i = 0; i < 20; ++i) Frame(player, 20);
  player.Pause();
  EXPECT_EQ(player.State(), 1);
  const int64_t at = player.PositionMs();
  const int shown = Shown();
  EXPECT_NEAR(static_cast<double>(at), 400, 60);
  for (int i = 0; i < 10; ++i) Frame(player, 20);
  EXPECT_EQ(player.PositionMs(), at);
  EXPECT_EQ(Shown(), shown);
  EXPECT_LT(LoudestBlock(static_cast<int>(now_) - 150, static_cast<int>(now_)), 10);

  // Paused, a seek shows the picture at the new time.
  player.SeekMs(1500);
  Frame(player, 20);
  EXPECT_EQ(player.PositionMs(), 1500);
  EXPECT_NEAR(Shown(), 1500 / 40, 1);
  // Running, it plays on from there, the tone with it.
  player.SeekMs(600);
  player.Play();
  for (int i = 0; i < 10; ++i) Frame(player, 20);
  EXPECT_NEAR(static_cast<double>(player.PositionMs()), 800, 30);
  EXPECT_NEAR(Shown(), 800 / 40, 1);
  EXPECT_GT(QuietestBlock(static_cast<int>(now_) - 150, static_cast<int>(now_)), 5000);
}

TEST_F(MoviePlayback, AMovieWithoutLengthOrSoundEndsAtItsLastPicture) {
  for (TMovieKind kind : {TMovieKind::NoDuration, TMovieKind::MpegPs}) {
    SCOPED_TRACE(static_cast<int>(kind));
    now_ = 0;
    TDirectShowPlayer player(Services());
    ASSERT_TRUE(player.Open(Write("m.bin", {.Kind = kind, .Sound = false}), "m"));
    if (kind == TMovieKind::NoDuration) {
      EXPECT_EQ(player.DurationMs(), 0);
    }
    player.Play();
    int frames = 0;
    while (player.State() == 2 && frames < 200) {
      Frame(player, 20);
      ++frames;
    }
    EXPECT_EQ(player.State(), 0);
    EXPECT_EQ(Shown(), 24);
    EXPECT_NEAR(frames * 20, 1000, 60);
    EXPECT_NEAR(static_cast<double>(player.DurationMs()), 1000, 60);
  }
}

TEST_F(MoviePlayback, ADamagedMovieOpensShowsNothingAndSaysSoOnce) {
  std::vector<uint8_t> bytes = test::MakeMovie({});
  // The pack headers stay; everything after them is noise.
  for (size_t i = 64; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7919 >> 3);
  const std::string noise = folder_.Path() + "/noise.mpg";
  FILE* f = std::fopen(noise.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  const std::string text = folder_.Path() + "/text.mpg";
  f = std::fopen(text.c_str(), "wb");
  std::fputs("#EXTM3U\nfile:///etc/passwd\n", f);
  std::fclose(f);
  for (const std::string& path : {noise, text}) {
    TDirectShowPlayer player(Services());
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(player.Open(path, "bad"));
    player.Play();
    for (int i = 0; i < 60; ++i) Frame(player, 20);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(player.State(), 0) << path;
    EXPECT_FALSE(display_.HasOverlay());
    if (path == text) {
      EXPECT_FALSE(player.Loaded());
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
  }
  TDirectShowPlayer player(Services());
  EXPECT_FALSE(player.Open(folder_.Path() + "/missing.mpg", "missing"));
  EXPECT_FALSE(player.Open(folder_.Path(), "a folder"));
}

TEST_F(MoviePlayback, SizeAndPlaceFollowThePlayer) {
  TDirectShowPlayer player(Services());
  ASSERT_TRUE(player.Open(Write("m.mpg", {}), "m"));
  player.Play();
  Frame(player, 20);
  // Moving pauses the movie at its picture, which moves along.
  player.SetPosition(300, 200);
  EXPECT_EQ(player.State(), 1);
  EXPECT_EQ(display_.OverlayRect(), (TRect{300, 200, 200, 200}));
  uint32_t rgb = 0;
  EXPECT_TRUE(display_.OverlayPixel(310, 210, rgb));
  EXPECT_FALSE(display_.OverlayPixel(330, 210, rgb));  // clipped at the display's edge
  player.SetSize(0, 100);
  EXPECT_FALSE(display_.HasOverlay());
  player.SetSize(64, 48);
  EXPECT_TRUE(display_.HasOverlay());
  player.Stop();
  EXPECT_FALSE(display_.HasOverlay());
  EXPECT_EQ(player.State(), 0);
}

TEST(MovieVolume, FollowsTheLogarithmicScale) {
  const std::pair<int, int> kCases[] = {{255, 0},    {0, -10000}, {300, 0},  {-5, -10000},
                                        {128, -422}, {64, -828},  {1, -2927}};
  for (auto [volume, db] : kCases) EXPECT_EQ(MovieVolumeToHundredthsDb(volume), db) << volume;
}

TEST_F(MoviePlayback, VolumeReachesTheSound) {
  TDirectShowPlayer player(Services());
  ASSERT_TRUE(player.Open(Write("m.mpg", {}), "m"));
  player.SetVolume(-5);
  EXPECT_EQ(player.Volume(), 0);
  player.Play();
  for (int i = 0; i < 10; ++i) Frame(player, 20);
  EXPECT_LT(LoudestBlock(0, static_cast<int>(now_)), 10);
  player.SetVolume(300);
  EXPECT_EQ(player.Volume(), 255);
  for (int i = 0; i < 10; ++i) Frame(player, 20);
  EXPECT_GT(QuietestBlock(static_cast<int>(now_) - 150, static_cast<int>(now_)), 5000);
}

// On the real clock: the decode thread, the thread that writes the sound,
// the device's own thread and this one all at work (the run that
// ThreadSanitizer watches).
TEST(MovieRealClock, PlaysToItsEndWithEveryThreadAtWork) {
  test::TGameFolderScope scope;
  const std::string path = scope.folder_.Path() + "/m.mpg";
  ASSERT_TRUE(test::WriteMovie(path, {.Frames = 15}));
  THeadlessDisplay display;
  TDisplaySetup setup;
  ASSERT_TRUE(display.Setup(setup));
  std::unique_ptr<TAudioDevice> audio = CreateNullAudioDevice();
  const auto start = std::chrono::steady_clock::now();
  auto ms = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  };
  TMovieServices services;
  services.Display = &display;
  services.Audio = audio.get();
  services.ClockMs = ms;
  TDirectShowPlayer player(services);
  ASSERT_TRUE(player.Open(path, "m"));
  player.Play();
  int last = -1;
  while (player.State() == 2 && ms() < 5000) {
    player.Update();
    const int frames = display.OverlayFrameCount();
    EXPECT_GE(frames, last);
    last = frames;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(player.State(), 0);
  EXPECT_GT(display.OverlayFrameCount(), 5);
  EXPECT_NEAR(static_cast<double>(player.PositionMs()), 600, 100);
  // Closing while the threads run, then again at once.
  ASSERT_TRUE(player.Open(path, "m"));
  player.Play();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  player.SeekMs(200);
  player.Close();
}

}  // namespace
}  // namespace vnrun
