/*
 * Tests TOggData, the streaming Ogg Vorbis channel. The tests cover loop-tag parsing, endless,
 * counted and competing loops, a fade that ends in a pause, silent halves while paused, seek
 * clamping, level metering against an injected clock, silence skipping, upsampling of 22050 Hz
 * mono and refusal of formats it cannot convert. Expected output comes from an independent
 * libvorbisfile decode scaled to the default channel volume, with a difference of 1 allowed per
 * sample.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "foundation/string_list.h"
#include "sound/ogg_data.h"
#include "sound/sound_clock.h"
#include "sound/sound_fixtures.h"
#include "sound/wave_loader.h"

using namespace vnrun;

namespace {

// Open takes ownership of the returned stream, which only points into bytes, so the string must
// outlive the channel.
std::unique_ptr<TMemoryStream> Mem(const std::string& bytes) {
  return std::make_unique<TMemoryStream>(bytes.data(), bytes.size());
}

// Two seconds of a stereo signal whose sides differ.
std::vector<int16_t> TestSignal(size_t frames) {
  // The left side has amplitude 12000 and the right 9000 at another rate and phase, so a swapped
  // or mixed channel shows up in the comparison.
  std::vector<int16_t> pcm(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    pcm[2 * i] = static_cast<int16_t>(std::lround(12000 * std::sin(i * 0.0627)));
    pcm[2 * i + 1] = static_cast<int16_t>(std::lround(9000 * std::sin(i * 0.0213 + 1)));
  }
  return pcm;
}

// The channel's volume at its defaults: g = (256 * (255 * 255 div 256)) div 256 = 254.
int16_t AtDefaultVolume(int16_t s) { return static_cast<int16_t>(s * 254 / 256); }

// Reads frames frames from the channel in blocks of 1024 frames.
std::vector<int16_t> ReadFrames(TOggData& d, size_t frames) {
  // Read counts bytes: each stereo frame is 4 bytes. The last block is shorter when frames is not
  // a multiple of 1024.
  std::vector<int16_t> out(frames * 2);
  for (size_t at = 0; at < frames; at += 1024) {
    const size_t n = std::min<size_t>(1024, frames - at);
    d.Read(reinterpret_cast<uint8_t*>(out.data() + at * 2), n * 4, 0);
  }
  return out;
}

// The reference frames [from, to) at default volume, appended to out.
void Append(std::vector<int16_t>& out, const std::vector<int16_t>& ref, size_t from, size_t to) {
  // The reference is interleaved stereo, so frame indices are doubled into sample indices.
  for (size_t i = from * 2; i < to * 2; ++i) out.push_back(AtDefaultVolume(ref[i]));
}

// Only the first want.size() samples are checked, so any extra samples in got are ignored. The
// bad++ == 0 test records the index of the first mismatch only, and failures are counted instead
// of being reported one by one.
void ExpectSame(const std::vector<int16_t>& got, const std::vector<int16_t>& want) {
  ASSERT_LE(want.size(), got.size());
  size_t bad = 0, first = 0;
  for (size_t i = 0; i < want.size(); ++i)
    if (std::abs(got[i] - want[i]) > 1 && bad++ == 0) first = i;
  EXPECT_EQ(bad, 0u) << "first difference at frame " << first / 2;
}

// Each case gives a slot, a start and end in seconds, and a count. The keyword is matched without
// regard to case, spaces around the slot are accepted and text after the count is ignored. Empty
// or non-numeric fields read as 0, with a count of -1.
TEST(LoopTags, ParsedFromTheFirstCommentComment) {
  struct {
    const char* value;
    int slot;
    double start, end;
    int count;
  } cases[] = {
      {"*looptime,0,1.5,10,-1", 0, 1.5, 10, -1},
      {"*LOOPTIME, 2 ,1.5,10,2 // the chorus", 2, 1.5, 10, 2},
      {"*loopsample,1,44100,88200,3", 1, 0.5, 1.0, 3},  // the stream runs at 88200 Hz here
      {"*looptime,,,,", 0, 0, 0, -1},
      {"*looptime,3,x,2,y", 3, 0, 2, -1},
  };
  for (const auto& c : cases) {
    TStringList comments;
    comments.Add("TITLE=x");
    comments.Add(std::string("comment=") + c.value);
    // The rate turns loopsample positions into seconds: 44100 / 88200 = 0.5 and 88200 / 88200 =
    // 1.0.
    auto slots = ParseLoopTags(comments, 88200);
    const TLoopSlot& s = slots[static_cast<size_t>(c.slot)];
    EXPECT_DOUBLE_EQ(s.start, c.start) << c.value;
    EXPECT_DOUBLE_EQ(s.end, c.end) << c.value;
    EXPECT_EQ(s.count, c.count) << c.value;
  }
  // Several lines; a later tag for a slot replaces an earlier one; slot 20,
  // other kinds and other comments are ignored.
  TStringList comments;
  // The key is LOOP, not COMMENT, so slot 4 stays unset with count 0.
  comments.Add("LOOP=*looptime,4,1,2,-1");
  // One comment holds several CRLF-separated tags. The second tag for slot 5 (3, 4, 1) replaces
  // the first, and slot 20 and the *loop kind are dropped.
  comments.Add("COMMENT=*looptime,5,1,2,-1\r\n*looptime,5,3,4,1\r\n*looptime,20,1,2,-1\r\n*loop,6,1,2,-1\r\n");
  // This second COMMENT entry is not read, so slot 7 stays at count 0.
  comments.Add("COMMENT=*looptime,7,1,2,-1");
  auto slots = ParseLoopTags(comments, 44100);
  EXPECT_EQ(slots[4].count, 0);
  EXPECT_EQ(slots[5].start, 3);
  EXPECT_EQ(slots[5].count, 1);
  EXPECT_EQ(slots[6].count, 0);
  EXPECT_EQ(slots[7].count, 0);
}

class OggDataTest : public ::testing::Test {
 protected:
  void SetUp() override { pcm_ = TestSignal(88200); }
  // The reference decode must keep the exact frame count, or index-based comparisons against ref_
  // would shift.
  void OpenWith(TOggData& d, const std::vector<std::string>& comments) {
    ogg_ = test::MakeOgg(pcm_, 44100, 2, comments);
    ref_ = test::DecodeOggReference(ogg_);
    ASSERT_EQ(ref_.size(), pcm_.size());
    d.Open(Mem(ogg_));
  }
  std::vector<int16_t> pcm_;
  std::string ogg_;
  std::vector<int16_t> ref_;
};

// Samples 22050..66150 form a 44100-frame loop. The output is the first pass from 0 to 66150
// followed by three repeats of the loop, and state 3 means the channel is still playing.
TEST_F(OggDataTest, LoopsEndlesslyAtTheTaggedSample) {
  TOggData d(16384);
  OpenWith(d, {"COMMENT=*loopsample,0,22050,66150,-1"});
  EXPECT_EQ(d.TotalFrames(), 88200);
  d.Play(true);
  auto got = ReadFrames(d, 66150 + 3 * 44100);
  std::vector<int16_t> want;
  Append(want, ref_, 0, 66150);
  for (int i = 0; i < 3; ++i) Append(want, ref_, 22050, 66150);
  ExpectSame(got, want);
  EXPECT_EQ(d.GetState(), 3);
}

// Loop times 0.5 and 1.5 s become frames 22050 and 66150. A count of 2 jumps back once: after the
// second pass, play runs on to 88200. The 1024 frames read past the end are silence, the state
// becomes 1 and the position returns to 0.
TEST_F(OggDataTest, CountedLoopPlaysOnToTheEndThenStops) {
  TOggData d(16384);
  OpenWith(d, {"COMMENT=*looptime,0,0.5,1.5,2"});
  d.Play(false);
  auto got = ReadFrames(d, 66150 + 44100 + 66150 + 1024);
  std::vector<int16_t> want;
  Append(want, ref_, 0, 66150);
  Append(want, ref_, 22050, 66150);
  Append(want, ref_, 22050, 88200);
  want.resize(want.size() + 2048, 0);
  ExpectSame(got, want);
  EXPECT_EQ(d.GetState(), 1);
  EXPECT_NEAR(d.GetTime(), 0, 1e-9);
}

// Frames are read in blocks of 1024, and 43 * 1024 = 44032. Slot 0 wins over slot 1 even though it
// is listed second and plays only once.
TEST_F(OggDataTest, OnlyTheLowestSlotEndingInABlockLoops) {
  TOggData d(16384);
  // Both end inside the block of frames 44032..45055.
  OpenWith(d, {"COMMENT=*loopsample,1,100,44200,-1\r\n*loopsample,0,22050,44100,1"});
  d.Play(true);
  auto got = ReadFrames(d, 44100 + 22050);
  std::vector<int16_t> want;
  Append(want, ref_, 0, 44100);
  Append(want, ref_, 22050, 44100);
  ExpectSame(got, want);
}

TEST_F(OggDataTest, FadeToSilencePausesAndPlayResumesThere) {
  TOggData d(16384);
  OpenWith(d, {});
  d.Play(true);
  d.SetFade(0, 1.0);  // 16384 per frame
  auto got = ReadFrames(d, 22050);
  // Frame i is scaled by ((kFadeOne - 16384 (i + 1)) div 2822400 * 254) div 256.
  for (size_t i : {0u, 1000u, 22049u}) {
    // The fade level is divided down before the 254 volume and the final /256 are applied, so
    // rounding follows that integer order exactly.
    const int64_t g = ((kFadeOne - 16384 * static_cast<int64_t>(i + 1)) / 2822400 * 254) / 256;
    EXPECT_EQ(got[2 * i], static_cast<int16_t>(ref_[2 * i] * g / 256)) << i;
  }
  // These 22050 frames complete the 44100 frames of the one-second fade.
  ReadFrames(d, 22050);
  EXPECT_EQ(d.GetFadeCurrent(), 0);
  EXPECT_EQ(d.GetState(), 3);  // still playing: the pause comes with the next block
  std::vector<uint8_t> block(4096);
  // Read returns false for the block in which the faded channel pauses.
  EXPECT_FALSE(d.Read(block.data(), block.size(), 0));
  EXPECT_EQ(d.GetState(), 1);
  const double at = d.GetTime();
  EXPECT_NEAR(at, 1.0, 0.001);
  d.SetVolume(1);
  // Play(false) resumes from the paused position, not from the start, and the output matches
  // frames 44100 onward at default scaling.
  d.Play(false);
  EXPECT_NEAR(d.GetTime(), at, 1e-9);
  got = ReadFrames(d, 1024);
  std::vector<int16_t> want;
  Append(want, ref_, 44100, 44100 + 1024);
  ExpectSame(got, want);
}

// A paused channel's halves go silent at their next refill and stay so,
// whatever their earlier refills held; playing again fills them.
TEST_F(OggDataTest, APausedChannelsHalvesAreSilence) {
  // Each half holds 2048 stereo frames, which is the 4096 samples that silent checks.
  TOggData d(16384);  // 8192-byte halves
  OpenWith(d, {});
  const auto silent = [&] {
    const int16_t* half = d.CurrentHalf();
    return std::all_of(half, half + 4096, [](int16_t v) { return v == 0; });
  };
  // The second round proves that Play after Pause fills audible halves again.
  for (int round = 0; round < 2; ++round) {
    d.Play(true);
    // FillHalf returns true when it produced playing audio and false while the channel is paused.
    EXPECT_TRUE(d.FillHalf(8192, 0));
    EXPECT_FALSE(silent()) << "round " << round;
    EXPECT_TRUE(d.FillHalf(8192, 0));
    EXPECT_FALSE(silent()) << "round " << round;
    d.Pause();
    for (int refill = 0; refill < 4; ++refill) {
      EXPECT_FALSE(d.FillHalf(8192, 0));
      EXPECT_TRUE(silent()) << "round " << round << ", refill " << refill;
    }
  }
}

// A looping stream with no frames would restart forever. Instead it stops (state 1) and the whole
// block is zeroed over the 0xAB pattern.
TEST_F(OggDataTest, LoopingStreamWithoutSamplesStopsInsteadOfSpinning) {
  TOggData d(16384);
  pcm_.clear();
  d.Open(Mem(test::MakeOgg(pcm_, 44100, 2)));
  d.Play(true);
  std::vector<uint8_t> block(4096, 0xAB);
  d.Read(block.data(), block.size(), 0);
  EXPECT_EQ(d.GetState(), 1);
  EXPECT_EQ(block[0], 0);
  EXPECT_EQ(block[4095], 0);
}

TEST_F(OggDataTest, SeekClampsToTheTotalTime) {
  TOggData d(16384);
  OpenWith(d, {});
  // Out-of-range targets clamp: 99 goes to the 2.0 s total, while -1 and NaN go to 0.
  d.Seek(99);
  EXPECT_NEAR(d.GetTime(), 2.0, 1e-6);
  d.Seek(-1);
  EXPECT_NEAR(d.GetTime(), 0, 1e-9);
  d.Seek(std::nan(""));
  EXPECT_NEAR(d.GetTime(), 0, 1e-9);
}

TEST_F(OggDataTest, LevelFollowsThePlayCursorThroughTheLastHalf) {
  TOggData d(16384);  // 8192-byte halves, 46 ms each
  OpenWith(d, {});
  d.Play(true);
  // The clock and the FillHalf timestamps share one base, so at now = 5000 the cursor is at the
  // start of the current half.
  int64_t now = 5000;
  SetSoundClock([&now] { return now; });
  EXPECT_EQ(d.GetLevel(0), 0);  // nothing filled yet
  d.FillHalf(8192, 5000);
  d.FillHalf(8192, 5000);
  const int16_t* half = d.CurrentHalf();
  auto meanAbs = [&](size_t firstFrame, int side) {
    double sum = 0;
    for (size_t i = 0; i < 256; ++i) sum += std::abs(half[2 * (firstFrame + i) + static_cast<size_t>(side)]);
    return sum / 256;
  };
  // A level is the mean |sample| over 256 frames at the cursor, divided by 32768. Side 2 averages
  // both sides, hence the 65536.
  EXPECT_DOUBLE_EQ(d.GetLevel(0), meanAbs(0, 0) / 32768);
  EXPECT_DOUBLE_EQ(d.GetLevel(1), meanAbs(0, 1) / 32768);
  now += 10;  // 1764 bytes on: frame 441
  EXPECT_DOUBLE_EQ(d.GetLevel(2), (meanAbs(441, 0) + meanAbs(441, 1)) / 65536);
  // 110 ms is more than the two 46 ms halves, so there is nothing left to measure.
  now += 100;  // longer ago than the whole ring holds
  EXPECT_EQ(d.GetLevel(0), 0);
  // The injected lambda captures a local, so the default clock is restored before that local goes
  // away.
  SetSoundClock(nullptr);
}

TEST(OggData, SkipSilenceStopsJustBeforeTheSound) {
  auto pcm = test::Sine(88200, 440, 10000);
  std::fill(pcm.begin(), pcm.begin() + 2 * 44100, 0);  // the first second is silent
  TOggData d(16384);
  d.Open(Mem(test::MakeOgg(pcm, 44100, 2)));
  d.SkipSilence(100);
  EXPECT_NEAR(d.GetTime(), 0.8, 0.001);  // found at 1.0 s, then 0.2 s back
  // A threshold of 20000 is above the sine's 10000 amplitude, so the position goes to 0 rather
  // than staying at 1.9.
  d.Seek(1.9);
  d.SkipSilence(20000);  // never that loud: back to the start
  EXPECT_NEAR(d.GetTime(), 0, 1e-9);
}

// Each mono sample becomes four output samples, two sides times two for 22050 to 44100 Hz, so
// 22050 input frames fill 44100 output frames.
TEST(OggData, Mono22050PlaysAtTheRightSpeed) {
  const auto pcm = test::Sine(22050, 300, 10000, 1, 22050);
  const std::string ogg = test::MakeOgg(pcm, 22050, 1);
  const auto ref = test::DecodeOggReference(ogg);
  TOggData d(16384);
  d.Open(Mem(ogg));
  d.Play(false);
  auto got = ReadFrames(d, 44100);
  std::vector<int16_t> want;
  for (int16_t s : ref)
    for (int k = 0; k < 4; ++k) want.push_back(AtDefaultVolume(s));
  ExpectSame(got, want);

  // Whole-file decoding for effects: unscaled, at least 32768 bytes, whole KiB.
  TMemoryStream in(ogg.data(), ogg.size());
  auto all = DecodeOggToStream(in);
  ASSERT_NE(all, nullptr);
  // 22050 frames * 8 bytes = 176400, which rounds up to 173 * 1024 = 177152.
  EXPECT_EQ(all->Size(), (22050 * 8 + 1023) / 1024 * 1024);
  const auto* s = reinterpret_cast<const int16_t*>(all->Memory());
  // Positions 8000 and 8003 both hold ref[2000], unscaled by volume.
  EXPECT_EQ(s[2000 * 4], ref[2000]);
  EXPECT_EQ(s[2000 * 4 + 3], ref[2000]);
}

// Each case must throw EOggError, leave the state at 0 and make DecodeOggToStream return null.
TEST(OggData, RefusesFormatsItCannotConvert) {
  struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"48000 Hz", test::MakeOgg(test::Sine(4800, 440, 8000, 2, 48000), 48000, 2)},
      {"three channels", test::MakeOgg(test::Sine(4410, 440, 8000, 3), 44100, 3)},
      {"not Ogg", std::string(5000, 'x')},
      {"cut headers", test::MakeOgg(test::Sine(4410, 440, 8000), 44100, 2).substr(0, 100)},
  };
  for (const auto& c : cases) {
    TOggData d(16384);
    EXPECT_THROW(d.Open(Mem(c.bytes)), EOggError) << c.what;
    EXPECT_EQ(d.GetState(), 0) << c.what;
    TMemoryStream in(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(DecodeOggToStream(in), nullptr) << c.what;
  }
}

}  // namespace
