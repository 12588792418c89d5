// The real SDL window under a private Xvfb server: a known frame goes in
// through the back buffer and is read back from the renderer.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sdl/sdl_display.h"

extern char** environ;

// The header is there in every build, the leak checker only in sanitizer builds.
#if defined(__SANITIZE_ADDRESS__)
#define VNRUN_HAVE_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VNRUN_HAVE_LSAN 1
#endif
#endif
#ifdef VNRUN_HAVE_LSAN
#include <sanitizer/lsan_interface.h>
#endif

// The X11 and D-Bus client libraries under SDL keep small allocations for the
// life of the process; they are not ours to free, so the leak checker looks
// away while this test drives the real window.
struct TIgnoreSystemLibraryLeaks {
#ifdef VNRUN_HAVE_LSAN
  TIgnoreSystemLibraryLeaks() { __lsan_disable(); }
  ~TIgnoreSystemLibraryLeaks() { __lsan_enable(); }
#endif
};

extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

using namespace vnrun;

namespace {

// Starts Xvfb on a display number it chooses itself (-displayfd) and stops
// it again on destruction.
class TXvfb {
 public:
  TXvfb() {
    const char* candidates[] = {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"};
    for (const char* c : candidates)
      if (access(c, X_OK) == 0) Path = c;
    if (Path.empty()) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    std::string fd = std::to_string(fds[1]);
    const char* argv[] = {Path.c_str(), "-displayfd", fd.c_str(), "-screen", "0",
                          "640x480x24", "-nolisten",  "tcp",      nullptr};
    if (posix_spawn(&Pid, Path.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ) != 0) Pid = 0;
    close(fds[1]);
    if (Pid > 0) {
      std::string number;
      pollfd p{fds[0], POLLIN, 0};
      char ch;
      while (poll(&p, 1, 10000) > 0 && read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
      if (!number.empty()) Display = ":" + number;
    }
    close(fds[0]);
  }
  ~TXvfb() {
    if (Pid > 0) {
      kill(Pid, SIGTERM);
      int status;
      waitpid(Pid, &status, 0);
    }
  }
  std::string Path;
  std::string Display;
  pid_t Pid = 0;
};

}  // namespace

TEST(SDLWindow, PresentsAKnownFrame) {
  TIgnoreSystemLibraryLeaks ignore;
  TXvfb xvfb;
  if (xvfb.Path.empty()) GTEST_SKIP() << "Xvfb is not installed";
  ASSERT_FALSE(xvfb.Display.empty()) << "Xvfb did not start";
  setenv("DISPLAY", xvfb.Display.c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);

  struct Case {
    int depth;
    int tolerance;  // per channel: what the format keeps of 8 bits
    void (*put)(uint8_t* p, uint32_t rgb);
  } cases[] = {
      {32, 0, [](uint8_t* p, uint32_t rgb) { std::memcpy(p, &rgb, 4); }},
      {16, 7,
       [](uint8_t* p, uint32_t rgb) {
         uint16_t v = static_cast<uint16_t>(((rgb >> 19) & 31) << 11 | ((rgb >> 10) & 63) << 5 | ((rgb >> 3) & 31));
         std::memcpy(p, &v, 2);
       }},
      {24, 0,
       [](uint8_t* p, uint32_t rgb) {
         p[0] = rgb & 255;
         p[1] = (rgb >> 8) & 255;
         p[2] = (rgb >> 16) & 255;
       }},
  };
  const int w = 64, h = 48;
  auto expected = [](int x, int y) -> uint32_t {
    static const uint32_t quadrant[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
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
      display.SetOverlayHook([&] { read = display.ReadRendererPixels(pixels, rw, rh); });
      ASSERT_TRUE(display.Present()) << display.LastError();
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
            if ((d > c.tolerance || d < -c.tolerance) && wrong++ < 5)
              ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << got;
          }
        }
      TWindowEvent e;
      while (display.PollEvent(e)) {
      }
    }
  }
  unsetenv("DISPLAY");
}
