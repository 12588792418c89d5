// Frame cost of the banded compositor on a typical scene: a background, three
// character sprites, a message-window panel and 30 small interface quads,
// composed and presented into a 32-bit back buffer. Three cases: a static
// frame, one sprite moving, and every band changing; each on 1, 2, 4 and 8
// drawing threads. The "x_memcpy" counter is the frame's time over one
// memcpy of a whole 32-bit frame out of cache ("x_memcpy_hot": in cache),
// and "x_one_thread" its time over the same frame drawn on one thread, all
// measured in the same run. Times are wall-clock medians: the work of a
// frame is spread over threads.
//
// BM_CrossfadePostPass: a frame of a full-screen fade applied after
// composition, as the screen compositor does it for a transition at the
// top priority: compose, crossfade the frozen picture with the screen into
// the transition buffer, and send that whole buffer to the back buffer; on
// more than one thread the crossfade and the conversion run in band-high
// pieces on the compositor's threads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "graphics/cell_draw.h"
#include "graphics/dddd7.h"
#include "graphics/surface_convert.h"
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

  // split: the crossfade and the conversion go over in band-high pieces on
  // the compositor's threads.
  void PostPassFrame(int frame, bool split) {
    Queue(frame, kStatic);
    Cell.Render(0, false, 0, 0, 1.0f, 1.0f, 65536);
    const int ratio = 255 - frame % 256;
    if (!split) {
      Frozen->CrossfadeTo(Transition.get(), &Cell.Screen(), 0, 0, 0, 0, W, H, ratio);
      Transition->CopyToSurface(&Display, 0, 0, 0, 0, W, H);
    } else {
      TSurfaceDesc desc;
      if (!Display.BackBuffer()->Lock(desc)) return;
      const int rows = TARGB8888CellDraw::kBandRows;
      Cell.RunOnThreads((H + rows - 1) / rows, [&](int piece, int) {
        const int top = piece * rows, bottom = std::min(top + rows, H);
        Frozen->CrossfadeTo(Transition.get(), &Cell.Screen(), 0, top, 0, top, W, bottom, ratio);
        ARGBConvertSurfaceRows(Transition.get(), desc, 0, top, 0, top, W, bottom);
      });
      Display.BackBuffer()->Unlock();
    }
    Display.Present(true);
  }

  void Frame(int frame, TCase c) {
    Queue(frame, c);
    Cell.Render(0, false, 0, 0, 1.0f, 1.0f, 65536);
    const auto t0 = std::chrono::steady_clock::now();
    Cell.PresentToSurface(&Display, 0, 0, false, false);
    PresentTimes.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }

  int W, H;
  THeadlessDisplay Platform;
  TDDDD7 Display;
  TARGB8888CellDraw Cell;
  std::unique_ptr<TARGB8888> Background, Panel, Icon;
  std::vector<double> PresentTimes;  // of the frames drawn
  std::unique_ptr<TARGB8888> Frozen = Opaque(W, H), Transition = Opaque(W, H);
  std::vector<std::unique_ptr<TARGB8888>> Sprites;
};

constexpr int kRuns = 31;

double Median(std::vector<double> times) {
  std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
  return times[times.size() / 2];
}

template <class F>
double Seconds(F&& fn) {
  const auto t0 = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Wall seconds of fn, median of kRuns runs: the machine may be shared, and
// the median leaves out the runs that were descheduled.
template <class F>
double MedianSeconds(F&& fn) {
  std::vector<double> times;
  for (int i = 0; i < kRuns; ++i) times.push_back(Seconds(fn));
  return Median(times);
}

// Medians of a and b over blocks of runs taken in turn, so that both see
// the same load of the machine; within a block the frames follow each other
// as in a game, and the median leaves out a block's first run, which finds
// the caches full of the other case's data.
template <class A, class B>
std::pair<double, double> MedianPair(A&& a, B&& b) {
  constexpr int kBlock = 8;
  std::vector<double> ta, tb;
  for (int i = 0; i < kRuns; i += kBlock) {
    for (int k = 0; k < kBlock; ++k) ta.push_back(Seconds(a));
    for (int k = 0; k < kBlock; ++k) tb.push_back(Seconds(b));
  }
  return {Median(ta), Median(tb)};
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
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const TCase c = static_cast<TCase>(state.range(2));
  const int threads = static_cast<int>(state.range(3));
  TScene scene(w, h), reference(w, h);
  scene.Cell.SetThreadCount(threads);
  reference.Cell.SetThreadCount(1);
  int frame = 0;
  for (int i = 0; i < 4; ++i) {  // past the new screen's first redraws
    scene.Frame(frame, c);
    reference.Frame(frame++, c);
  }
  for (auto _ : state) scene.Frame(frame++, c);
  int refFrame = frame;
  scene.PresentTimes.clear();
  const auto [each, one] = MedianPair([&] { scene.Frame(frame++, c); }, [&] { reference.Frame(refFrame++, c); });
  const double cold = FrameCopySeconds(w, h, true), hot = FrameCopySeconds(w, h, false);
  state.counters["x_memcpy"] = each / cold;
  state.counters["x_memcpy_hot"] = each / hot;
  state.counters["x_one_thread"] = each / one;
  state.counters["frame_ms"] = each * 1e3;
  state.counters["present_ms"] = Median(scene.PresentTimes) * 1e3;
  state.counters["one_thread_ms"] = one * 1e3;
  state.counters["memcpy_ms"] = cold * 1e3;
  state.SetLabel(c == kStatic ? "static" : c == kOneSpriteMoving ? "one sprite moving" : "every band changing");
}

void BM_CrossfadePostPass(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const int threads = static_cast<int>(state.range(2));
  TScene scene(w, h), reference(w, h);
  scene.Cell.SetThreadCount(threads);
  reference.Cell.SetThreadCount(1);
  int frame = 0;
  for (int i = 0; i < 4; ++i) {
    scene.PostPassFrame(frame, threads > 1);
    reference.PostPassFrame(frame++, false);
  }
  for (auto _ : state) scene.PostPassFrame(frame++, threads > 1);
  int refFrame = frame;
  const auto [each, one] = MedianPair([&] { scene.PostPassFrame(frame++, threads > 1); },
                                      [&] { reference.PostPassFrame(refFrame++, false); });
  const double cold = FrameCopySeconds(w, h, true);
  state.counters["frame_ms"] = each * 1e3;
  state.counters["one_thread_ms"] = one * 1e3;
  state.counters["x_one_thread"] = each / one;
  state.counters["x_memcpy"] = each / cold;
  state.counters["memcpy_ms"] = cold * 1e3;
}

}  // namespace

BENCHMARK(BM_Frame)
    ->ArgsProduct({{800}, {600}, {kStatic, kOneSpriteMoving, kEveryBand}, {1, 2, 4, 8}})
    ->ArgsProduct({{1920}, {1080}, {kStatic, kOneSpriteMoving, kEveryBand}, {1, 2, 4, 8}})
    ->ArgNames({"w", "h", "case", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_CrossfadePostPass)
    ->ArgsProduct({{1920}, {1080}, {1, 2, 4, 8}})
    ->ArgNames({"w", "h", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
