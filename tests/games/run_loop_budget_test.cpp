// The statement budget a script sets acts in the frame it is set in.
#include "scenario.h"

namespace vnrun::games {
namespace {

// The default user settings run statements every other frame: frame 1 ends
// at the budget's change, frame 3 runs \for and three passes, each later
// one four passes, until the loop is done.
const TScenario kBudget[] = {
    {.Folder = "budget_change",
     .Frames = 14,
     .Checks = {Int(1, "i", 0), Int(3, "i", 3), Int(5, "i", 7), Int(11, "i", 19), Int(13, "i", 20), ErrorLogEmpty(),
                Status(0)}},
};

INSTANTIATE_TEST_SUITE_P(Budget, Scenario, ::testing::ValuesIn(kBudget), ScenarioName);

}  // namespace
}  // namespace vnrun::games
