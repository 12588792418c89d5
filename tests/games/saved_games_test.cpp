// Saved games played end to end: what a load gives back.
#include "scenario.h"

namespace vnrun::games {
namespace {

const TScenario kRows[] = {
    {.Folder = "save_reload",
     .Frames = 60,
     .Checks = {Int(kEnd, "loads", 3), Int(kEnd, "n", 500), Int(kEnd, "nums[0]", -100), Int(kEnd, "nums[499]", 3393),
                Str(kEnd, "texts[0]", "first"), Str(kEnd, "texts[199]", "the last of the texts"),
                FileExists("SaveData/many.svd"), ErrorLogEmpty(), Status(0)}},
};
INSTANTIATE_TEST_SUITE_P(SavedGames, Scenario, ::testing::ValuesIn(kRows), ScenarioName);

}  // namespace
}  // namespace vnrun::games
