/*
 * Checks that LoadWave turns RIFF WAVE files into stereo 44100 Hz 16-bit samples, refuses
 * malformed or unsupported ones, and is picked by file extension. It also checks that the wave
 * cache keys sounds by normalised name but never caches $$$ names.
 */
#include <gtest/gtest.h>

#include "sound/sound_fixtures.h"
#include "sound/wave_data_manager.h"
#include "sound/wave_loader.h"

using namespace vnrun;

namespace {

// Returns nullptr when the loader refuses the bytes.
std::unique_ptr<TMemoryStream> Load(const std::string& bytes) {
  TMemoryStream in(bytes.data(), bytes.size());
  return LoadWave(in);
}

std::vector<int16_t> Samples(const TMemoryStream& m) {
  // Reads the samples in host byte order; an odd trailing byte is dropped.
  std::vector<int16_t> s(static_cast<size_t>(m.Size()) / 2);
  std::memcpy(s.data(), m.Memory(), s.size() * 2);
  return s;
}

// Each mono frame becomes two stereo frames of four equal samples: 3 frames give 12 samples, 24
// bytes.
TEST(WaveLoader, Mono22050BecomesStereo44100WithEveryFrameTwice) {
  auto out = Load(test::MakeWav({100, -200, 32767}, 22050, 1));
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->Size(), 8 * 3);
  EXPECT_EQ(Samples(*out),
            (std::vector<int16_t>{100, 100, 100, 100, -200, -200, -200, -200, 32767, 32767, 32767, 32767}));
}

TEST(WaveLoader, Stereo44100IsCopiedAndFactChunkSkipped) {
  std::string wav = test::MakeWav({1, 2, 3, 4}, 44100, 2);
  // "fact" between "fmt " and "data".
  wav.insert(36, std::string("fact\x04\x00\x00\x00\x10\x00\x00\x00", 12));
  auto out = Load(wav);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(Samples(*out), (std::vector<int16_t>{1, 2, 3, 4}));
}

TEST(WaveLoader, RefusesWhatItCannotPlay) {
  const std::string good = test::MakeWav({1, 2, 3, 4}, 44100, 2);
  // Offsets are fields of the standard header: 16 is the fmt length, 20 the format, 22 the
  // channels, 24 the rate, 34 the bits and 40 the data length. Chunks start at 12, and data's
  // header is at 36.
  auto patched = [&](size_t at, std::string bytes) {
    std::string w = good;
    w.replace(at, bytes.size(), bytes);
    return w;
  };
  struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"8 bits per sample", patched(34, std::string("\x08\x00", 2))},
      {"48000 Hz", patched(24, std::string("\x80\xBB\x00\x00", 4))},
      {"not PCM", patched(20, std::string("\x03\x00", 2))},
      {"three channels", patched(22, std::string("\x03\x00", 2))},
      {"a LIST chunk before data", good.substr(0, 36) + std::string("LIST\x00\x00\x00\x00", 8) + good.substr(36)},
      {"data before fmt", good.substr(0, 12) + good.substr(36)},
      {"no data chunk", good.substr(0, 36)},
      {"data larger than the file", patched(40, std::string("\x00\x01\x00\x00", 4))},
      {"fmt larger than the file", patched(16, std::string("\xFF\xFF\x00\x00", 4))},
      {"fmt too short", patched(16, std::string("\x08\x00\x00\x00", 4))},
      {"cut inside the header", good.substr(0, 30)},
      {"empty", std::string()},
  };
  for (const auto& c : cases) EXPECT_EQ(Load(c.bytes), nullptr) << c.what;
}

TEST(WaveLoader, ByExtension) {
  const std::string wav = test::MakeWav({5, 6}, 44100, 2);
  TMemoryStream in(wav.data(), wav.size());
  // The extension matches regardless of case; the same WAV bytes give nullptr for .mp3 and .ogg.
  EXPECT_NE(LoadSoundByExtension(in, "SE\\Hit.WAV"), nullptr);
  EXPECT_EQ(LoadSoundByExtension(in, "se\\hit.mp3"), nullptr);
  EXPECT_EQ(LoadSoundByExtension(in, "se\\hit.ogg"), nullptr);  // a WAV is no Ogg
}

TEST(WaveDataManager, CachesByNameExceptSpecialNames) {
  TWaveDataManager cache;
  cache.SetLimit(1 << 20);
  const std::string wav = test::MakeWav({5, 6}, 44100, 2);
  TMemoryStream in(wav.data(), wav.size());
  auto a = cache.GetWave(&in, in.Size(), "SE\\Hit.wav");
  ASSERT_NE(a, nullptr);
  // The sound stays cached after its last release.
  cache.Release(a);
  // Cached under the normalised name: no source needed the second time.
  auto b = cache.GetWave(nullptr, 0, "se\\hit.WAV");
  EXPECT_EQ(b, a);
  cache.Release(b);

  // $$$ names are decoded anew on every call into distinct objects and never stored, so a lookup
  // with no source finds nothing.
  auto s1 = cache.GetWave(&in, in.Size(), "$$$voice.wav");
  auto s2 = cache.GetWave(&in, in.Size(), "$$$voice.wav");
  ASSERT_NE(s1, nullptr);
  EXPECT_NE(s1, s2);
  EXPECT_FALSE(cache.Contains("$$$voice.wav"));
  EXPECT_EQ(cache.GetWave(nullptr, 0, "$$$voice.wav"), nullptr);
}

}  // namespace
