/*
 * Runs a generated game on the headless system and reads back what it presents. Play pins the test
 * fonts, creates the font slots, sets a 320x240 screen at 50 frames a second, adds a full-screen
 * kBack animation from ColourStates and a start-up script, starts the system and runs 15 frames.
 * The input helpers feed window events into input_ and then run frames, so the game sees each
 * edge. Shown, Near and LightIn read the display's back buffer. Play must come first, because the
 * other helpers dereference system_.
 */
#include "screen_rig.h"

#include <cstdlib>

#include "graphics/font_faces.h"
#include "graphics/font_fixture.h"
#include "graphics/font_slots.h"
#include "graphics/system_font_cache.h"

namespace vnrun::test {

// Each motion gets two layers, kind 6 then kind 1, and each layer gets two identical frames at
// times 0 and 1000 covering the whole picture. For example, one motion at 320x240 yields four
// frames, each with rect {0, 0, 320, 240}.
std::string ColourStates(int w, int h, const std::vector<std::pair<std::string, uint32_t>>& motions) {
  TBFile file;
  file.width = w;
  file.height = h;
  for (const auto& [name, colour] : motions) {
    TBMotion m;
    m.name = name;
    for (uint8_t kind : {6, 1}) {
      TBLayer layer;
      for (int32_t t : {0, 1000}) {
        TBFrame f;
        f.time = t;
        f.kind = kind;
        f.mul = colour & 0xFFFFFF;
        // The rect fields are 16-bit, so w and h must fit in int16_t.
        f.rect = {0, 0, static_cast<int16_t>(w), static_cast<int16_t>(h)};
        layer.frames.push_back(f);
      }
      m.layers.push_back(layer);
    }
    file.motions.push_back(m);
  }
  return WriteABMP(file);
}

ScreenRig::~ScreenRig() {
  // The screens' texts draw with the font slots: they go first.
  system_.reset();
  // The slots are freed before the cache is cleared and the font configuration is stopped.
  FreeFontSlots();
  GSystemFontCache().Clear();
  StopFontConfig();
}

void ScreenRig::Play(std::vector<TPackFile> files, const std::string& lines) {
  ASSERT_TRUE(testfont::PinFonts());
  GSystemFontCache().Clear();
  CreateFontSlots();
  TSystemData& s = GSystemData();
  s.ScreenWidth = kW;
  s.ScreenHeight = kH;
  s.FPSLimit = 50;        // 20 ms a frame
  s.ScriptFrameSkip = 0;  // input is read every frame
  withInput_ = true;
  input_.SetClientSize(kW, kH);
  files.push_back({"back.b", ColourStates(kW, kH, {{"Motion0", kBack}})});
  files.push_back({"StartUp.s",
                   "@@reset\r\n@@top\r\n\\scp,sys\\lk,0\r\n\\scp,skey\r\n"
                   "\\a,65648,\"menu\"\\a,65649,\"log\"\\a,65650,\"save\"\\a,65651,\"load\"\r\n"
                   "\\gvar,img,back\\scp,back\\l,\"back.b\"\\p,0,0,-10,0\\e,1\r\n" +
                       lines + "\r\n\\clk\r\n"});
  Start(files);
  // Leaves Play, skipping the frames, if Start failed.
  ASSERT_FALSE(HasFatalFailure());
  // The input ignores the keyboard for a moment after it starts.
  Frames(15);
}

void ScreenRig::Frames(int n) {
  for (int i = 0; i < n; ++i) system_->Frame();
}

void ScreenRig::FramesWhile(TRukSystemState state, int n) {
  // The state is checked before each frame, so no frame runs if the state already differs.
  for (int i = 0; i < n && system_->State() == state; ++i) system_->Frame();
}

void ScreenRig::Move(int x, int y) {
  TWindowEvent e;
  e.Kind = TWindowEventKind::MouseMove;
  e.X = x;
  e.Y = y;
  input_.Feed(e);
}

void ScreenRig::Button(int button, bool down) {
  TWindowEvent e;
  e.Kind = down ? TWindowEventKind::MouseDown : TWindowEventKind::MouseUp;
  e.Button = button;
  // The press lands where the last Move put the pointer.
  e.X = input_.MouseX();
  e.Y = input_.MouseY();
  input_.Feed(e);
  Frames(1);
}

void ScreenRig::Click(int x, int y, int button) {
  Move(x, y);
  Button(button, true);
  Button(button, false);
}

void ScreenRig::Key(int vk) {
  for (bool down : {true, false}) {
    TWindowEvent e;
    e.Kind = down ? TWindowEventKind::KeyDown : TWindowEventKind::KeyUp;
    e.Key = vk;
    input_.Feed(e);
    Frames(1);
  }
}

void ScreenRig::Wheel(int steps) {
  TWindowEvent e;
  e.Kind = TWindowEventKind::MouseWheel;
  e.Y = steps;
  input_.Feed(e);
  Frames(1);
}

uint32_t ScreenRig::Shown(int x, int y) {
  const std::vector<uint8_t>& back = display_.BackBuffer();
  // Each pixel is four bytes in blue, green, red order; at x 2, y 1 with pitch 1280 the offset is
  // 1288.
  const size_t at = static_cast<size_t>(y) * static_cast<size_t>(display_.Pitch()) + static_cast<size_t>(x) * 4;
  EXPECT_LE(at + 3, back.size());
  if (at + 3 > back.size()) return 0xDEADBEEF;
  return uint32_t{back[at + 2]} << 16 | uint32_t{back[at + 1]} << 8 | back[at];
}

// Only the low three bytes are compared: 0x336699 and 0x346598 differ by 1 in each channel and
// pass with tolerance 1.
bool ScreenRig::Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift : {0, 8, 16})
    if (std::abs(static_cast<int>(a >> shift & 255) - static_cast<int>(b >> shift & 255)) > tolerance) return false;
  return true;
}

// Scans the half-open rectangle and stops at the first pixel whose three channels all exceed 0xC0.
bool ScreenRig::LightIn(int x1, int y1, int x2, int y2) {
  for (int y = y1; y < y2; ++y)
    for (int x = x1; x < x2; ++x) {
      const uint32_t c = Shown(x, y);
      if ((c >> 16) > 0xC0 && (c >> 8 & 255) > 0xC0 && (c & 255) > 0xC0) return true;
    }
  return false;
}

}  // namespace vnrun::test
