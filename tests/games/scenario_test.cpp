// The scenario test every table instantiates, and the runner's own smoke
// test: a trivial game shows a known colour, sets variables and waits for
// a click, played in-process and through the executable.
#include "scenario.h"

#include "graphics/image_files.h"
#include "platform/virtual_keys.h"

namespace vnrun::games {

TEST_P(Scenario, Plays) {
  const TOutcome outcome = Play(GetParam());
  for (const std::string& failure : outcome.Failures) ADD_FAILURE() << failure;
}

namespace {

// A 60 x 40 square of 0xC03020 at (100, 50) of the 320 x 240 screen.
void RedSquare(const TGameCopy& game) {
  game.Pack("data1.pack", {{"red.png", test::EncodePng(60, 40, test::TPixels(60 * 40, 0xFFC03020), 6, 8)}});
}

const TScenario kSmoke[] = {
    {.Folder = "smoke",
     .SetUp = RedSquare,
     .Inputs = {Press(30, 10, 10), Release(33, 10, 10)},
     .Checks = {Pixel(20, 120, 60, 0xC03020), Pixel(20, 159, 89, 0xC03020), Pixel(20, 99, 60, 0x000000),
                Pixel(20, 160, 89, 0x000000), Int(20, "shown", 1), Str(20, "word", "赤"), Int(29, "clicked", 0),
                Shot(20), Int(kEnd, "clicked", 1), State(kEnd, TRukSystemState::Game),
                Pending(kEnd, TRukSystemRequest::None), Silent(1, kEnd), ErrorLogEmpty(), Status(0),
                StderrHas("frame(s)")}},
    // Without the click the game waits to the frame limit.
    {.Folder = "smoke",
     .Name = "smoke_unclicked_as_a_process",
     .Mode = TMode::Process,
     .Frames = 60,
     .SetUp = RedSquare,
     .Checks = {Int(kEnd, "shown", 1), Str(kEnd, "word", "赤"), Int(kEnd, "clicked", 0), Pixel(kEnd, 120, 60, 0xC03020),
                Silent(1, kEnd), ErrorLogEmpty(), Status(0), StderrHas("vnrun: 60 frame(s)")}},
    // Input rows reach the program through its test hook.
    {.Folder = "smoke",
     .Name = "smoke_clicked_as_a_process",
     .Mode = TMode::Process,
     .Frames = 60,
     .SetUp = RedSquare,
     .Inputs = {Press(30, 10, 10), Release(33, 10, 10)},
     .Checks = {Int(kEnd, "clicked", 1), Status(0)}},
    {.Folder = "smoke",
     .Name = "smoke_in_a_window",
     .Mode = TMode::Window,
     .Frames = 60,
     .SetUp = RedSquare,
     .Checks = {Int(kEnd, "shown", 1), Int(kEnd, "clicked", 0), ErrorLogEmpty(), Status(0)}},
};

INSTANTIATE_TEST_SUITE_P(Runner, Scenario, ::testing::ValuesIn(kSmoke), ScenarioName);

// A runner that passes what it should not would hide every fault: each kind
// of wrong expectation is reported, with what was seen.
TEST(ScenarioRunner, ReportsEveryCheckThatFails) {
  const TOutcome o =
      Play({.Folder = "smoke",
            .Frames = 40,
            .SetUp = RedSquare,
            .Checks = {Pixel(20, 120, 60, 0x00FF00), Pixel(20, 400, 60, 0), Int(20, "shown", 2), Str(20, "word", "青"),
                       Int(20, "missing", 0), Audible(5, 30), FileExists("nothing"), FileAbsent("GameData/data1.pack"),
                       ErrorLogHas("x"), Int(50, "shown", 1), Status(1), StderrHas("no such line")}});
  const std::vector<std::string> expected = {"frame 20: pixel (120,60) is 0xC03020, expected 0x00FF00",
                                             "frame 20: (400,60) lies outside the 320x240 frame",
                                             "frame 20: shown is 1, expected 2",
                                             "frame 20: word is \"赤\", expected \"青\"",
                                             "frame 20: missing cannot be read",
                                             "frame 50: the run ended after frame 40",
                                             "audio of frames 5..30: not audible: 0 of ",
                                             "end: nothing does not exist",
                                             "end: GameData/data1.pack exists",
                                             "end: the error log lacks \"x\"",
                                             "end: the status is 0, expected 1",
                                             "end: standard error lacks \"no such line\"",
                                             "standard error of the run:\nvnrun: 40 frame(s)"};
  ASSERT_EQ(o.Failures.size(), expected.size()) << ::testing::PrintToString(o.Failures);
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(o.Failures[i].rfind(expected[i], 0), 0u) << o.Failures[i];
  EXPECT_EQ(o.FramesRun, 40);
  EXPECT_EQ(o.AudioFramesAfterFrame.size(), 41u);
  EXPECT_EQ(o.AudioFramesAfterFrame[40], 28224u);  // 40 x 16 ms at 44.1 frames a millisecond

  // What only the engine in this process can tell is refused, not passed.
  const TOutcome p = Play({.Folder = "smoke",
                           .Mode = TMode::Process,
                           .Frames = 10,
                           .SetUp = RedSquare,
                           .Inputs = {Click(1, 1, 1), Close(3)},
                           .Checks = {Int(5, "shown", 1), State(kEnd, TRukSystemState::Game)}});
  ASSERT_EQ(p.Failures.size(), 5u) << ::testing::PrintToString(p.Failures);
  EXPECT_EQ(p.Failures[0], "frame 1: input rows before frame 2 need TMode::InProcess");
  EXPECT_EQ(p.Failures[1], "frame 3: window events other than the mouse and keys need TMode::InProcess");
  EXPECT_EQ(p.Failures[2], "frame 5: checks before the end need TMode::InProcess");
  EXPECT_EQ(p.Failures[3], "end: the engine's state can be read only in TMode::InProcess");
}

}  // namespace

}  // namespace vnrun::games
