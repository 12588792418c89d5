// Streamed music through the real start-up: the stream layer is switched
// on by the program itself, so a channel that plays is heard, falls silent
// when stopped, and a wait for a channel ends with the piece.
#include <cmath>

#include "scenario.h"
#include "sound/sound_fixtures.h"

namespace vnrun::games {
namespace {

// A 440 Hz tone at a third of full scale (RMS about 8500): two seconds that
// loop without a seam, and half a second.
void Music(const TGameCopy& game) {
  game.Pack("data1.pack", {{"loop.ogg", test::MakeOgg(test::Sine(2 * 44100, 440, 12000), 44100, 2)},
                           {"short.ogg", test::MakeOgg(test::Sine(44100 / 2, 440, 12000), 44100, 2)}});
}

// The shortest stream buffer (93 ms, halves of 2048 frames) on a device whose
// callback takes 1024 frames at a time.
void MusicInAShortStream(const TGameCopy& game) {
  Music(game);
  game.Write("GameData/System/config.txt", "StreamLength=16384\r\n");
}

const TScenario kStreams[] = {
    {.Folder = "stream_music",
     .Frames = 600,
     .SetUp = Music,
     // The stream buffer's halves are 0.37 s: the music is heard from the
     // second half on and goes on for up to two halves after the stop.
     .Checks = {Int(10, "stage", 1), Audible(25, 60), Int(70, "stage", 2), Int(70, "advanced", 1), Silent(100, 150),
                Int(kEnd, "done", 1), ErrorLogEmpty(), Status(0)}},
    // The same game on the wall clock: the silent device plays in real time
    // and the stream's refill thread runs only when the device wakes it, so
    // the music moves on and the short piece ends only if those wake-ups
    // come. Frames last as long as the machine makes them: only the run as
    // a whole is judged, and only loosely for how much of it is heard: on a
    // loaded machine a slow frame keeps the silence before the music and
    // after it longer (23 % of the blocks were heard in one such run).
    {.Folder = "stream_music",
     .Name = "stream_music_on_the_wall_clock",
     .Frames = 2000,
     .FrameMs = 0,
     .SetUp = Music,
     .Checks = {Int(kEnd, "advanced", 1), Int(kEnd, "done", 1), Audible(1, kEnd, 300, 0.1), ErrorLogEmpty(),
                Status(0)}},
    // In a real window with SDL's audio device (its dummy driver, which still
    // calls back on the clock): the music moves on and the short piece ends
    // only if every half of the shortest stream buffer is refilled.
    {.Folder = "stream_music",
     .Name = "stream_music_in_a_window_with_the_shortest_stream",
     .Mode = TMode::Window,
     .Frames = 400,
     .FrameMs = 0,
     .SetUp = MusicInAShortStream,
     .Checks = {Int(kEnd, "advanced", 1), Int(kEnd, "done", 1), ErrorLogEmpty(), Status(0)}},
};

INSTANTIATE_TEST_SUITE_P(Sound, Scenario, ::testing::ValuesIn(kStreams), ScenarioName);

}  // namespace
}  // namespace vnrun::games
