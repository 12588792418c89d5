// Text drawing: glyphs per second for a cached 24-pixel glyph drawn with two
// decoration layers (shadow and text) per SIMD level (argument: 0 scalar,
// 1 SSE2, 2 AVX2), uncached glyphs rendered at the slots' enlargement (2)
// and at a bare system font's (4), and the time from nothing to the first
// glyph with fontconfig set up from the machine's configuration. The
// reference is FreeType alone rendering the same glyph, anti-aliased at
// 24 pixels, in the same run.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <vector>

#include "bench_pixels.h"
#include "foundation/sjis_utf8.h"
#include "graphics/argb8888.h"
#include "graphics/font_faces.h"
#include "graphics/font_slot_setup.h"
#include "graphics/font_slots.h"
#include "graphics/system_font_cache.h"

using namespace vnrun;
using namespace vnrun::bench;

namespace {

const std::string kGothic = UTF8ToSJIS("ＭＳ ゴシック");
constexpr uint32_t kA = 0x82A0;  // "あ"

void EnsureFonts() {
  if (!FontConfigStarted()) StartFontConfig();
}

// Kanji codes in Shift-JIS order, far more than the cache holds.
const std::vector<uint32_t>& ManyCodes() {
  static std::vector<uint32_t> codes = [] {
    std::vector<uint32_t> out;
    for (uint32_t lead = 0x88; lead <= 0x97 && out.size() < 3000; ++lead)
      for (uint32_t trail = 0x40; trail <= 0xFC; ++trail)
        if (trail != 0x7F && (lead != 0x88 || trail >= 0x9F)) out.push_back(lead << 8 | trail);
    return out;
  }();
  return codes;
}

void BM_FreeTypeReference(benchmark::State& state) {
  EnsureFonts();
  TFontFace* face = ResolveFontFace(kGothic);
  if (!face) return state.SkipWithError("no font");
  FT_Set_Pixel_Sizes(face->Face, 24, 24);
  for (auto _ : state) {
    FT_Load_Char(face->Face, 0x3042, FT_LOAD_DEFAULT);
    FT_Render_Glyph(face->Face->glyph, FT_RENDER_MODE_NORMAL);
    benchmark::DoNotOptimize(face->Face->glyph->bitmap.buffer);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FreeTypeReference);

// Slot 0 with a shadow: layers 0 and 15, onto an opaque message window.
void BM_CachedGlyphTwoLayers(benchmark::State& state) {
  std::unique_ptr<TSimdLevelScope> scope;
  if (!UseLevel(state, scope)) return;
  EnsureFonts();
  TARGB8888Font slot;
  slot.SetSystemFont(kGothic, 0, 2, false);
  slot.SystemFont()->Layers = StyleFontLayers(2, 0x000000);
  TARGB8888 window(false);
  window.SetSize(640, 160);
  window.FillRect(0, 0, 640, 160, 0xFF203040);
  const std::string ch = "\x82\xa0";
  int x = 0;
  for (auto _ : state) {
    slot.DrawText(window, x, 40, ch, 24, 24, 0xFFFFFFFF, false);
    x = (x + 24) % 600;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CachedGlyphTwoLayers)->Arg(0)->Arg(1)->Arg(2);

// The same through an image's DrawText, which also measures each character.
void BM_ImageDrawTextTwoLayers(benchmark::State& state) {
  EnsureFonts();
  CreateFontSlots();
  GFontSlots()[0].SystemFont()->Layers = StyleFontLayers(2, 0x000000);
  TARGB8888 window(false);
  window.SetSize(640, 160);
  window.FillRect(0, 0, 640, 160, 0xFF203040);
  const std::string ch = "\x82\xa0";
  for (auto _ : state) window.DrawText(100, 40, ch, 24, 24, 0xFFFFFFFF, 0, false);
  state.SetItemsProcessed(state.iterations());
  FreeFontSlots();
}
BENCHMARK(BM_ImageDrawTextTwoLayers);

void BM_UncachedGlyph(benchmark::State& state) {
  EnsureFonts();
  const int factor = static_cast<int>(state.range(0));
  TSystemFontCache cache;
  const std::vector<uint32_t>& codes = ManyCodes();
  size_t i = 0;
  const uint64_t before = cache.RenderCount();
  for (auto _ : state) {
    benchmark::DoNotOptimize(cache.GetGlyph(kGothic, 0, codes[i], 24, 24, factor, 0).Coverage.data());
    i = (i + 1) % codes.size();
  }
  if (cache.RenderCount() - before != static_cast<uint64_t>(state.iterations()))
    state.SkipWithError("a glyph was cached");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UncachedGlyph)->Arg(2)->Arg(4);

// From nothing to one drawn glyph: fontconfig from the machine's
// configuration and the shipped aliases, the face found and opened, the
// glyph rendered and drawn.
void BM_TimeToFirstGlyph(benchmark::State& state) {
  TARGB8888 window(false);
  window.SetSize(64, 64);
  for (auto _ : state) {
    StopFontConfig();
    TSystemFontCache cache;
    StartFontConfig();
    TSystemFont font;
    font.SetFaceName(kGothic);
    font.AAFactor = 2;
    font.Cache = &cache;
    font.DrawChar(window, 0, 0, kA, 24, 24, 0xFFFFFFFF, false);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TimeToFirstGlyph)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
