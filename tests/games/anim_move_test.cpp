// A layered animation played by the program: its layers move and change
// colour along their curves frame after frame, and stop where they end.
#include "graphics/image_files.h"
#include "scenario.h"
#include "support/abmp_writer.h"

namespace vnrun::games {
namespace {

constexpr uint32_t kBack = 0x204060, kRed = 0xC03020;

// A red 60 x 40 rectangle from x 0 to x 240 at y 40 over 2 s on the straight
// line (about 1.9 pixels a frame of 16 ms), and a 40 x 40 one at (140, 160)
// that turns from black to green and back every 400 ms, eased.
std::string Mover() {
  test::TBFile file;
  file.width = 320;
  file.height = 240;
  file.motions.resize(1);
  test::TBLayer slide;
  slide.name = "slide";
  for (int k = 0; k < 2; ++k) {
    test::TBFrame f;
    f.time = k * 2000;
    f.kind = 1;
    f.blend = 1;
    f.curve = 1;
    f.rect = {static_cast<int16_t>(240 * k), 40, 60, 40};
    f.mul = kRed;
    slide.frames.push_back(f);
  }
  test::TBLayer pulse;
  pulse.name = "pulse";
  for (int k = 0; k < 3; ++k) {
    test::TBFrame f;
    f.time = k * 200;
    f.kind = 1;
    f.blend = 1;
    f.colourCurve = 3;
    f.rect = {140, 160, 40, 40};
    f.mul = k == 1 ? 0x00FF00 : 0x000000;
    if (k == 2) f.command = 1;  // back to the first frame
    pulse.frames.push_back(f);
  }
  file.motions[0].layers = {slide, pulse};
  return test::WriteABMP(file);
}

void Pictures(const TGameCopy& game) {
  game.Pack("data1.pack", {{"bg.png", test::EncodePng(320, 240, test::TPixels(320 * 240, 0xFF000000u | kBack), 6, 8)},
                           {"mover.b", Mover()}});
}

const TScenario kRows[] = {
    {.Folder = "anim_move",
     .Frames = 200,
     .SetUp = Pictures,
     .Checks = {Int(10, "shown", 1), Pixel(10, 30, 60, kRed), Pixel(10, 150, 60, kBack), Pixel(70, 30, 60, kBack),
                Pixel(70, 150, 60, kRed), Pixel(150, 270, 60, kRed), Pixel(150, 210, 60, kBack),
                // Ended, the slide is queued again from its kept command
                // while the pulse beside it goes on changing.
                Pixel(190, 150, 60, kBack), Pixel(190, 270, 60, kRed), Shot(190), ErrorLogEmpty(), Status(0)}},
};

INSTANTIATE_TEST_SUITE_P(AnimMove, Scenario, ::testing::ValuesIn(kRows), ScenarioName);

}  // namespace
}  // namespace vnrun::games
