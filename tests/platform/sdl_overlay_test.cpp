// The video overlay of the real SDL window under a private Xvfb server: a
// frame laid over the presented back buffer is read back from the renderer
// at its rectangle, in a window and letter-boxed in full screen, and never
// outside the game's frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <SDL.h>

#include "platform/sdl/sdl_display.h"
#include "support/xvfb.h"

using namespace vnrun;

namespace {

struct TPlanes {
  std::vector<uint8_t> Y, U, V;
  TOverlayFrame Frame;
};

// A flat IYUV frame of w x h in one colour.
TPlanes FlatIYUV(int w, int h, uint8_t y, uint8_t u, uint8_t v) {
  TPlanes p;
  p.Y.assign(static_cast<size_t>(w) * h, y);
  p.U.assign(static_cast<size_t>(w / 2) * (h / 2), u);
  p.V.assign(static_cast<size_t>(w / 2) * (h / 2), v);
  p.Frame.Format = TOverlayFormat::IYUV;
  p.Frame.Width = w;
  p.Frame.Height = h;
  p.Frame.Planes[0] = p.Y.data();
  p.Frame.Planes[1] = p.U.data();
  p.Frame.Planes[2] = p.V.data();
  p.Frame.Pitches[0] = w;
  p.Frame.Pitches[1] = p.Frame.Pitches[2] = w / 2;
  return p;
}

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

// Presents the back buffer (grey) with the overlay and reads the window.
std::vector<uint32_t> PresentAndRead(TSDLDisplay& display, int& w, int& h) {
  TSurfaceDesc desc;
  EXPECT_TRUE(display.Lock(desc));
  for (int y = 0; y < desc.Height; ++y)
    for (int x = 0; x < desc.Width; ++x) reinterpret_cast<uint32_t*>(desc.Bits + y * desc.Pitch)[x] = 0x404040;
  display.Unlock();
  std::vector<uint32_t> pixels;
  display.SetOverlayHook([&] { display.ReadRendererPixels(pixels, w, h); });
  EXPECT_TRUE(display.Present()) << display.LastError();
  display.SetOverlayHook(nullptr);
  EXPECT_FALSE(display.OverlayChanged());
  TWindowEvent e;
  while (display.PollEvent(e)) {
  }
  return pixels;
}

}  // namespace

TEST(SDLOverlay, AMovieFrameShowsAtItsRectangleInAWindowAndLetterBoxed) {
  test::TIgnoreSystemLibraryLeaks ignore;
  test::TXvfb xvfb;
  VNRUN_SDL_ON_XVFB_OR_SKIP(xvfb);
  {
    TSDLDisplay display;
    ASSERT_TRUE(display.Available()) << display.LastError();
    // A red frame as a decoder gives it.
    TPlanes red = FlatIYUV(32, 24, 81, 90, 240);
    const uint32_t redRgb = OverlayFramePixel(red.Frame, 0, 0);
    EXPECT_TRUE(display.TakesOverlayFormat(TOverlayFormat::BGRA));

    // In a window of the buffer's size: the frame scaled to its rectangle.
    TDisplaySetup setup;
    setup.Width = 320;
    setup.Height = 240;
    ASSERT_TRUE(display.Setup(setup)) << display.LastError();
    display.Show();
    ASSERT_TRUE(display.SetVideoOverlay(red.Frame, TRect{16, 16, 128, 96}));
    EXPECT_TRUE(display.OverlayChanged());
    int w = 0, h = 0;
    std::vector<uint32_t> px = PresentAndRead(display, w, h);
    ASSERT_EQ(w, 320);
    EXPECT_TRUE(Near(px[20 * w + 20], redRgb, 12)) << std::hex << px[20 * w + 20];
    EXPECT_TRUE(Near(px[100 * w + 140], redRgb, 12)) << std::hex << px[100 * w + 140];
    EXPECT_TRUE(Near(px[120 * w + 150], 0x404040, 2)) << std::hex << px[120 * w + 150];
    EXPECT_TRUE(Near(px[10 * w + 10], 0x404040, 2));

    // A BGRA frame in its place, moved; then cleared.
    std::vector<uint32_t> blue(16 * 16, 0xFF2020E0);
    TOverlayFrame bgra;
    bgra.Width = bgra.Height = 16;
    bgra.Planes[0] = reinterpret_cast<const uint8_t*>(blue.data());
    bgra.Pitches[0] = 64;
    ASSERT_TRUE(display.SetVideoOverlay(bgra, TRect{200, 100, 64, 64}));
    px = PresentAndRead(display, w, h);
    EXPECT_TRUE(Near(px[130 * w + 230], 0x2020E0, 2)) << std::hex << px[130 * w + 230];
    EXPECT_TRUE(Near(px[20 * w + 20], 0x404040, 2));
    display.ClearVideoOverlay();
    px = PresentAndRead(display, w, h);
    EXPECT_TRUE(Near(px[130 * w + 230], 0x404040, 2));

    // Letter-boxed: a 320 x 200 frame in a window of 640 x 480 is doubled
    // and placed 40 pixels from the top, as in full screen on a 4:3 display.
    // The overlay is scaled and placed with it, and clipped to it so that
    // none of it falls on the bars. (Xvfb has no window manager to carry
    // out SDL's desktop full screen, so the window is sized by hand.)
    setup.Height = 200;
    ASSERT_TRUE(display.Setup(setup)) << display.LastError();
    SDL_SetWindowSize(display.Window(), 640, 480);
    ASSERT_TRUE(display.SetVideoOverlay(red.Frame, TRect{32, 20, 64, 48}));
    for (int i = 0; i < 5 && w != 640; ++i) {
      PresentAndRead(display, w, h);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    px = PresentAndRead(display, w, h);
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    auto at = [&](int x, int y) { return px[y * w + x]; };
    EXPECT_TRUE(Near(at(2 * 60, 40 + 2 * 40), redRgb, 12)) << std::hex << at(120, 120);
    EXPECT_TRUE(Near(at(2 * 20, 40 + 2 * 10), 0x404040, 2));
    EXPECT_TRUE(Near(at(100, 20), 0, 2)) << "the bar above";
    // Moved to the corner: the part past the frame is not drawn on the bar.
    display.MoveVideoOverlay(TRect{280, 180, 64, 48});
    px = PresentAndRead(display, w, h);
    EXPECT_TRUE(Near(at(2 * 300, 40 + 2 * 190), redRgb, 12)) << std::hex << at(600, 420);
    EXPECT_TRUE(Near(at(600, 460), 0, 2)) << "drawn on the bar: " << std::hex << at(600, 460);
  }
  unsetenv("DISPLAY");
}
