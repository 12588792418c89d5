// A sound file's first bytes decide how much of it is read: a WAV as far as
// its data chunk, nothing of one the loader refuses beyond those bytes, and
// the loader's result is the same as from the whole file.
#include "sound/sound_head.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "foundation/stream.h"
#include "sound/sound_fixtures.h"
#include "sound/wave_loader.h"

using namespace vnrun;

namespace {

// The decoded sound, or "none".
std::string Decoded(const std::string& name, const std::string& bytes) {
  TMemoryStream in(bytes.data(), bytes.size());
  auto out = LoadSoundByExtension(in, name);
  return out ? std::string(reinterpret_cast<const char*>(out->Memory()), static_cast<size_t>(out->Size())) : "none";
}

int64_t Need(const TEntryNeed& need, const std::string& bytes) {
  return need(reinterpret_cast<const uint8_t*>(bytes.data()), std::min(bytes.size(), kEntryHeadBytes),
              static_cast<int64_t>(bytes.size()));
}

TEST(SoundHead, AWaveIsReadAsFarAsItsDataChunkAndARefusedOneNoFurther) {
  const std::string wav = test::MakeWav({1, 2, 3, 4, 5, 6}, 44100, 2);
  const std::string hole(kEntryHeadBytes * 2, '\0');
  const std::string trailing = std::string("LIST\x04\x00\x00\x00INFO", 12) + hole;
  std::string fact = wav;
  fact.insert(36, std::string("fact\x04\x00\x00\x00\x10\x00\x00\x00", 12));
  std::string longData = wav;  // a data chunk claiming more than the file holds
  longData.replace(40, 4, std::string("\x00\x00\x00\x01", 4));
  std::string hugeData = wav + hole;  // more samples than a sound may decode to
  hugeData.replace(40, 4, std::string("\x00\x00\x00\x7f", 4));
  std::string fmtPast = wav + hole;  // the data chunk lies past the first bytes
  fmtPast.replace(16, 4, std::string("\x00\x00\x30\x00", 4));

  const struct {
    const char* what;
    std::string bytes;
    int64_t expected;  // -1: the first bytes
  } cases[] = {
      {"chunks after the data", wav + trailing, static_cast<int64_t>(wav.size())},
      {"a fact chunk first", fact + trailing, static_cast<int64_t>(fact.size())},
      {"plain", wav, static_cast<int64_t>(wav.size())},
      {"data past the end", longData + hole, static_cast<int64_t>(longData.size() + hole.size())},
      {"too many samples", hugeData, -1},
      {"data chunk out of reach", fmtPast, -1},
      {"sparse", hole, -1},
      {"an unknown chunk", std::string("RIFF\x00\x00\x00\x00WAVEJUNK", 16) + hole, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int64_t need = Need(SoundEntryNeed("a.WAV"), c.bytes);
    const int64_t expected = c.expected < 0 ? static_cast<int64_t>(kEntryHeadBytes) : c.expected;
    EXPECT_EQ(need, std::min<int64_t>(expected, static_cast<int64_t>(c.bytes.size())));
    EXPECT_EQ(Decoded("a.wav", c.bytes.substr(0, static_cast<size_t>(need))), Decoded("a.wav", c.bytes));
  }
}

TEST(SoundHead, AnOggIsReadWholeOnlyBehindAnOggPage) {
  const std::string ogg = test::MakeOgg(std::vector<int16_t>(4410, 100), 44100, 1);
  const std::string hole(kEntryHeadBytes * 2, '\0');
  EXPECT_EQ(Need(SoundEntryNeed("a.ogg"), ogg), -1);
  EXPECT_EQ(Need(OggEntryNeed(), ogg), -1);
  EXPECT_EQ(Need(OggEntryNeed(), std::string(1000, 'x') + ogg), -1);
  EXPECT_EQ(Need(OggEntryNeed(), hole), static_cast<int64_t>(kEntryHeadBytes));
  EXPECT_EQ(Decoded("a.ogg", hole.substr(0, kEntryHeadBytes)), "none");
  // A name no loader takes needs none of its bytes.
  EXPECT_EQ(Need(SoundEntryNeed("a.mp3"), ogg), 0);
}

}  // namespace
