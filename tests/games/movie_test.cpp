// Movies through the real start-up: the show commands play a movie the
// test writes over the game screen, its tone through the device, on the
// virtual clock; saves carry it, the close waits for it, skipping movies
// goes on without them, and bad movies fail as the commands say.
#include <cstdio>

#include "movies/movie_writer.h"
#include "scenario.h"

namespace vnrun::games {
namespace {

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// One second of 64 x 48 pictures at 25 a second with a 440 Hz tone.
void MpegMovie(const TGameCopy& game) { game.Write("movie/op.mpg", Bytes(test::MakeMovie({}))); }
void AsfMovie(const TGameCopy& game) {
  game.Write("movie/op.mpg", Bytes(test::MakeMovie({.Kind = test::TMovieKind::Asf})));
}

void SkippingMovies(const TGameCopy& game) { game.Write("GameData/System/config.txt", "MovieDecoder=0\r\n"); }

void BadMovies(const TGameCopy& game) {
  std::vector<uint8_t> noise = test::MakeMovie({});
  for (size_t i = 64; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 7919 >> 3);
  game.Write("movie/noise.mpg", Bytes(noise));
  game.Write("movie/title.swf", "FWS");
}

// Picture n of the movie at the left and right of its rectangle (16, 16,
// 128 x 96) at frame f.
TCheck Picture(int f, int n) { return Pixel(f, 20, 60, test::MovieLeftColour(n)); }
TCheck PictureRight(int f, int n) { return Pixel(f, 140, 60, test::MovieRightColour(n)); }

// The play starts in frame 7; a frame is 16 ms and a picture 40 ms. A
// container that starts its pictures later (ASF, by 46 ms) shows each one
// picture later.
std::vector<TCheck> PlayChecks(int late) {
  std::vector<TCheck> checks = {Int(6, "stage", 1),
                                Int(60, "ended", 0),
                                Audible(12, 62),
                                Int(75, "ended", 1),
                                Picture(80, 24),
                                Silent(80, kEnd),
                                Int(kEnd, "beforePlay", 0),
                                Int(kEnd, "width", 64),
                                Int(kEnd, "running", 1),
                                Int(kEnd, "duration>=900", 1),
                                Int(kEnd, "at>=1000", 1),
                                Int(kEnd, "stage", 2),
                                Pixel(kEnd, 20, 60, 0),
                                ErrorLogEmpty(),
                                Status(0)};
  for (int f = 15, n = 3; f <= 60; f += 15, n += 6) {
    checks.push_back(Picture(f, n - late));
    checks.push_back(PictureRight(f, n - late));
  }
  return checks;
}

const TScenario kMovies[] = {
    {.Folder = "movie_play", .Name = "movie_play_mpeg", .Frames = 200, .SetUp = MpegMovie, .Checks = PlayChecks(0)},
    {.Folder = "movie_play", .Name = "movie_play_asf", .Frames = 200, .SetUp = AsfMovie, .Checks = PlayChecks(1)},
    // The close's "return to the title" resets the engine: the movie goes,
    // and the game starts over from its first line.
    {.Folder = "movie_play",
     .Name = "movie_reset",
     .Frames = 50,
     .SetUp = MpegMovie,
     .Dialogs = {PressButton(1)},
     .Inputs = {Close(31)},
     .Checks = {Picture(30, 9), Pixel(31, 20, 60, 0), Int(31, "stage", 0), Int(32, "beforePlay", 0), Picture(45, 3),
                ErrorLogEmpty(), Status(0)}},
    // Saved half a second in, the movie comes back there and runs on.
    {.Folder = "movie_save",
     .Frames = 300,
     .SetUp = MpegMovie,
     .Checks = {Int(30, "stage", 0), Int(kEnd, "resumed", 1), Int(kEnd, "stage", 2), Int(kEnd, "savedAt>=450", 1),
                Int(kEnd, "loadedAt>=savedAt", 1), Int(kEnd, "loadedAt<=savedAt+40", 1), Int(kEnd, "running", 1),
                Int(kEnd, "ended", 1), ErrorLogEmpty(), Status(0)}},
    // The close during the movie is refused; after its end the label runs.
    {.Folder = "movie_close",
     .Frames = 150,
     .SetUp = MpegMovie,
     .Inputs = {Close(20), Close(110)},
     .Checks = {Int(30, "ended", 0), Int(30, "closed", 0), Int(100, "ended", 1), Int(100, "closed", 0),
                Int(kEnd, "closed", 1), ErrorLogEmpty(), Status(0)}},
    {.Folder = "movie_skip",
     .Frames = 100,
     .SetUp = SkippingMovies,
     .Checks = {Int(kEnd, "after", 1), Int(kEnd, "waited", 0), Int(kEnd, "loaded", 1),
                Str(kEnd, "ResultStr[0]", "nowhere.mpg"), ErrorLogEmpty(), Status(0)}},
    {.Folder = "movie_skip_by_script",
     .Frames = 30,
     .SetUp = MpegMovie,
     .Checks = {Int(kEnd, "skipped", 1), Int(kEnd, "played", 1), ErrorLogEmpty(), Status(0)}},
    // A damaged movie and a Flash movie go on without an error; the name that
    // leaves the game folder stops the game with the load failure.
    {.Folder = "movie_bad",
     .Frames = 60,
     .SetUp = BadMovies,
     .Checks = {Int(kEnd, "damaged", 0), Int(kEnd, "flashState", 1), Int(kEnd, "flashPlaying", 0),
                Int(kEnd, "stage", 1), ErrorLogHas("\\l:ムービーファイルのロードに失敗：../StartUp.s"),
                StderrHas("the movie \"noise.mpg\" cannot play"), StderrHas("no Flash player"), Status(1)}},
};

INSTANTIATE_TEST_SUITE_P(Movies, Scenario, ::testing::ValuesIn(kMovies), ScenarioName);

// The movie's sound follows the virtual clock as every sound does: two runs
// hear the same samples at the same frames, however fast each ran.
TEST(MovieScenario, TwoRunsHearTheSame) {
  const TScenario movie{.Folder = "movie_play", .Frames = 90, .SetUp = MpegMovie};
  const TOutcome a = Play(movie);
  const TOutcome b = Play(movie);
  ASSERT_EQ(a.Status, 0);
  EXPECT_GT(a.Audio.Blocks.size(), 100u);
  EXPECT_EQ(a.Audio.Hash, b.Audio.Hash);
  EXPECT_EQ(a.AudioFramesAfterFrame, b.AudioFramesAfterFrame);
}

}  // namespace
}  // namespace vnrun::games
