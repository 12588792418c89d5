// Pictures without an alpha channel show opaque over what lies beneath,
// whatever transparency their files seem to name.
#include <png.h>

#include "graphics/image_files.h"
#include "scenario.h"

namespace vnrun::games {
namespace {

constexpr uint32_t kBackground = 0x204060;
constexpr int kW = 60, kH = 40;

test::TPixels Solid(int w, int h, uint32_t argb) { return test::TPixels(static_cast<size_t>(w) * h, argb); }

// Each picture is 60 x 40 at y 100: the palette PNG at x 20, the 16-bit
// bitmap at 130, the 32-bit one at 240. Their colours are stored with alpha
// 0 where the file has a place for it: the palette's tRNS entry, the 16-bit
// alpha bit; the 32-bit file's fourth byte is its red, 0x40. The 16-bit
// one is drawn at opacity 250: at 255 the drawing copies a picture known to
// be opaque and never reads its alpha.
void Pictures(const TGameCopy& game) {
  game.Pack(
      "data1.pack",
      {{"bg.png", test::EncodePng(320, 240, Solid(320, 240, 0xFF000000u | kBackground), PNG_COLOR_TYPE_RGB, 8)},
       {"palette.png", test::EncodePng(kW, kH, Solid(kW, kH, 0x00C03020), PNG_COLOR_TYPE_PALETTE, 8)},
       {"mask16.bmp", test::MakeBmp(kW, kH, Solid(kW, kH, 0x00FFFF00),
                                    {.bits = 16, .masks = {0x7C00, 0x3E0, 0x1F, 0x8000}, .alphaBitfields = true})},
       {"redtop.bmp",
        test::MakeBmp(kW, kH, Solid(kW, kH, 0xFF40C0FF), {.bits = 32, .masks = {0xFF000000u, 0xFF0000, 0xFF00, 0}})}});
}

const TScenario kRows[] = {
    {.Folder = "image_alpha",
     .Frames = 30,
     .SetUp = Pictures,
     .Checks = {Int(20, "shown", 1), Pixel(20, 10, 10, kBackground), Pixel(20, 50, 120, 0xC03020),
                Pixel(20, 21, 101, 0xC03020), Pixel(20, 160, 120, 0xFFFF00), Pixel(20, 270, 120, 0x40C0FF),
                Pixel(20, 299, 139, 0x40C0FF), Pixel(20, 300, 140, kBackground), Shot(20), ErrorLogEmpty(), Status(0)}},
};

INSTANTIATE_TEST_SUITE_P(ImageAlpha, Scenario, ::testing::ValuesIn(kRows), ScenarioName);

}  // namespace
}  // namespace vnrun::games
