// Lookups per second through OpenGameFile: packed names (in the slot searched
// first, and in the one searched last), cached names, and loose files.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/cache.h"
#include "foundation/game_file.h"
#include "foundation/loose_files.h"
#include "foundation/pack_writer.h"

using namespace vnrun;

namespace {

// Each pack holds this many entries, so entry150 is neither the first nor the last entry of its
// pack.
constexpr int kEntriesPerPack = 200;
const std::string kPayload(4096, 'x');

// Sixteen packs of 200 entries each and a few loose files, built once.
class TBenchGame {
 public:
  TBenchGame() {
    // mkdtemp replaces the six X's in place, so the template must be a writable array, not a
    // string literal.
    char tmpl[] = "/tmp/vnrun-bench-XXXXXX";
    folder_ = mkdtemp(tmpl);
    std::filesystem::create_directories(folder_ + "/GameData");
    std::filesystem::create_directories(folder_ + "/Img/Sub");
    // One pack per slot, named data<slot>.pack, whose entry names carry the slot number, so the
    // same entry name is different in every slot.
    for (int slot = 0; slot < kPackSlotCount; ++slot) {
      TFilePackWriter w(folder_ + "/GameData/data" + std::to_string(slot) + ".pack", 30);
      for (int i = 0; i < kEntriesPerPack; ++i)
        w.Add("pack" + std::to_string(slot) + "\\img\\entry" + std::to_string(i) + ".png", kPayload);
      w.Finish();
    }
    std::ofstream(folder_ + "/Img/Sub/Loose.png") << kPayload;
    SetGameFolder(folder_);
    // Every packed lookup below depends on the pack set, so failing to open it ends the process
    // before any timing.
    if (!OpenPackSet("GameData\\")) std::abort();
  }
  ~TBenchGame() {
    // The packs are closed before the folder is removed, so no pack file is deleted while it is
    // still open.
    ClosePackSet();
    std::filesystem::remove_all(folder_);
  }

 private:
  std::string folder_;
};

// A function-local static builds the game once, on the first benchmark that calls it, and tears it
// down at program exit.
TBenchGame& Game() {
  static TBenchGame game;
  return game;
}

void Open(benchmark::State& state, const char* name, uint32_t cacheLimit) {
  Game();
  // Setting the limit and then flushing makes each benchmark start from an empty cache; the
  // uncached cases pass a limit of 0, the cached one the file limit CacheLimitsFromSize gives for
  // 0.
  GFileCache()->SetLimit(cacheLimit);
  GFileCache()->Flush();
  for (auto _ : state) {
    auto stream = OpenGameFile(name);
    if (!stream) state.SkipWithError("not found");
    benchmark::DoNotOptimize(stream);
  }
  // kIsRate divides the iteration count by the elapsed time, so the counter reads as lookups per
  // second.
  state.counters["lookups/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The name differs in case from the stored "pack15\img\entry150.png", so the stream is found only
// if the lookup matches without regard to case.
void BM_PackedInTopSlot(benchmark::State& s) { Open(s, "Pack15\\IMG\\entry150.png", 0); }
void BM_PackedInBottomSlot(benchmark::State& s) { Open(s, "pack0\\img\\entry150.png", 0); }
void BM_PackedCached(benchmark::State& s) { Open(s, "pack0\\img\\entry150.png", CacheLimitsFromSize(0).file); }
void BM_LooseExactCase(benchmark::State& s) { Open(s, "Img\\Sub\\Loose.png", 0); }
void BM_LooseOtherCase(benchmark::State& s) { Open(s, "img/sub/loose.PNG", 0); }
void BM_Missing(benchmark::State& s) {
  Game();
  // Missing names go through ResolveGameFile rather than OpenGameFile, and the cache limit stays
  // as the previous benchmark left it.
  for (auto _ : s) benchmark::DoNotOptimize(ResolveGameFile("img\\sub\\missing.png"));
  s.counters["lookups/s"] = benchmark::Counter(static_cast<double>(s.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_PackedInTopSlot);
BENCHMARK(BM_PackedInBottomSlot);
BENCHMARK(BM_PackedCached);
BENCHMARK(BM_LooseExactCase);
BENCHMARK(BM_LooseOtherCase);
BENCHMARK(BM_Missing);

}  // namespace

BENCHMARK_MAIN();
