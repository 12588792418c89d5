// Sound on a virtual clock: the device, the streams' refills and the sound
// clock all move by the time the frame loop hands on, whatever its step.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "sound/ddsd.h"
#include "sound/sound_clock.h"
#include "sound/virtual_sound_clock.h"

using namespace vnrun;

namespace {

struct TFill {
  int64_t at;  // the sound clock when the half was asked for
  size_t offset;
  bool operator==(const TFill&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const TFill& f) { return out << f.offset << "@" << f.at; }
};

TEST(VirtualSoundClock, RefillsEveryTenMillisecondsOfVirtualTimeWhateverTheFrameStep) {
  // Halves of 50 ms: a 100 ms frame crosses both, and still no half is lost.
  for (int step : {7, 16, 100}) {
    SCOPED_TRACE(step);
    TSteppedAudioDevice device;
    TDDSD7 component(&device);
    component.ChannelCount = 2;
    component.SetDebugOption(0);
    std::vector<TFill> fills;
    {
      TVirtualSoundClock clock(device, component);
      ASSERT_TRUE(component.Initialize());
      TDDSDWaveData wave(component, 44100, 16, true, 17640, true);
      wave.SetOnFill(
          [&](TDDSDWaveData&, void*, size_t offset, size_t) {
            fills.push_back({SoundTickMs(), offset});
          },
          nullptr);
      component.GetChannel(1)->SetWaveData(&wave);
      component.GetChannel(1)->PlayLoop();
      while (clock.Now() < 300) clock.Advance(step);
      EXPECT_EQ(SoundTickMs(), clock.Now());
      // The device played every frame the time owes it, none lost to rounding.
      size_t play = 0;
      wave.Buffer()->GetPosition(&play, nullptr);
      EXPECT_EQ(play, static_cast<size_t>(clock.Now() * 44100 / 1000 % 4410 * 4));
    }
    // The polls at 50 and 100 see the cursor exactly at a half's start: the
    // middle is not past yet, and both cursors at 0 read as stopped.
    std::erase_if(fills, [](const TFill& f) { return f.at > 300; });
    EXPECT_EQ(fills, (std::vector<TFill>{{10, 8820}, {60, 0}, {110, 8820}, {160, 0}, {210, 8820}, {260, 0}}));
    // Gone, the virtual clock leaves the steady one behind.
    EXPECT_GT(SoundTickMs(), 1000);
  }
}

}  // namespace
