// A script's message window types into the engine's own auto-play timer,
// the one the run loop waits out before it clicks an auto-played wait.
#include "scenario.h"

namespace vnrun::games {
namespace {

// The settings' default wait per character is 100 ms (above the message
// speed): five characters add half a second; typing without auto play adds
// nothing.
const TScenario kAutoPlay[] = {
    {.Folder = "auto_play_typing",
     .Frames = 10,
     .Checks = {Int(kEnd, "plain", 0), Int(kEnd, "typed", 500), ErrorLogEmpty()}},
};

INSTANTIATE_TEST_SUITE_P(AutoPlay, Scenario, ::testing::ValuesIn(kAutoPlay), ScenarioName);

}  // namespace
}  // namespace vnrun::games
