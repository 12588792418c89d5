/*
 * Tests TOggPlayer mixing. Playing channels are summed, scaled by master / 255 and clamped to
 * ±32767. Empty or stopped slots contribute silence, and a channel can occupy only one slot. The
 * loud 440 Hz stream is encoded once per suite and shared by every channel through memory streams.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "sound/ogg_player.h"
#include "sound/sound_fixtures.h"

using namespace vnrun;

namespace {

constexpr size_t kStream = 16384;  // halves of 2048 frames

class OggPlayerTest : public ::testing::Test {
 protected:
  // The memory streams point into ogg_, so it must outlive every channel created in a test, which
  // is why it is only freed at teardown.
  static void SetUpTestSuite() { ogg_ = new std::string(test::MakeOgg(test::Sine(44100, 440, 30000), 44100, 2)); }
  static void TearDownTestSuite() { delete ogg_; }

  std::unique_ptr<TOggData> Channel() {
    auto d = std::make_unique<TOggData>(kStream);
    d->Open(std::make_unique<TMemoryStream>(ogg_->data(), ogg_->size()));
    d->Play(true);
    return d;
  }
  // The first half a player with n copies of the stream mixes at master.
  std::vector<int16_t> MixOf(int n, int master) {
    TOggPlayer player(kStream, 16);
    std::vector<std::unique_ptr<TOggData>> channels;
    for (int i = 0; i < n; ++i) {
      channels.push_back(Channel());
      player.SetChannel(i, channels.back().get());
    }
    player.SetMaster(master);
    // MixNext returns the next mixed half. HalfSize is in bytes, hence the division by 2 to get
    // samples.
    const auto* p = reinterpret_cast<const int16_t*>(player.MixNext());
    return std::vector<int16_t>(p, p + player.HalfSize() / 2);
  }
  static std::string* ogg_;
};
std::string* OggPlayerTest::ogg_ = nullptr;

TEST_F(OggPlayerTest, SumsChannelsWithMasterAndClamps) {
  const auto one = MixOf(1, 255);
  ASSERT_GT(*std::max_element(one.begin(), one.end()), 20000);
  struct {
    int master;
  } cases[] = {{255}, {128}, {0}};
  for (const auto& c : cases) {
    const auto two = MixOf(2, c.master);
    for (size_t i = 0; i < one.size(); ++i) {
      // With one channel peaking above 20000, two channels at master 255 exceed 32767 and test the
      // clamp. Master 0 must give silence, and 128 checks the integer order of multiplying before
      // dividing by 255.
      const int64_t want = std::clamp<int64_t>(c.master * (2 * int64_t{one[i]}) / 255, -32767, 32767);
      ASSERT_EQ(two[i], want) << "master " << c.master << " sample " << i;
    }
  }
}

TEST_F(OggPlayerTest, EmptySlotsMixSilence) {
  TOggPlayer player(kStream, 16);
  std::vector<uint8_t> dest(4096, 0x55);
  player.Mix(dest.data(), dest.size());
  EXPECT_TRUE(std::all_of(dest.begin(), dest.end(), [](uint8_t b) { return b == 0; }));
  // A stopped channel takes no part either.
  auto c = Channel();
  c->Stop();
  player.SetChannel(0, c.get());
  std::fill(dest.begin(), dest.end(), 0x55);
  player.Mix(dest.data(), dest.size());
  EXPECT_TRUE(std::all_of(dest.begin(), dest.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(OggPlayerTest, AChannelLivesInOneSlotOnly) {
  TOggPlayer player(kStream, 16);
  auto c = Channel();
  player.SetChannel(5, c.get());
  player.SetChannel(3, c.get());
  // Assigning a channel to slot 3 removes it from slot 5. The empty slot then reports state 0 and
  // a flat band gain of 1.0.
  EXPECT_EQ(player.Channel(5), nullptr);
  EXPECT_EQ(player.Channel(3), c.get());
  EXPECT_EQ(player.GetChannelState(3), 3);
  EXPECT_EQ(player.GetChannelState(5), 0);
  EXPECT_EQ(player.GetBandGain(5, 0), 1.0f);
  player.SetChannel(99, c.get());  // out of range: ignored
  EXPECT_EQ(player.Channel(3), c.get());
}

}  // namespace
