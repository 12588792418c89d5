// Frame cost of the banded compositor on a typical scene: a background, three
// character sprites, a message-window panel and 30 small interface quads,
// composed and presented into a 32-bit back buffer. Three cases: a static
// frame, one sprite moving, and every band changing. The "x_memcpy" counter
// is the frame's time over one memcpy of a whole 32-bit frame out of cache
// ("x_memcpy_hot": in cache), both measured in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "graphics/cell_draw.h"
#include "graphics/dddd7.h"
#include "platform/headless/headless_display.h"

using namespace vnrun;

namespace {

// An image with a soft-edged alpha mask, like a drawn sprite or icon.
std::unique_ptr<TARGB8888> Sprite(int w, int h, uint32_t rgb, int edge) {
  auto image = std::make_unique<TARGB8888>();
  image->SetSize(w, h);
  for (int y = 0; y < h; ++y) {
    uint32_t* row = image->ScanLine(y);
    for (int x = 0; x < w; ++x) {
      int d = std::min(std::min(x, w - 1 - x), std::min(y, h - 1 - y));
      uint32_t a = d >= edge ? 255 : static_cast<uint32_t>(d * 255 / edge);
      row[x] = (a << 24) | rgb;
    }
  }
  image->UpdateTransparent();
  return image;
}

std::unique_ptr<TARGB8888> Opaque(int w, int h) {
  auto image = std::make_unique<TARGB8888>();
  image->SetSize(w, h);
  for (int y = 0; y < h; ++y) {
    uint32_t* row = image->ScanLine(y);
    for (int x = 0; x < w; ++x) row[x] = 0xFF000000u | (x * 255 / w) << 16 | (y * 255 / h) << 8 | 0x40;
  }
  image->UpdateTransparent();
  return image;
}

enum TCase { kStatic, kOneSpriteMoving, kEveryBand };

struct TScene {
  TScene(int w, int h) : W(w), H(h), Platform(w, h, 32), Display(Platform) {
    Display.InitialScreenWidth = w;
    Display.InitialScreenHeight = h;
    Display.AutoDisplayModeInitialize = false;
    Display.TryStartUp();
    Cell.SetScreenSize(w, h);
    Background = Opaque(w, h);
    const int sw = w * 3 / 8, sh = h * 5 / 6;
    for (uint32_t rgb : {0xC08060u, 0x6080C0u, 0x80C060u}) Sprites.push_back(Sprite(sw, sh, rgb, 12));
    Panel = Sprite(w * 19 / 20, h / 4, 0x202040, 8);
    Icon = Sprite(w / 25, w / 25, 0xE0E0E0, 4);
  }

  void Queue(int frame, TCase c) {
    if (c == kEveryBand) Background->Changed();
    Cell.AddImageRect(Background.get(), 0, 0, 0, 0, 0, W, H, 0, 255, 0, 0xFFFFFF, 1);
    const int sw = Sprites[0]->GetWidth(), sh = Sprites[0]->GetHeight();
    for (int i = 0; i < 3; ++i) {
      int x = W / 16 + i * W * 5 / 16;
      if (i == 1 && c == kOneSpriteMoving) x += (frame % 40) - 20;
      Cell.AddImageRect(Sprites[i].get(), 0, x, H - sh, 0, 0, sw, sh, 10.0f + i, 255, 0, 0xFFFFFF, 2);
    }
    const int pw = Panel->GetWidth(), ph = Panel->GetHeight();
    Cell.AddImageRect(Panel.get(), 0, (W - pw) / 2, H - ph - H / 40, 0, 0, pw, ph, 100, 200, 0, 0xFFFFFF, 2);
    const int iw = Icon->GetWidth();
    for (int i = 0; i < 30; ++i)
      Cell.AddImageRect(Icon.get(), 0, (i % 15) * (iw + 8) + 16, (i / 15) * (iw + 8) + 16, 0, 0, iw, iw, 200.0f + i,
                        255, 0, 0xFFFFFF, 2);
  }

  void Frame(int frame, TCase c) {
    Queue(frame, c);
    Cell.Render(0, false, 0, 0, 1.0f, 1.0f, 65536);
    Cell.PresentToSurface(&Display, 0, 0, false, false);
  }

  int W, H;
  THeadlessDisplay Platform;
  TDDDD7 Display;
  TARGB8888CellDraw Cell;
  std::unique_ptr<TARGB8888> Background, Panel, Icon;
  std::vector<std::unique_ptr<TARGB8888>> Sprites;
};

// Thread CPU seconds of fn, median of 15 runs: the machine may be shared,
// and time spent descheduled is nobody's.
template <class F>
double MedianSeconds(F&& fn) {
  std::vector<double> times;
  for (int i = 0; i < 15; ++i) {
    timespec t0, t1;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
    fn();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t1);
    times.push_back(static_cast<double>(t1.tv_sec - t0.tv_sec) + static_cast<double>(t1.tv_nsec - t0.tv_nsec) * 1e-9);
  }
  std::nth_element(times.begin(), times.begin() + 7, times.end());
  return times[7];
}

// One memcpy of a w x h 32-bit frame. Cold: the copy rotates over about
// 64 MiB of buffers, more than a last-level cache holds, so that it runs
// from memory as the frame's own passes do at 1920x1080 (its images, back
// buffer and window do not stay cached from one frame to the next). Hot:
// the same two buffers every time.
double FrameCopySeconds(int w, int h, bool cold) {
  const size_t bytes = static_cast<size_t>(w) * h * 4;
  const size_t pairs = cold ? std::max<size_t>(1, (64u << 20) / (2 * bytes)) : 1;
  std::vector<std::vector<uint8_t>> from(pairs, std::vector<uint8_t>(bytes, 1)),
      to(pairs, std::vector<uint8_t>(bytes, 2));
  size_t i = 0;
  return MedianSeconds([&] {
    std::memcpy(to[i].data(), from[i].data(), bytes);
    benchmark::DoNotOptimize(to[i].data());
    i = (i + 1) % pairs;
  });
}

void BM_Frame(benchmark::State& state) {
  TScene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const TCase c = static_cast<TCase>(state.range(2));
  int frame = 0;
  for (int i = 0; i < 4; ++i) scene.Frame(frame++, c);  // past the new screen's first redraws
  for (auto _ : state) scene.Frame(frame++, c);
  const double each = MedianSeconds([&] { scene.Frame(frame++, c); });
  const double cold = FrameCopySeconds(scene.W, scene.H, true), hot = FrameCopySeconds(scene.W, scene.H, false);
  state.counters["x_memcpy"] = each / cold;
  state.counters["x_memcpy_hot"] = each / hot;
  state.counters["frame_ms"] = each * 1e3;
  state.counters["memcpy_ms"] = cold * 1e3;
  state.SetLabel(c == kStatic ? "static" : c == kOneSpriteMoving ? "one sprite moving" : "every band changing");
}

}  // namespace

BENCHMARK(BM_Frame)
    ->ArgsProduct({{800}, {600}, {kStatic, kOneSpriteMoving, kEveryBand}})
    ->ArgsProduct({{1920}, {1080}, {kStatic, kOneSpriteMoving, kEveryBand}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
