// A click or a key pressed and let go between two frames is seen, unless it
// falls in the quarter second after start-up in which keys are ignored.
#include "platform/virtual_keys.h"
#include "scenario.h"
#include "support/abmp_writer.h"

namespace vnrun::games {
namespace {

// The button's picture: a hit rectangle over 100 x 40.
void Button(const TGameCopy& game) {
  game.Pack("data1.pack", {{"button.b", test::HitRectAnimation(100, 40, {"Normal", "*OnMouse", "*OnMouseDown"})}});
}

const TScenario kQuickInput[] = {
    // Frame 5 lies in the ignored time (16 ms frames): that click is dropped.
    {.Folder = "quick_input",
     .Name = "quick_click",
     .Frames = 60,
     .SetUp = Button,
     .Inputs = {Click(5, 150, 120), Click(40, 150, 120)},
     .Checks = {Int(30, "chosen", 0), Int(45, "chosen", 7), ErrorLogEmpty()}},
    // The button is held across frames first, then Enter is tapped.
    {.Folder = "quick_input",
     .Name = "quick_key",
     .Frames = 60,
     .SetUp = Button,
     .Inputs = {Press(20, 150, 120), Release(23, 150, 120), Key(35, vk::Return)},
     .Checks = {Int(30, "chosen", 7), Int(30, "keyed", 0), Int(40, "keyed", 1), ErrorLogEmpty()}},
};

INSTANTIATE_TEST_SUITE_P(QuickInput, Scenario, ::testing::ValuesIn(kQuickInput), ScenarioName);

}  // namespace
}  // namespace vnrun::games
