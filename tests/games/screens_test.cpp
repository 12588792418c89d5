// The built-in screens through the real start-up: keys open the menu, the
// backlog, the save and the load screen from their layouts; clicks choose;
// what they did shows in the game's variables, the frame and the files.
#include "graphics/image_files.h"
#include "platform/virtual_keys.h"
#include "scenario.h"
#include "support/abmp_writer.h"

namespace vnrun::games {
namespace {

constexpr int kF1 = 112, kF2 = 113, kF3 = 114, kF4 = 115;
constexpr uint32_t kBack = 0x336699, kButton = 0x00C000, kMark = 0xE00000;

std::string Solid(int w, int h, uint32_t rgb) {
  return test::EncodePng(w, h, test::TPixels(static_cast<size_t>(w) * h, 0xFF000000u | rgb), 6, 8);
}

// A plate with the button's text over it: a slot shows its save's texts.
std::string TextPlate(int w, int h, uint32_t rgb) {
  test::TBFile file;
  file.width = w;
  file.height = h;
  test::TBMotion motion;
  motion.name = "*Default";
  for (const char* layer : {"Plate", "*messurface"}) {
    test::TBFrame f;
    f.kind = 2;
    f.blend = 1;
    f.depth = layer[0] == '*' ? 1 : 0;
    motion.layers.push_back({layer, 0, {f}});
  }
  file.motions.push_back(motion);
  file.images.push_back({"plate", "", 2, Solid(w, h, rgb)});
  return test::WriteABMP(file);
}

void Pictures(const TGameCopy& game) {
  game.Pack("data1.pack", {{"back.png", Solid(320, 240, kBack)},
                           {"System\\Menu\\button.png", Solid(80, 30, kButton)},
                           {"System\\FileSelect\\button.png", Solid(80, 30, kButton)},
                           {"System\\FileSelect\\slot.b", TextPlate(200, 40, 0x404040)},
                           {"System\\FileSelect\\mark.png", Solid(10, 10, kMark)}});
}

// A key pressed and let go two frames later, as a hand does.
std::vector<TInput> KeyPress(int frame, int vk) { return {KeyDown(frame, vk), KeyUp(frame + 2, vk)}; }

std::vector<TInput> Join(std::initializer_list<std::vector<TInput>> parts) {
  std::vector<TInput> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const TScenario kScreens[] = {
    // The menu over the game darkened by half; a value button sets its
    // variable; Esc returns to the game.
    {.Folder = "screens",
     .Name = "screens_menu",
     .Frames = 60,
     .SetUp = Pictures,
     .Inputs = Join({KeyPress(20, kF1), {Click(30, 60, 35)}, KeyPress(40, vk::Escape)}),
     .Checks = {State(24, TRukSystemState::Menu), Pixel(25, 200, 200, 0x19334C), Pixel(25, 60, 35, kButton), Shot(25),
                Int(32, "flag", 1), State(32, TRukSystemState::Menu), State(44, TRukSystemState::Game),
                Pixel(46, 60, 35, kBack), Int(kEnd, "flag", 1), ErrorLogEmpty(), Status(0)}},
    // The backlog over the game under three quarters of black; the wheel,
    // then Esc.
    {.Folder = "screens",
     .Name = "screens_backlog",
     .Frames = 60,
     .SetUp = Pictures,
     .Inputs = Join({KeyPress(20, kF2), {Wheel(30, -1)}, KeyPress(40, vk::Escape)}),
     .Checks = {State(24, TRukSystemState::Log), Pixel(26, 300, 230, 0x0D1926), Shot(26),
                State(44, TRukSystemState::Game), Pixel(46, 300, 230, kBack), ErrorLogEmpty(), Status(0)}},
    // Saved into the first slot, changed through the menu's script button,
    // loaded back from the slot, which the load screen marks as the newest.
    {.Folder = "screens",
     .Name = "screens_save_and_load",
     .Frames = 90,
     .SetUp = Pictures,
     .Inputs = Join({KeyPress(20, kF3),
                     {Click(30, 100, 40), Click(34, 100, 40)},
                     KeyPress(40, kF1),
                     {Click(48, 60, 75)},
                     KeyPress(52, vk::Escape),
                     KeyPress(58, kF4),
                     {Click(66, 100, 40), Click(70, 100, 40)}}),
     .Checks = {State(26, TRukSystemState::Save), State(36, TRukSystemState::Game),
                FileExists("SaveData/SaveData0.svd", 36), Int(50, "score", 5), State(62, TRukSystemState::Load),
                Pixel(64, 25, 25, kMark), Shot(64), Int(kEnd, "score", 1), ErrorLogEmpty(), Status(0)}},
    // The demo in full screen under Xvfb, its 800 x 600 frame scaled by 1.2
    // and centred between bars: Esc pushed through SDL opens the menu, and
    // clicks at the buttons' points of the frame choose saving, then the
    // first slot twice.
    {.Folder = VNRUN_DEMO_BUILD_DIR,
     .Name = "demo_menu_in_full_screen",
     .Mode = TMode::Window,
     .Screen = "1280x720x24",
     .Frames = 200,
     .SetUp = [](const TGameCopy& game) { game.Write("GameData/System/config.txt", "FullScreen=1\r\n"); },
     .Inputs = Join({KeyPress(100, vk::Escape),
                     {Press(130, 400, 164), Release(133, 400, 164)},
                     {Press(160, 220, 120), Release(163, 220, 120), Press(170, 220, 120), Release(173, 220, 120)}}),
     .Checks = {FileExists("SaveData/SaveData0.svd"), FileAbsent("SaveData/SaveData1.svd"), ErrorLogEmpty(),
                Status(0)}},
};

INSTANTIATE_TEST_SUITE_P(Screens, Scenario, ::testing::ValuesIn(kScreens), ScenarioName);

}  // namespace
}  // namespace vnrun::games
