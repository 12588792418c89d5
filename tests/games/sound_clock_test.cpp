// Sound on the virtual clock, through the real start-up: a stream's wait
// ends at the same frame in every run, close to the piece's length whatever
// the frame step, with the same audio; and the effect channels' lock time
// is the game's own.
#include "scenario.h"
#include "sound/sound_fixtures.h"

namespace vnrun::games {
namespace {

// One second of a 440 Hz tone at a third of full scale, and the player's
// settings with the shortest stream buffer (93 ms), so that the wait ends
// close to the piece's end.
void OneSecond(const TGameCopy& game) {
  game.Pack("data1.pack", {{"second.ogg", test::MakeOgg(test::Sine(44100, 440, 12000), 44100, 2)}});
  game.Write("GameData/System/config.txt", "StreamLength=16384\r\n");
}

TEST(SoundClock, AStreamWaitEndsAtTheSameFrameInEveryRunCloseToThePiecesLength) {
  for (int step : {10, 16, 25}) {
    SCOPED_TRACE(step);
    const TScenario row = {.Folder = "stream_wait",
                           .Frames = 300,
                           .FrameMs = step,
                           .SetUp = OneSecond,
                           .Checks = {Int(kEnd, "done", 1), ErrorLogEmpty(), Status(0)}};
    const TOutcome first = Play(row);
    for (const std::string& failure : first.Failures) ADD_FAILURE() << failure;
    // The wait ends when the decoder reaches the end: within a stream
    // buffer (93 ms) and a frame of the piece's end.
    const int endMs = first.FramesRun * step;
    EXPECT_GE(endMs, 1000 - 93);
    EXPECT_LE(endMs, 1000 + 93 + step);
    // The tone is heard from the buffer's second half on.
    const size_t blocks = first.Audio.Blocks.size();
    ASSERT_GE(blocks, 80u);
    for (size_t b = 10; b < 80; ++b) EXPECT_GT(first.Audio.Blocks[b], 8000) << "block " << b;
    // Again, and through the program itself.
    for (TMode mode : {TMode::InProcess, TMode::Process}) {
      TScenario again = row;
      again.Mode = mode;
      const TOutcome o = Play(again);
      for (const std::string& failure : o.Failures) ADD_FAILURE() << failure;
      EXPECT_EQ(o.FramesRun, first.FramesRun);
      EXPECT_EQ(o.Audio.Frames, first.Audio.Frames);
      EXPECT_EQ(o.Audio.Hash, first.Audio.Hash);
    }
  }
}

// A 300 ms tone for the effect channel, and the lock time the game sets.
void Tone(const TGameCopy& game) {
  game.Pack("data1.pack", {{"tone.wav", test::MakeWav(test::Sine(44100 * 3 / 10, 440, 12000), 44100, 2)}});
}
void ToneLocked250(const TGameCopy& game) {
  game.Pack("data1.pack",
            {{"tone.wav", test::MakeWav(test::Sine(44100 * 3 / 10, 440, 12000), 44100, 2)},
             {"System\\etc\\Game.dat",
              "GameTitle=effect lock time\r\nScreenWidth=320\r\nScreenHeight=240\r\nDirectSoundLockTime=250\r\n"}});
}

// The tone starts in frame 1 and again in the first frame after 160 ms of
// play time (192 ms of sound), or not: the frames after its first 300 ms are
// heard only when the second start was taken.
const TScenario kLockTime[] = {
    {.Folder = "effect_lock",
     .Name = "effect_lock_default_takes_a_start_after_40_ms",
     .Frames = 40,
     .SetUp = Tone,
     .Checks = {Audible(2, 17), Audible(21, 27), Silent(32, kEnd), Int(kEnd, "restarted", 1), ErrorLogEmpty(),
                Status(0)}},
    {.Folder = "effect_lock",
     .Name = "effect_lock_of_250_ms_refuses_a_start_after_160_ms",
     .Frames = 40,
     .SetUp = ToneLocked250,
     .Checks = {Audible(2, 17), Silent(21, kEnd), Int(kEnd, "restarted", 0), ErrorLogEmpty(), Status(0)}},
};

INSTANTIATE_TEST_SUITE_P(SoundClock, Scenario, ::testing::ValuesIn(kLockTime), ScenarioName);

}  // namespace
}  // namespace vnrun::games
