// Saved games played end to end: what a load gives back.
#include "scenario.h"

namespace vnrun::games {
namespace {

// Each row plays its built game folder to the end. The kEnd checks read the game thread's
// variables after the last frame, and FileExists looks relative to the played copy of the folder.
const TScenario kRows[] = {
    {.Folder = "save_reload",
     .Frames = 60,
     .Checks = {Int(kEnd, "loads", 3), Int(kEnd, "n", 500), Int(kEnd, "nums[0]", -100), Int(kEnd, "nums[499]", 3393),
                Str(kEnd, "texts[0]", "first"), Str(kEnd, "texts[199]", "the last of the texts"),
                FileExists("SaveData/many.svd"), ErrorLogEmpty(), Status(0)}},
    {.Folder = "save_large",
     .Frames = 60,
     .Checks = {Int(kEnd, "loads", 2), Int(kEnd, "n", 300), Int(kEnd, "nums[0]", -50), Int(kEnd, "nums[1]", 0),
                Int(kEnd, "nums[2990]", 3837), Int(kEnd, "nums[2991]", 0), Str(kEnd, "texts[0]", "first"),
                Str(kEnd, "texts[99]", "the last of the texts"), FileExists("SaveData/large.svd"), ErrorLogEmpty(),
                Status(0)}},
};
// Neither row sets Name, so ScenarioName names each test after its Folder.
INSTANTIATE_TEST_SUITE_P(SavedGames, Scenario, ::testing::ValuesIn(kRows), ScenarioName);

}  // namespace
}  // namespace vnrun::games
