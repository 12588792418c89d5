// Damaged and lying Ogg Vorbis files: refused or bounded, never a crash, a
// hang or an overflow.
#include <gtest/gtest.h>

#include <cstdint>

#include "sound/ogg_data.h"
#include "sound/sound_fixtures.h"
#include "sound/wave_loader.h"
#include "support/watchdog.h"

using namespace vnrun;
using namespace std::chrono_literals;

namespace {

std::unique_ptr<TMemoryStream> Mem(const std::string& bytes) {
  return std::make_unique<TMemoryStream>(bytes.data(), bytes.size());
}

}  // namespace

TEST(OggDamage, AStreamWhoseFirstReadFailsIsRefusedAtOpen) {
  const std::string ogg = test::MakeOgg(test::Sine(44100, 440, 8000), 44100, 2);
  ASSERT_GE(test::OggPages(ogg).size(), 3u);
  // Page 1 holds the setup header: a flipped byte there lets the file open
  // but makes libvorbis divide by zero once the stream is sought and read.
  const std::string damaged = test::DamageOggPage(ogg, 1);
  TOggData d(16384);
  EXPECT_THROW(d.Open(Mem(damaged)), EOggError);
  EXPECT_FALSE(d.IsOpen());
  TMemoryStream in(damaged.data(), damaged.size());
  EXPECT_EQ(DecodeOggToStream(in), nullptr);

  // Whatever page is damaged: refused, or decoded, stopped and played again.
  for (size_t page = 1; page < test::OggPages(ogg).size(); ++page) {
    SCOPED_TRACE(page);
    const std::string bad = test::DamageOggPage(ogg, page);
    TOggData e(16384);
    try {
      e.Open(Mem(bad));
    } catch (const EOggError&) {
      continue;
    }
    std::vector<uint8_t> block(8192);
    e.Play(false);
    e.Read(block.data(), block.size(), 0);
    e.Stop();
    e.Play(false);
    e.Read(block.data(), block.size(), 0);
    TMemoryStream again(bad.data(), bad.size());
    DecodeOggToStream(again);
  }

  // The undamaged file opens and starts at 0.
  TOggData ok(16384);
  ok.Open(Mem(ogg));
  EXPECT_EQ(ok.GetTime(), 0.0);
  EXPECT_EQ(ok.TotalFrames(), 44100);
}

TEST(OggDamage, ASilentStreamClaimingAnEnormousLengthIsBounded) {
  // Three seconds far below the silence level (mean |sample| about 15), long
  // enough for several pages, the last of which claims 2^62 frames.
  std::vector<int16_t> quiet(2 * 44100 * 3);
  for (size_t i = 0; i < quiet.size(); ++i) quiet[i] = static_cast<int16_t>((i * 7919) % 61) - 30;
  const std::string silent = test::MakeOgg(quiet, 44100, 2);
  const std::string lying = test::WithLastGranule(silent, int64_t{1} << 62);
  TOggData d(16384);
  d.Open(Mem(lying));
  ASSERT_GT(d.TotalTime(), 1e9);
  test::MustFinishWithin(60s, "skipping the silence of a lying stream", [&] { d.SkipSilence(100); });
  EXPECT_LE(d.GetTime(), 3.5);

  // The claimed length is refused for the effect cache, without overflow.
  TMemoryStream in(lying.data(), lying.size());
  EXPECT_EQ(DecodeOggToStream(in), nullptr);
}
