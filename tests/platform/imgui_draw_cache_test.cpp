// The dialogs' draw cache decides per pass what to draw again: nothing when
// the draw lists and images are as before, only the rectangles of changed
// triangles and images, or everything. It is driven here with a software
// renderer on a plain surface, which keeps its pixels between passes as a
// form window does.
#include <gtest/gtest.h>

#include <SDL.h>
#include <backends/imgui_impl_sdlrenderer.h>
#include <imgui.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sdl/imgui_draw_cache.h"
#include "support/imgui_test_windows.h"

using namespace vnrun;

namespace {

struct DialogDrawCache : ::testing::Test {
  int W = 64, H = 48;
  SDL_Surface* Surface = nullptr;
  SDL_Renderer* Renderer = nullptr;
  ImGuiContext* Context = nullptr;
  std::vector<std::optional<SDL_Rect>> Calls;  // each compose: its limit, or none for all
  uint8_t Shade = 10;

  void SetUp() override {
    Surface = SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(Surface, nullptr);
    Renderer = SDL_CreateSoftwareRenderer(Surface);
    ASSERT_NE(Renderer, nullptr);
    Context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(static_cast<float>(W), static_cast<float>(H));
    io.Fonts->Build();
  }
  void TearDown() override {
    ImGui::DestroyContext(Context);
    SDL_DestroyRenderer(Renderer);
    SDL_FreeSurface(Surface);
  }

  ImDrawData* Lists(const char* text) {
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    ImGui::GetForegroundDrawList()->AddText(ImVec2(2, 2), IM_COL32_WHITE, text);
    ImGui::Render();
    return ImGui::GetDrawData();
  }

  // Composing paints everything it may in one grey, so the surface shows
  // which pass drew where.
  void Show(imgui::TDrawCache& cache, const char* text, std::vector<TRect> fresh = {}, bool all = false) {
    ++Shade;
    cache.Show(Lists(text), fresh, all, [this](const SDL_Rect* within) {
      Calls.push_back(within ? std::optional<SDL_Rect>(*within) : std::nullopt);
      SDL_SetRenderDrawColor(Renderer, Shade, Shade, Shade, 255);
      SDL_RenderFillRect(Renderer, nullptr);
    });
  }

  uint8_t At(int x, int y) const {
    return static_cast<const uint8_t*>(Surface->pixels)[y * Surface->pitch + x * 4];  // blue of ARGB, little-endian
  }
};

TEST_F(DialogDrawCache, DrawsOnlyWhatChanged) {
  imgui::TDrawCache cache(Renderer);
  Show(cache, "a");
  ASSERT_EQ(Calls.size(), 1u);
  EXPECT_FALSE(Calls[0].has_value());
  const uint8_t first = Shade;

  Show(cache, "a");  // the same lists, no image changed: the window keeps its picture
  EXPECT_EQ(Calls.size(), 1u);
  EXPECT_EQ(At(30, 30), first);

  // An image changed: its rectangle, cut to the window, is drawn again and
  // nothing else.
  Show(cache, "a", {TRect{50, 40, 40, 40}});
  ASSERT_EQ(Calls.size(), 2u);
  ASSERT_TRUE(Calls[1].has_value());
  EXPECT_EQ(Calls[1]->x, 50);
  EXPECT_EQ(Calls[1]->y, 40);
  EXPECT_EQ(Calls[1]->w, 14);
  EXPECT_EQ(Calls[1]->h, 8);
  EXPECT_EQ(At(55, 45), Shade);
  EXPECT_EQ(At(30, 30), first);

  // A rectangle wholly outside draws nothing.
  Show(cache, "a", {TRect{100, 100, 5, 5}});
  EXPECT_EQ(Calls.size(), 2u);
}

TEST_F(DialogDrawCache, DrawsWholeWhenThePictureMayBeLostOrPixelsChangedAnywhere) {
  struct TCase {
    const char* Name;
    bool Forget, All;
    const char* Text;
  };
  const TCase cases[] = {
      {"window lost its picture", true, false, "a"},
      {"pixels changed somewhere", false, true, "a"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    imgui::TDrawCache cache(Renderer);
    Show(cache, "a");
    Calls.clear();
    if (c.Forget) cache.Forget();
    Show(cache, c.Text, {TRect{0, 0, 4, 4}}, c.All);
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_FALSE(Calls[0].has_value());
    EXPECT_EQ(At(30, 30), Shade);
    Calls.clear();
  }
}

TEST_F(DialogDrawCache, ChangedTrianglesDrawOnlyTheirRectangle) {
  imgui::TDrawCache cache(Renderer);
  Show(cache, "a");
  const uint8_t first = Shade;
  Calls.clear();
  // Another glyph at the same place: only the text's corner is drawn again.
  Show(cache, "b");
  ASSERT_EQ(Calls.size(), 1u);
  ASSERT_TRUE(Calls[0].has_value());
  EXPECT_LE(Calls[0]->x + Calls[0]->w, 16);
  EXPECT_LE(Calls[0]->y + Calls[0]->h, 24);
  EXPECT_EQ(At(40, 40), first);
}

// Real ImGui windows drawn by the backend: a pass that draws only its damage
// leaves the very pixels that drawing the whole window leaves.
struct DialogDamage : DialogDrawCache {
  DialogDamage() {
    W = 320;
    H = 200;
  }
  void SetUp() override {
    DialogDrawCache::SetUp();
    ASSERT_TRUE(ImGui_ImplSDLRenderer_Init(Renderer));
  }
  void TearDown() override {
    ImGui_ImplSDLRenderer_Shutdown();
    DialogDrawCache::TearDown();
  }

  ImDrawData* Window(const std::string& top, const std::string& bottom, bool second) {
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    vnrun::test::DrawTestWindows(top, bottom, second);
    ImGui::Render();
    return ImGui::GetDrawData();
  }

  // Draws the pass as a dialog host does; answers the pixels afterwards.
  std::vector<uint32_t> Pass(imgui::TDrawCache& cache, ImDrawData* data) {
    cache.Show(data, {}, false, [this, data](const SDL_Rect* within) {
      Calls.push_back(within ? std::optional<SDL_Rect>(*within) : std::nullopt);
      SDL_SetRenderDrawColor(Renderer, 0, 0, 0, 255);
      if (within)
        SDL_RenderFillRect(Renderer, within);
      else
        SDL_RenderClear(Renderer);
      imgui::RenderDrawDataWithin(data, within);
    });
    return Pixels();
  }

  std::vector<uint32_t> Pixels() const {
    std::vector<uint32_t> pixels(static_cast<size_t>(W) * H);
    for (int y = 0; y < H; ++y)
      std::memcpy(&pixels[static_cast<size_t>(y) * W],
                  static_cast<const uint8_t*>(Surface->pixels) + y * Surface->pitch, static_cast<size_t>(W) * 4);
    return pixels;
  }
};

TEST_F(DialogDamage, DrawingOnlyTheDamageLeavesWhatAWholeDrawingLeaves) {
  struct TStep {
    const char* Name;
    std::string Top, Bottom;
    bool Second;
    int Rects;  // rectangles drawn; 0: nothing, -1: the whole window, -2: some
  };
  const TStep steps[] = {
      {"first pass", "preview", "bottom", false, -1},
      {"a label grows", "preview.", "bottom", false, 1},
      {"unchanged", "preview.", "bottom", false, 0},
      {"a label shrinks", "pre", "bottom", false, 1},
      {"a label empties", "", "bottom", false, 1},
      {"a label fills", "x", "bottom", false, 1},
      {"two labels apart, each as long as before", "y", "bottoM", false, 2},
      {"a window over them", "y", "bottoM", true, 1},
      {"the window on top takes the focus", "y", "bottoM", true, -2},
      {"under the window on top", "yz", "bottoM", true, 1},
  };
  // Straight into the window's pixels, and through the texture that keeps
  // the picture where the window does not.
  for (bool viaTexture : {false, true}) {
    SCOPED_TRACE(viaTexture ? "through the texture" : "into the window");
    imgui::TDrawCache cache(Renderer, viaTexture);
    // A window's first frames differ from those after: ImGui lays it out and
    // gives it the focus.
    for (int i = 0; i < 3; ++i) Window("preview", "bottom", false);
    for (const TStep& s : steps) {
      SCOPED_TRACE(s.Name);
      Calls.clear();
      ImDrawData* data = Window(s.Top, s.Bottom, s.Second);
      const std::vector<uint32_t> partial = Pass(cache, data);
      if (s.Rects == 0) {
        EXPECT_TRUE(Calls.empty());
        continue;
      }
      ASSERT_FALSE(Calls.empty());
      if (s.Rects == -1) {
        EXPECT_FALSE(Calls[0].has_value());
      } else {
        if (s.Rects > 0) {
          EXPECT_EQ(Calls.size(), static_cast<size_t>(s.Rects));
        }
        for (const auto& r : Calls) {
          ASSERT_TRUE(r.has_value());
          if (s.Rects > 0) {
            EXPECT_LT(r->w * r->h, W * H / 8);
          }
        }
      }
      // What drawing it all, without the cache, leaves.
      SDL_SetRenderDrawColor(Renderer, 0, 0, 0, 255);
      SDL_RenderClear(Renderer);
      imgui::RenderDrawDataWithin(data, nullptr);
      const std::vector<uint32_t> whole = Pixels();
      size_t differ = 0;
      for (size_t i = 0; i < whole.size(); ++i) differ += whole[i] != partial[i];
      EXPECT_EQ(differ, 0u);
    }
  }
}

}  // namespace

TEST_F(DialogDrawCache, DrawingWithinARectangleDrawsThereWhatTheWholeDraws) {
  // Shapes whose triangles lie inside, across and outside the rectangle;
  // the draw data comes back as ImGui made it.
  ASSERT_TRUE(ImGui_ImplSDLRenderer_Init(Renderer));
  ImGui_ImplSDLRenderer_NewFrame();
  ImGui::GetIO().DeltaTime = 1.0f / 60;
  ImGui::NewFrame();
  ImDrawList* list = ImGui::GetForegroundDrawList();
  list->AddRectFilled(ImVec2(3, 3), ImVec2(40, 30), IM_COL32(200, 40, 40, 255), 6.0f);
  list->AddCircleFilled(ImVec2(45, 30), 12, IM_COL32(40, 200, 90, 180));
  list->AddText(ImVec2(5, 34), IM_COL32_WHITE, "Wg");
  list->AddTriangleFilled(ImVec2(50, 2), ImVec2(63, 4), ImVec2(55, 20), IM_COL32(90, 90, 255, 255));
  ImGui::Render();
  ImDrawData* data = ImGui::GetDrawData();
  const ImDrawList* drawn = data->CmdLists[data->CmdListsCount - 1];
  const std::vector<ImDrawIdx> indexes(drawn->IdxBuffer.begin(), drawn->IdxBuffer.end());
  std::vector<unsigned> counts;
  for (const ImDrawCmd& cmd : drawn->CmdBuffer) counts.push_back(cmd.ElemCount);
  const auto pixels = [this] {
    SDL_RenderFlush(Renderer);
    const auto* p = static_cast<const uint32_t*>(Surface->pixels);
    return std::vector<uint32_t>(p, p + Surface->h * Surface->pitch / 4);
  };
  const auto clear = [this](uint8_t grey, const SDL_Rect* r) {
    SDL_SetRenderDrawBlendMode(Renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(Renderer, grey, grey, grey, 255);
    SDL_RenderFillRect(Renderer, r);
  };
  clear(0, nullptr);
  imgui::RenderDrawDataWithin(data, nullptr);
  const std::vector<uint32_t> whole = pixels();
  for (const SDL_Rect r : {SDL_Rect{10, 7, 20, 15}, SDL_Rect{38, 20, 9, 26}, SDL_Rect{0, 0, 64, 48}}) {
    clear(0x55, nullptr);
    clear(0, &r);
    SDL_RenderSetClipRect(Renderer, &r);
    imgui::RenderDrawDataWithin(data, &r);
    SDL_RenderSetClipRect(Renderer, nullptr);
    const std::vector<uint32_t> part = pixels();
    for (int y = 0; y < Surface->h; ++y)
      for (int x = 0; x < Surface->w; ++x) {
        const size_t i = static_cast<size_t>(y) * Surface->pitch / 4 + x;
        const bool inside = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
        ASSERT_EQ(part[i], inside ? whole[i] : 0xFF555555u) << x << "," << y << " in " << r.x << "," << r.y;
      }
    EXPECT_EQ(std::vector<ImDrawIdx>(drawn->IdxBuffer.begin(), drawn->IdxBuffer.end()), indexes);
    for (size_t c = 0; c < counts.size(); ++c) EXPECT_EQ(drawn->CmdBuffer[static_cast<int>(c)].ElemCount, counts[c]);
  }
  ImGui_ImplSDLRenderer_Shutdown();
}
