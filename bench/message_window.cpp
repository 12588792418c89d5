// The message window: a full page of 400 characters with ruby every few
// words, drawn through font slots with two decoration layers (shadow and
// text) once their glyphs are cached. Figures: one typing frame (a 16 ms
// update that types one character, then the window queued for the screen),
// the whole page typed at once (a click while typing), and the reference:
// the same 400 glyphs and rubies drawn straight through the font slots at
// fixed places, with no message logic, in the same run.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "foundation/sjis_utf8.h"
#include "foundation/system_data.h"
#include "graphics/argb8888.h"
#include "graphics/cell_draw.h"
#include "graphics/font_faces.h"
#include "graphics/font_slot_setup.h"
#include "graphics/font_slots.h"
#include "screen/message_lib.h"

using namespace vnrun;

namespace {

// 400 characters: 20 groups of 20, each with one ruby over two of them.
const std::string& PageText() {
  static const std::string text = [] {
    std::string t = "[s,24,24][pi,0,6][rs,12,12]";
    const char* groups[] = {"あいうえおかきくけこ", "さしすせそたちつてと", "なにぬねのはひふへほ",
                            "まみむめもやゆよらり"};
    for (int i = 0; i < 20; ++i) {
      t += UTF8ToSJIS("[rb,漢字,かんじ]");
      t += UTF8ToSJIS(groups[i % 4]);
      t += UTF8ToSJIS("アイウエオカキク");
    }
    return t;
  }();
  return text;
}

class TFonts {
 public:
  TFonts() {
    if (!FontConfigStarted()) StartFontConfig();
    CreateFontSlots();
    for (int slot : {0, 7}) GFontSlots()[static_cast<size_t>(slot)].SystemFont()->Layers = StyleFontLayers(2, 0);
  }
  ~TFonts() { FreeFontSlots(); }
};

void PrepareWindow(TMessageLib& msg) {
  msg.SetTextArea(0, 0, 720, 560);
  msg.SetPaging(false);
  msg.SetDrawMask(1);
  msg.Show();
}

void BM_ReferenceDirectGlyphs(benchmark::State& state) {
  TFonts fonts;
  TARGB8888 surface(false);
  surface.SetSize(720, 560);
  const std::string kana = UTF8ToSJIS("あ"), ruby = UTF8ToSJIS("か");
  for (auto _ : state) {
    surface.FillRect(0, 0, 720, 560, 0x00888888);
    for (int i = 0; i < 400; ++i) surface.DrawText(i % 25 * 26, i / 25 * 30 + 8, kana, 24, 24, 0xFFFFFFFF, 0, false);
    for (int i = 0; i < 60; ++i) surface.DrawText(i * 11 % 700, i / 4 * 30, ruby, 12, 12, 0xFFFFFFFF, 7, false);
  }
  state.SetItemsProcessed(state.iterations() * 400);
}
BENCHMARK(BM_ReferenceDirectGlyphs)->Unit(benchmark::kMicrosecond);

// The whole page typed at once (a click while typing), from an empty window.
void BM_MessagePageAtOnce(benchmark::State& state) {
  TFonts fonts;
  int32_t autoPlayTimer = 0;
  TMessageLib msg(GSystemData(), autoPlayTimer, nullptr, nullptr);
  PrepareWindow(msg);
  msg.SetDelay(0);
  msg.AddText(PageText());  // caches the glyphs
  const bool withClear = state.range(0) != 0;
  for (auto _ : state) {
    if (!withClear) state.PauseTiming();
    msg.ClearText();
    if (!withClear) state.ResumeTiming();
    msg.AddText(PageText());
  }
  if (msg.GetTextState() != 0) state.SkipWithError("the page did not finish");
  state.SetItemsProcessed(state.iterations() * 400);
}
// Argument: 1 with the clear of the window (surface fill) in the time, 0
// the typing alone.
BENCHMARK(BM_MessagePageAtOnce)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// One frame of typing at one character per 16 ms frame, and the window
// queued into the compositor; a finished page starts again.
void BM_MessageTypingFrame(benchmark::State& state) {
  TFonts fonts;
  int32_t autoPlayTimer = 0;
  TMessageLib msg(GSystemData(), autoPlayTimer, nullptr, nullptr);
  PrepareWindow(msg);
  msg.SetDelay(0);
  msg.AddText(PageText());  // caches the glyphs
  msg.SetDelay(16);
  msg.ClearText();
  msg.Show();
  msg.AddText(PageText());
  TARGB8888CellDraw cell;
  cell.SetScreenSize(GSystemData().ScreenWidth, GSystemData().ScreenHeight);
  for (auto _ : state) {
    msg.Update(-1, 16);
    msg.Draw(cell, 1, kIdentityView);
    cell.Clear();
    if (msg.GetTextState() == 0) {
      msg.ClearText();
      msg.Show();
      msg.AddText(PageText());
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MessageTypingFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
