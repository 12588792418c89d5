// The real SDL window under a private Xvfb server: a known frame goes in
// through the back buffer and is read back from the renderer.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sdl/sdl_display.h"
#include "platform/sdl/x11_event_gate.h"
#include "support/sdl_window.h"
#include "support/xvfb.h"

#ifdef VNRUN_HAVE_X11
#include <X11/Xlib.h>
#endif
#include <chrono>
#include <thread>

// LeakSanitizer calls this hook at startup and treats each line of the returned string as a
// suppression, so leaks reported from libdbus-1.so are not counted against the test.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

using namespace vnrun;
using vnrun::test::TIgnoreSystemLibraryLeaks;
using vnrun::test::TXvfb;

// For each pixel depth, the test writes a four-quadrant picture into the back buffer through that
// depth's own packing, presents it, and compares the renderer's pixels channel by channel within
// the depth's tolerance.
TEST(SDLWindow, PresentsAKnownFrame) {
  TIgnoreSystemLibraryLeaks ignore;
  TXvfb xvfb;
  VNRUN_SDL_ON_XVFB_OR_SKIP(xvfb);

  struct Case {
    int depth;
    int tolerance;  // per channel: what the format keeps of 8 bits
    void (*put)(uint8_t* p, uint32_t rgb);
  } cases[] = {
      {32, 0, [](uint8_t* p, uint32_t rgb) { std::memcpy(p, &rgb, 4); }},
      {16, 7,
       [](uint8_t* p, uint32_t rgb) {
         // The colour is packed as 5-6-5: red from rgb bits 19–23 into bits 11–15, green from bits
         // 10–15 into bits 5–10, and blue from bits 3–7 into bits 0–4. For example, 0xFF0000 gives
         // 31 << 11 = 0xF800. Dropping the low bits is why this case allows 7 per channel.
         uint16_t v = static_cast<uint16_t>(((rgb >> 19) & 31) << 11 | ((rgb >> 10) & 63) << 5 | ((rgb >> 3) & 31));
         std::memcpy(p, &v, 2);
       }},
      {24, 0,
       [](uint8_t* p, uint32_t rgb) {
         // The three bytes are stored low byte first, so for 0xRRGGBB the blue byte lands in p[0]
         // and the red byte in p[2].
         p[0] = rgb & 255;
         p[1] = (rgb >> 8) & 255;
         p[2] = (rgb >> 16) & 255;
       }},
  };
  const int w = 64, h = 48;
  auto expected = [](int x, int y) -> uint32_t {
    static const uint32_t quadrant[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    // The index is (y >= 24) * 2 + (x >= 32). For example, x = 40, y = 10 gives 1, which is green;
    // the top-left quadrant is red and the bottom-right is white.
    return quadrant[(y >= 24) * 2 + (x >= 32)];
  };
  {
    TSDLDisplay display;
    ASSERT_TRUE(display.Available()) << display.LastError();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.depth);
      TDisplaySetup setup;
      setup.Width = w;
      setup.Height = h;
      setup.Format = SurfaceFormatForDepth(c.depth);
      ASSERT_TRUE(display.Setup(setup)) << display.LastError();
      display.Show();
      TSurfaceDesc desc;
      ASSERT_TRUE(display.Lock(desc));
      ASSERT_EQ(desc.Format.BitCount, c.depth == 32 ? 32 : c.depth);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) c.put(desc.Bits + y * desc.Pitch + x * desc.Format.BytesPerPixel(), expected(x, y));
      display.Unlock();

      std::vector<uint32_t> pixels;
      int rw = 0, rh = 0;
      bool read = false;
      // The read happens inside the overlay hook that Present runs, and the flag records whether
      // that read succeeded. If the hook never ran, read stays false and the assertion below
      // fails.
      display.SetOverlayHook([&] { read = display.ReadRendererPixels(pixels, rw, rh); });
      ASSERT_TRUE(display.Present()) << display.LastError();
      // The hook is cleared before pixels, rw, rh and read go out of scope, because the lambda
      // holds references to all of them.
      display.SetOverlayHook(nullptr);
      ASSERT_TRUE(read);
      ASSERT_EQ(rw, w);
      ASSERT_EQ(rh, h);
      int wrong = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          uint32_t got = pixels[y * w + x], want = expected(x, y);
          for (int shift = 0; shift < 24; shift += 8) {
            int d = static_cast<int>((got >> shift) & 255) - static_cast<int>((want >> shift) & 255);
            // Because of the short-circuit, wrong grows only for channels outside the tolerance,
            // and only the first five of them produce a failure message.
            if ((d > c.tolerance || d < -c.tolerance) && wrong++ < 5)
              ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << got;
          }
        }
      // Events left over from this depth are drained so they do not carry into the next case.
      TWindowEvent e;
      while (display.PollEvent(e)) {
      }
    }
  }
  unsetenv("DISPLAY");
}

// A script moves the pointer to a back-buffer point: the window's own events
// then report it there.
TEST(SDLWindow, WarpedPointerComesBackAtItsPoint) {
  TIgnoreSystemLibraryLeaks ignore;
  TXvfb xvfb;
  VNRUN_SDL_ON_XVFB_OR_SKIP(xvfb);
  {
    TSDLDisplay display;
    ASSERT_TRUE(vnrun::test::ShowWindow(display, 320, 240));
    TWindowEvent e;
    // Events from the window's startup are drained first, so any MouseMove seen afterwards comes
    // from the warp.
    while (display.WaitEvent(e, 100)) {
    }
    display.WarpMouse(100, 50);
    bool seen = false;
    // The loop waits up to 50 rounds of 20 ms for a move. Every move seen must lie within one
    // pixel of 100,50.
    for (int i = 0; i < 50 && !seen; ++i) {
      while (display.WaitEvent(e, 20)) {
        if (e.Kind != TWindowEventKind::MouseMove) continue;
        seen = true;
        EXPECT_NEAR(e.X, 100, 1);
        EXPECT_NEAR(e.Y, 50, 1);
      }
    }
    EXPECT_TRUE(seen);
    // The cursor is hidden and shown again, which only checks that these calls return.
    display.ShowCursor(false);
    display.ShowCursor(true);
  }
  unsetenv("DISPLAY");
}

#ifdef VNRUN_HAVE_X11
// A waiting frame pumps SDL's events only when the gate sees something: the
// pointer moved by another client arrives on the socket and opens it, and a
// request of our own (a caption) opens it too, since its reply may bring
// events along.
TEST(SDLWindow, TheEventGateOpensForWhatTheServerSends) {
  TIgnoreSystemLibraryLeaks ignore;
  TXvfb xvfb;
  VNRUN_SDL_ON_XVFB_OR_SKIP(xvfb);
  {
    TSDLDisplay display;
    ASSERT_TRUE(vnrun::test::ShowWindow(display, 320, 240));
    TWindowEvent e;
    while (display.WaitEvent(e, 100)) {
    }
    TX11EventGate gate;
    ASSERT_TRUE(gate.Bind(display.Window()));
    // Each round pumps SDL's events and then tells the gate they were pumped. It returns true as
    // soon as the gate is quiet, and gives up after ms rounds of about 1 ms each.
    const auto quietWithin = [&](int ms) {
      for (int i = 0; i < ms; ++i) {
        while (display.PollEvent(e)) {
        }
        gate.Pumped();
        if (gate.Quiet()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      return false;
    };
    ASSERT_TRUE(quietWithin(1000));

    // A second X connection makes the pointer move come from another client instead of through
    // SDL.
    Display* other = XOpenDisplay(xvfb.Display.c_str());
    ASSERT_NE(other, nullptr);
    int x = 0, y = 0;
    SDL_GetWindowPosition(display.Window(), &x, &y);
    // The target is given in root coordinates, so the window's position is added to the 100,50
    // point inside it. XSync waits for the server to handle the warp before the connection is
    // closed.
    XWarpPointer(other, None, DefaultRootWindow(other), 0, 0, 0, 0, x + 100, y + 50);
    XSync(other, False);
    XCloseDisplay(other);
    bool opened = false;
    // Here the gate is polled without pumping any events, so only traffic from the server can open
    // it.
    for (int i = 0; i < 1000 && !opened; ++i) {
      opened = !gate.Quiet();
      if (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(opened);
    bool moved = false;
    while (display.PollEvent(e)) moved = moved || e.Kind == TWindowEventKind::MouseMove;
    EXPECT_TRUE(moved);

    ASSERT_TRUE(quietWithin(1000));
    display.SetCaption("gate");
    // The gate is checked immediately after the caption request, with no wait in between.
    EXPECT_FALSE(gate.Quiet());
  }
  unsetenv("DISPLAY");
}
#endif
