// The settings and misc objects through the real start-up: a volume a
// script sets is heard on the next mix, full screen comes and goes once per
// change, and the misc object copies, finds and opens the game's files
// within the game's own folders.
#include <algorithm>
#include <string>

#include "scenario.h"
#include "sound/sound_fixtures.h"

namespace vnrun::games {
namespace {

// A 440 Hz tone at a third of full scale (RMS about 8500), two seconds that
// loop without a seam.
void Music(const TGameCopy& game) {
  game.Pack("data1.pack", {{"loop.ogg", test::MakeOgg(test::Sine(2 * 44100, 440, 12000), 44100, 2)}});
}

TEST(ConfigScenario, TheMusicVolumeAScriptSetsIsHeardOnTheNextMix) {
  const TOutcome o = Play({.Folder = "config_volume",
                           .Frames = 400,
                           .SetUp = Music,
                           .Checks = {Int(kEnd, "volume", 64), Int(kEnd, "muted", 1), ErrorLogEmpty(), Status(0)}});
  ASSERT_TRUE(o.Failures.empty()) << FailureReport(o);
  const std::vector<float>& rms = o.Audio.Blocks;
  const auto loud = std::find_if(rms.begin(), rms.end(), [](float v) { return v > 7000; });
  ASSERT_NE(loud, rms.end());
  // From full volume to a quarter (64 of 255: RMS about 2130) at once: the
  // block the change falls in is the only one between the two levels.
  const auto quarter = [](float v) { return v > 1800 && v < 2500; };
  const auto down = std::find_if(loud, rms.end(), [](float v) { return v < 7000; });
  ASSERT_NE(down, rms.end());
  for (auto it = down + 1; it != down + 50 && it != rms.end(); ++it)
    ASSERT_TRUE(quarter(*it)) << "block " << (it - rms.begin()) << ": " << *it;
  // The same volume set again changes nothing; two seconds later the group
  // is muted, again from one block to the next.
  const auto muted = std::find_if(down + 1, rms.end(), [](float v) { return v < 1800; });
  ASSERT_NE(muted, rms.end());
  // Two waits of a second each, rounded up to whole frames.
  EXPECT_GE(muted - down, 200);
  EXPECT_LE(muted - down, 240);
  for (auto it = down + 1; it != muted - 1; ++it) ASSERT_TRUE(quarter(*it)) << "block " << (it - rms.begin());
  for (auto it = muted + 1; it != rms.end(); ++it) ASSERT_LE(*it, 8.0f) << "block " << (it - rms.begin());
}

TEST(ConfigScenario, FullScreenChangesOnceForEachChange) {
  const TOutcome o = Play(
      {.Folder = "config_display",
       .Frames = 300,
       .Checks = {Int(kEnd, "full", 1), Int(kEnd, "again", 1), Int(kEnd, "window", 0), ErrorLogEmpty(), Status(0)}});
  ASSERT_TRUE(o.Failures.empty()) << FailureReport(o);
  // After the start-up's own set-ups, the display is set up again exactly
  // when the mode changes: on, then off; "\fs,5" while on does nothing.
  const std::vector<int>& setups = o.DisplaySetupsAfterFrame;
  const std::vector<bool>& full = o.FullScreenAfterFrame;
  ASSERT_EQ(setups.size(), full.size());
  ASSERT_GT(setups.size(), 40u);
  int changes = 0, resets = 0;
  for (size_t f = 30; f < setups.size(); ++f) {
    changes += full[f] != full[f - 1];
    resets += setups[f] - setups[f - 1];
    EXPECT_EQ(setups[f] != setups[f - 1], full[f] != full[f - 1]) << "frame " << f;
  }
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(resets, 2);
  EXPECT_FALSE(full.back());
}

void Documents(const TGameCopy& game) {
  game.Write("manual.html", "<html></html>");
  game.Write("setup.exe", "MZ");
}

const TScenario kRows[] = {
    {.Folder = "misc_files",
     .Frames = 30,
     .SetUp = Documents,
     .Checks = {FileHolds("Copied/notes.txt", "to be copied out\r\n"), Int(kEnd, "copied", 1), Int(kEnd, "missing", 0),
                Int(kEnd, "pack", 1), StderrHas("manual.html not opened: a headless run opens nothing"),
                StderrHas("setup.exe not opened: a game opens only documents and folders, never programs"),
                StderrHas("/etc/passwd not opened: a game reaches only its own folders"), ErrorLogEmpty(), Status(0)}},
};

INSTANTIATE_TEST_SUITE_P(Misc, Scenario, ::testing::ValuesIn(kRows), ScenarioName);

}  // namespace
}  // namespace vnrun::games
