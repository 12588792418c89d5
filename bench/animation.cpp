// The per-frame cost of the animation player: 64 animations of 16 layers
// (every curve kind on positions, colours and source rectangles) advanced one
// 60 Hz frame and queued into the cell-draw, against a copy of one
// 1280 x 720 frame as the reference (also with every layer standing still);
// and the time to load a ".b" file of 16
// layers of 200 key frames, read fresh and taken from the motion-data cache.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/stream.h"
#include "graphics/animation_bmp.h"
#include "graphics/argb8888.h"
#include "graphics/cell_draw.h"
#include "support/abmp_writer.h"

using namespace vnrun;

namespace {

constexpr int kWidth = 1280, kHeight = 720;

// Every bank image is a soft 64 x 64 sprite, whatever the file holds.
class TSpriteSource : public TABMPImageSource {
 public:
  std::shared_ptr<TARGB8888> Acquire(TStream&, int64_t, const std::string&) override {
    auto image = std::make_shared<TARGB8888>();
    image->SetSize(64, 64);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) image->ScanLine(y)[x] = static_cast<uint32_t>((x * 4) << 24 | y << 10 | 0x40);
    image->UpdateTransparent();
    return image;
  }
  void Release(const std::shared_ptr<TARGB8888>&) override {}
};

std::string MakeFile(int framesPerLayer) {
  test::TBFile file;
  file.width = 256;
  file.height = 256;
  file.motions.resize(1);
  static const uint8_t kinds[] = {2, 4, 1, 3, 9, 2, 4, 11};
  for (int l = 0; l < 16; ++l) {
    test::TBLayer layer;
    layer.name = "L" + std::to_string(l);
    for (int k = 0; k < framesPerLayer; ++k) {
      test::TBFrame f;
      f.time = k * 250;
      f.kind = kinds[l % 8];
      f.blend = static_cast<uint8_t>(1 + (l % 3));
      f.image = 0;
      f.image2 = 1;
      f.curve = static_cast<uint8_t>(l % 7);
      f.colourCurve = static_cast<uint8_t>((l + 1) % 7);
      f.srcCurve = static_cast<uint8_t>((l + 2) % 7);
      f.src = {0, 0, static_cast<int16_t>(32 + k % 2 * 16), 48};
      f.rect = {static_cast<int16_t>(10 * l + 20 * (k % 3)), static_cast<int16_t>(8 * l + 30 * (k % 2)),
                static_cast<int16_t>(f.kind == 4 || f.kind >= 9 ? 80 + 20 * (k % 2) : 40), 40};
      f.rotation = static_cast<int16_t>(l % 4 == 1 ? 15 * k : 0);
      f.alpha = static_cast<uint8_t>(k % 2 ? 255 : 160);
      f.mul = k % 2 ? 0xFFFFFF : 0xC08040;
      f.alpha2 = 128;
      f.anchor = 4;
      if (k == framesPerLayer - 1) f.command = 1;  // loop to frame 0
      layer.frames.push_back(f);
    }
    if (l == 0) layer.flag = 1;
    file.motions[0].layers.push_back(layer);
  }
  file.images.push_back({"a", "", 0, "x"});
  file.images.push_back({"b", "", 0, "x"});
  return test::WriteABMP(file);
}

bool Load(TAnimationBMP& a, const std::string& bytes, const std::string& name) {
  TMemoryStream s(bytes.data(), bytes.size());
  return a.LoadFromStream(&s, name);
}

// Each iteration one frame of the 64 animations on an 8 x 8 grid: advance
// and queue every layer.
void AdvanceAndQueueFrames(benchmark::State& state, std::vector<std::unique_ptr<TAnimationBMP>>& animations) {
  TARGB8888CellDraw cell;
  cell.SetScreenSize(kWidth, kHeight);
  int64_t queued = 0;
  for (auto _ : state) {
    for (int i = 0; i < 64; ++i) {
      TAnimationBMP& a = *animations[i];
      const float x = static_cast<float>(i % 8 * 150), y = static_cast<float>(i / 8 * 80);
      a.Advance(16.667f, false, x, y, 0);
      a.DrawEx(cell, x, y, static_cast<float>(i), -1, 0xFFFFFF, 0, 255, 1, 1, 0, -1);
      // The compositor holds 256 commands a frame: hand over every 16
      // animations so that every layer is really queued.
      if (i % 16 == 15) {
        queued += cell.CommandCount();
        cell.ClearCommands();
      }
    }
  }
  state.counters["quads/frame"] = benchmark::Counter(static_cast<double>(queued) / state.iterations());
}

void BM_AdvanceAndQueue(benchmark::State& state) {
  TSpriteSource source;
  ABMPSetImageSource(&source);
  const std::string bytes = MakeFile(5);
  std::vector<std::unique_ptr<TAnimationBMP>> animations;
  for (int i = 0; i < 64; ++i) {
    animations.push_back(std::make_unique<TAnimationBMP>());
    Load(*animations.back(), bytes, "chara.b");
    animations.back()->SetLayerTime(-1, static_cast<float>(i * 37));
  }
  AdvanceAndQueueFrames(state, animations);
  ABMPSetImageSource(nullptr);
}
BENCHMARK(BM_AdvanceAndQueue)->Unit(benchmark::kMicrosecond);

// The same 64 x 16 layers standing still, as the layers of buttons, frames
// and pictures mostly do: every layer one key frame that has ended.
void BM_AdvanceAndQueueStill(benchmark::State& state) {
  TSpriteSource source;
  ABMPSetImageSource(&source);
  const std::string bytes = MakeFile(1);
  std::vector<std::unique_ptr<TAnimationBMP>> animations;
  for (int i = 0; i < 64; ++i) {
    animations.push_back(std::make_unique<TAnimationBMP>());
    Load(*animations.back(), bytes, "still.b");
  }
  AdvanceAndQueueFrames(state, animations);
  ABMPSetImageSource(nullptr);
}
BENCHMARK(BM_AdvanceAndQueueStill)->Unit(benchmark::kMicrosecond);

// Reference: copying one 1280 x 720 frame of 32-bit pixels.
void BM_FrameCopyReference(benchmark::State& state) {
  std::vector<uint32_t> a(static_cast<size_t>(kWidth) * kHeight, 0x11223344u), b(a.size());
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FrameCopyReference)->Unit(benchmark::kMicrosecond);

void BM_Load200Frames(benchmark::State& state) {
  TSpriteSource source;
  ABMPSetImageSource(&source);
  const std::string bytes = MakeFile(200);
  const bool cached = state.range(0) != 0;
  TAnimationBMP keeper;
  if (cached) Load(keeper, bytes, "big.b");
  for (auto _ : state) {
    TAnimationBMP a;
    if (!Load(a, bytes, "big.b")) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(a.MotionCount());
    if (!cached) MotionDataManager().Flush();
  }
  state.SetLabel(cached ? "data from the cache" : "read fresh");
  state.counters["bytes"] = static_cast<double>(bytes.size());
  ABMPSetImageSource(nullptr);
}
BENCHMARK(BM_Load200Frames)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
