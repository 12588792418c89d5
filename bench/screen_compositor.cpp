// The screen compositor's post-pass transitions at 1920x1080: one frame of a
// crossfade over everything (priority 65535), the scene's bands unchanged so
// the frame's cost is the compositor's own pass over the whole screen. The
// "x_memcpy" counter is the frame's time over one memcpy of a whole 32-bit
// frame out of cache ("x_memcpy_hot": in cache), both measured in the same
// run, median of 15.
#include <time.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_pixels.h"
#include "foundation/system_data.h"
#include "graphics/ruk_graphic.h"

namespace vnrun {
namespace {

class TNoPlayer : public TTransitionPlayer {
 public:
  void Reset() override {}
  bool LoadFile(const std::string&) override { return false; }
  void Place(int, int, int) override {}
  bool SetBankImage0(const TARGB8888&) override { return false; }
  void StartState0() override {}
  int DefaultEffectChannel() const override { return 0; }
  int DefaultLipSyncChannel() const override { return 0; }
  void SetChannels(int, int) override {}
  void Show() override {}
  int LengthMs() const override { return 0; }
  void SetSpeed(float) override {}
  void Update(int, int) override {}
  bool AllLayersEnded() const override { return true; }
  void Draw(TARGB8888CellDraw&, float) override {}
  void SaveState(TStream&) override {}
  bool LoadState(TStream&) override { return true; }
};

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

// Cold: the copy rotates over about 64 MiB of buffers, more than a
// last-level cache holds. Hot: the same two buffers every time.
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

// kind 0: crossfade (fade in); 1: rule dissolve; 2: colour fade.
void BM_PostPassFrame(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  GSystemData().ScreenWidth = bench::kScreenW;
  GSystemData().ScreenHeight = bench::kScreenH;
  TRukGraphic graphic(std::make_unique<TNoPlayer>());
  auto picture = bench::MixedSource(bench::kScreenW, bench::kScreenH, 7);
  auto queue = [&] {
    graphic.CellDraw().AddColourRect(0xFF336699, 1, 0, 0, bench::kScreenW, bench::kScreenH, 0);
    graphic.CellDraw().AddImageRect(picture.get(), 0, 0, 0, 0, 0, bench::kScreenW, bench::kScreenH, 10, 255, 0,
                                    0xFFFFFF, 2);
  };
  graphic.RedrawCallback = [&](int priority) {
    queue();
    graphic.Render(false, 1, 1, 1, 1, priority);
  };
  graphic.Freeze(65535);
  constexpr int kLong = 1 << 30;
  if (kind == 0) graphic.StartTransitionIn(kLong, 65535, 0, "");
  if (kind == 2) graphic.StartColorFade(kLong, 65535, 0, 0xFF000000);
  // No game folder: the rule file does not open and the frozen alpha (all
  // 255) stays the rule; the dissolve's cost does not depend on its values.
  if (kind == 1) graphic.StartTransitionIn(kLong, 65535, 3, "rule.bmp");
  auto frame = [&] {
    graphic.Update(16);
    queue();
    graphic.Render(false, 1, 1, 1, 1, 65536);
    benchmark::DoNotOptimize(graphic.GetScreenBuffer().ScanLine(0));
  };
  for (int i = 0; i < 4; ++i) frame();
  for (auto _ : state) {
    frame();
  }
  const double each = MedianSeconds(frame);
  const double cold = FrameCopySeconds(bench::kScreenW, bench::kScreenH, true);
  const double hot = FrameCopySeconds(bench::kScreenW, bench::kScreenH, false);
  state.counters["x_memcpy"] = each / cold;
  state.counters["x_memcpy_hot"] = each / hot;
  state.counters["frame_ms"] = each * 1e3;
  state.counters["memcpy_ms"] = cold * 1e3;
  state.SetLabel(kind == 0 ? "crossfade" : kind == 1 ? "rule dissolve" : "colour fade");
}

}  // namespace
}  // namespace vnrun

BENCHMARK(vnrun::BM_PostPassFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(60);

BENCHMARK_MAIN();
