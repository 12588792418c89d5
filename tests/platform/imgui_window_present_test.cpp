// The dialogs' draw cache in the real game window under Xvfb. Where GLX
// copies parts of a back buffer, a pass draws its changes into the back
// buffer and sends the window only those rectangles; what the window shows,
// read back from the X server, must be what presenting each pass whole shows.
#include <SDL.h>
#include <backends/imgui_impl_sdlrenderer.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/sdl/imgui_draw_cache.h"
#include "platform/sdl/sdl_display.h"
#include "support/imgui_test_windows.h"
#include "support/sdl_window.h"
#include "support/xvfb.h"

// After the test framework: the X11 headers define names it uses.
#ifdef VNRUN_HAVE_X11
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace vnrun;

namespace {

constexpr int kW = 320, kH = 200;

struct TStep {
  const char* Name;
  std::string Top, Bottom;
  bool Second;
};

const TStep kSteps[] = {
    {"first pass", "preview", "bottom", false},
    {"a label grows", "preview.", "bottom", false},
    {"unchanged", "preview.", "bottom", false},
    {"a label shrinks", "pre", "bottom", false},
    {"a label empties", "", "bottom", false},
    {"a label fills", "x", "bottom", false},
    {"two labels apart", "y", "bottoM", false},
    {"a window over them", "y", "bottoM", true},
    {"the window on top takes the focus", "y", "bottoM", true},
    {"under the window on top", "yz", "bottoM", true},
    {"the window goes", "yz_", "bottoM", false},
};

// A game frame that differs everywhere, so that a rectangle drawn or copied
// out of place shows.
void PaintGameFrame(TSDLDisplay& display) {
  TSurfaceDesc desc;
  ASSERT_TRUE(display.Lock(desc));
  for (int y = 0; y < desc.Height; ++y)
    for (int x = 0; x < desc.Width; ++x) {
      const uint32_t rgb = static_cast<uint32_t>(x * 255 / desc.Width) << 16 |
                           static_cast<uint32_t>(y * 255 / desc.Height) << 8 | static_cast<uint32_t>((x ^ y) & 255);
      std::memcpy(desc.Bits + y * desc.Pitch + x * 4, &rgb, 4);
    }
  display.Unlock();
  ASSERT_TRUE(display.Present()) << display.LastError();
}

// Dialogs over the frozen game frame, as the dialog host draws them.
class TDialogs {
 public:
  explicit TDialogs(TSDLDisplay& display) : display_(display) {
    context_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(kW, kH);
    ImGui_ImplSDLRenderer_Init(display.Renderer());
    display.SetOverlayHook([this] { imgui::RenderDrawDataWithin(ImGui::GetDrawData(), within_); });
    cache_ = std::make_unique<imgui::TDrawCache>(display.Renderer());
    // A window's first frames differ from those after: ImGui lays it out
    // and gives it the focus.
    for (int i = 0; i < 3; ++i) Lists(kSteps[0]);
  }
  ~TDialogs() {
    display_.SetOverlayHook(nullptr);
    cache_.reset();
    ImGui_ImplSDLRenderer_Shutdown();
    ImGui::DestroyContext(context_);
  }

  imgui::TDrawCache& Cache() { return *cache_; }

  // One pass; answers how many rectangles it drew (-1: the whole window).
  int Pass(const TStep& s) {
    ImDrawData* data = Lists(s);
    int drawn = 0;
    cache_->Show(data, {}, false, [&](const SDL_Rect* within) {
      drawn = within && drawn >= 0 ? drawn + 1 : -1;
      within_ = within;
      display_.Draw();
      within_ = nullptr;
    });
    return drawn;
  }

 private:
  ImDrawData* Lists(const TStep& s) {
    ImGui_ImplSDLRenderer_NewFrame();
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0, 0), ImVec2(kW, kH), IM_COL32(0, 0, 0, 96));
    vnrun::test::DrawTestWindows(s.Top, s.Bottom, s.Second);
    ImGui::Render();
    return ImGui::GetDrawData();
  }

  TSDLDisplay& display_;
  ImGuiContext* context_ = nullptr;
  std::unique_ptr<imgui::TDrawCache> cache_;
  const SDL_Rect* within_ = nullptr;
};

// What the X server shows of the window, as 0xRRGGBB, through SDL's own
// connection so that it comes after every image request sent on it.
std::vector<uint32_t> WindowPixels(SDL_Window* window) {
  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  if (!SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11) return {};
  XImage* image = XGetImage(wm.info.x11.display, wm.info.x11.window, 0, 0, kW, kH, AllPlanes, ZPixmap);
  if (!image) return {};
  std::vector<uint32_t> pixels(static_cast<size_t>(kW) * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) pixels[static_cast<size_t>(y) * kW + x] = XGetPixel(image, x, y) & 0xFFFFFF;
  XDestroyImage(image);
  return pixels;
}

size_t Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

}  // namespace

TEST(DialogWindowPresent, CopiedRectanglesLeaveWhatWholePresentsLeave) {
  [[maybe_unused]] test::TIgnoreSystemLibraryLeaks ignore;
  test::TXvfb xvfb;
  VNRUN_SDL_ON_XVFB_OR_SKIP(xvfb);
  {
    TSDLDisplay display;
    ASSERT_TRUE(test::ShowWindow(display, kW, kH));
    TWindowEvent e;
    while (display.WaitEvent(e, 100)) {
    }
    PaintGameFrame(display);

    // Each pass presented whole: the reference.
    std::vector<std::vector<uint32_t>> whole;
    {
      TDialogs dialogs(display);
      if (!dialogs.Cache().PresentsParts()) GTEST_SKIP() << "this GLX copies no part of a back buffer";
      for (const TStep& s : kSteps) {
        dialogs.Cache().Forget();
        EXPECT_EQ(dialogs.Pass(s), -1);
        whole.push_back(WindowPixels(display.Window()));
        ASSERT_EQ(whole.back().size(), static_cast<size_t>(kW) * kH);
      }
    }
    // The game's own present swaps, which leaves the back buffer undefined;
    // the cache starts whole after it.
    PaintGameFrame(display);
    TDialogs dialogs(display);
    bool someParts = false;
    for (size_t i = 0; i < std::size(kSteps); ++i) {
      SCOPED_TRACE(kSteps[i].Name);
      const int drawn = dialogs.Pass(kSteps[i]);
      someParts = someParts || drawn > 0;
      EXPECT_EQ(Differing(WindowPixels(display.Window()), whole[i]), 0u);
    }
    EXPECT_TRUE(someParts);

    // Only the rectangles reach the window: with the back buffer painted
    // over behind the cache's back, the window shows none of the paint,
    // and of the new picture only the glyph that came. The form takes the
    // focus back a frame after the window over it went.
    dialogs.Pass(kSteps[std::size(kSteps) - 1]);
    const std::vector<uint32_t> before = WindowPixels(display.Window());
    SDL_Renderer* renderer = display.Renderer();
    SDL_SetRenderDrawColor(renderer, 255, 0, 0, 255);
    SDL_RenderFillRect(renderer, nullptr);
    ASSERT_EQ(dialogs.Pass({"one glyph more", "yz_!", "bottoM", false}), 1);
    const std::vector<uint32_t> shown = WindowPixels(display.Window());
    EXPECT_EQ(std::count(shown.begin(), shown.end(), 0xFF0000u), 0);
    const size_t changed = Differing(shown, before);
    EXPECT_GT(changed, 0u);
    EXPECT_LT(changed * 100, shown.size());
  }
  unsetenv("DISPLAY");
}

#endif
