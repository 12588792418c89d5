// The effect, backlog and camera objects and the data objects played through
// the program's start-up: what the screen shows, what the variables and the
// written files hold, and the failures that stop the game or only say so.
#include <filesystem>

#include "graphics/image_files.h"
#include "scenario.h"

namespace vnrun::games {
namespace {

namespace fs = std::filesystem;

// A 60 x 40 square of 0xC03020, shown at (100, 50).
void RedSquare(const TGameCopy& game) {
  game.Pack("data1.pack", {{"red.png", test::EncodePng(60, 40, test::TPixels(60 * 40, 0xFFC03020), 6, 8)}});
}

// A folder link in the game that leads out of it.
void LinkOut(const TGameCopy& game) {
  const std::string outside = game.Path + "/../outside";
  fs::create_directories(outside);
  fs::create_directory_symlink(outside, game.Path + "/out");
}

constexpr uint32_t kBack = 0x204080, kRed = 0xC03020, kGreen = 0x00FF00;

const TScenario kRows[] = {
    // Frames of 16 ms: phase 1 from frame 1, the camera from about 20, the
    // held fade from about 40, the backlog after about 65.
    {.Folder = "effects",
     .Frames = 120,
     .SetUp = RedSquare,
     .Checks = {Int(10, "phase", 1), Pixel(10, 120, 60, kRed), Pixel(10, 20, 20, kBack), Pixel(10, 170, 60, kBack),
                // The view's centre 50 to the left of the screen's: the
                // square is drawn 50 further right.
                Int(30, "phase", 2), Pixel(30, 170, 60, kRed), Pixel(30, 120, 60, kBack), Shot(30),
                // Faded out to green, which stays on the screen until ended.
                Int(60, "phase", 2), Pixel(60, 20, 20, kGreen), Pixel(60, 170, 60, kGreen), Shot(60),
                Int(100, "phase", 4), Pixel(100, 120, 60, kRed), Pixel(100, 20, 20, kBack), Int(kEnd, "centre", 110),
                Int(kEnd, "frozen", 1), Int(kEnd, "entries", 2), Str(kEnd, "said", "Bye!"), ErrorLogEmpty(),
                Status(0)}},
    {.Folder = "data_objects",
     .Frames = 30,
     .SetUp = LinkOut,
     .Checks = {Str(kEnd, "greeting", "Good night world"), Int(kEnd, "volume", 80),
                Str(kEnd, "found", "data\\settings.txt"), Str(kEnd, "joined", "Ann,bob,Cid"), Int(kEnd, "lines", 3),
                FileHolds("SaveData/names.txt", "Ann\r\nbob\r\nCid\r\n"), FileAbsent("../outside/names.txt"),
                StderrHas("out\\names.txt not written"), Int(kEnd, "sine", 1000), Int(kEnd, "power", 1024),
                Int(kEnd, "biggest", 9), Int(kEnd, "mark", 12), Int(kEnd, "locked", 1),
                FileExists("SaveData/SystemData.dat"), ErrorLogEmpty(), Status(0)}},
    // The index commands go on; the query stops the game.
    {.Folder = "list_range",
     .Frames = 30,
     .Checks = {Int(kEnd, "before", 1), Int(kEnd, "after", 0), StderrHas("line 9 is outside the list of 1 lines"),
                StderrHas("line 5 is outside the list"), StderrHas("line 1 is outside the list"),
                ErrorLogHas("\\?s:範囲外の行にアクセスしました：5"), Status(1)}},
    {.Folder = "effect_channel",
     .Frames = 30,
     .Checks = {Int(kEnd, "set", 15), Int(kEnd, "after", 0), ErrorLogHas("\\sc:範囲外のチャンネルを指定しました"),
                Status(1)}},
};

INSTANTIATE_TEST_SUITE_P(EffectsAndData, Scenario, ::testing::ValuesIn(kRows), ScenarioName);

}  // namespace
}  // namespace vnrun::games
