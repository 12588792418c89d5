// The notification-area icon through the real start-up: the tray's modes
// as the game sets them, the 500 ms minimise poll that runs the minimise
// labels, and a click on the icon that brings the window back.
#include "scenario.h"

namespace vnrun::games {
namespace {

const TScenario kTrayScenarios[] = {
    {.Folder = "tray_modes",
     .Frames = 330,
     .Inputs = {TrayClick(120)},
     .Checks = {TrayIcon(40, false), TaskbarButton(40, true),
                // Minimised a second in: the poll tells the game, the icon
                // comes up and the task-bar button goes.
                Int(110, "minimised", 1), Int(110, "restored", 0), TrayIcon(110, true), TaskbarButton(110, false),
                // The click restores the window; the next poll takes the
                // icon away again (mode 3) and brings the button back.
                Int(135, "restored", 1), TrayIcon(135, false), TaskbarButton(135, true),
                // Mode 1 while restored, then mode 0.
                TrayIcon(240, true), TrayIcon(310, false), Int(kEnd, "minimised", 1), ErrorLogEmpty(), Status(0)}},
    // The poll pauses the engine of a game that asks for it while the
    // window is minimised (from the first poll, about frame 31, to the poll
    // after the restore, about frame 94), and the restore label runs when it
    // comes back. A tick takes two frames: unpaused, the label would see
    // about 47.
    {.Folder = "tray_pause",
     .Frames = 160,
     .Inputs = {Minimize(10), Restore(70)},
     .Checks = {Int(60, "back", 0), Int(kEnd, "back>=12", 1), Int(kEnd, "back<=20", 1), Int(kEnd, "ticks>=back+20", 1),
                ErrorLogEmpty(), Status(0)}},
};
INSTANTIATE_TEST_SUITE_P(Tray, Scenario, ::testing::ValuesIn(kTrayScenarios), ScenarioName);

}  // namespace
}  // namespace vnrun::games
