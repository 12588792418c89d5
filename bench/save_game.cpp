// Saving and loading a whole game: 200 image objects and 10,000 variables
// (half integers, half texts), a thumbnail of an 800 x 600 screen, the file
// compressed as the quick save writes it, and uncompressed. A save and a
// load each also write "SystemData.dat"; both files are flushed to disk. Each
// figure is the median time of one save or load, with its ratios to a memcpy
// of the save file's bytes and to a zstd -3 save or load of the same state
// (the uncompressed game stream and thumbnail), which writes the same two
// files through the same atomic write and fsync; both timed in the same
// process. BM_SaveGameOneCore is the save pinned to one processor.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/game_file.h"
#include "foundation/loose_files.h"
#include "foundation/pack_writer.h"
#include "foundation/stream.h"
#include "foundation/system_data.h"
#include "foundation/written_files.h"
#include "graphics/camera.h"
#include "graphics/cell_draw.h"
#include "objects/engine.h"
#include "objects/game_parts.h"
#include "objects/object_space.h"
#include "screen/ruk_log_data.h"
#include "screen/ruk_save_data.h"
#include "script/ruk_script.h"

using namespace vnrun;

namespace {

using TClock = std::chrono::steady_clock;

struct TGame {
  TGame() : engine(GSystemData(), GAutoPlayTimer()), parts(engine) {
    folder = (std::filesystem::temp_directory_path() / "vnrun-bench-save-XXXXXX").string();
    if (!mkdtemp(folder.data())) std::abort();
    SetGameFolder(folder);
    SetWriteLocationForTests(true);
    std::filesystem::create_directories(folder + "/GameData");
    {
      TFilePackWriter writer(folder + "/GameData/data0.pack", 30);
      writer.Add("StartUp.s", "@@top\r\n\\clk\r\n");
      writer.Finish();
    }
    OpenPackSet("GameData\\");
    InstallScriptBindings();
    GSystemData().ThumWidth = 160;
    GSystemData().ThumHeight = 120;
    cellDraw.SetScreenSize(800, 600);
    engine.CellDraw = &cellDraw;
    engine.Camera = &camera;
    engine.Backlog = &backlog;
    TScriptInitOptions options = ScriptInitOptions(engine);
    options.GameParts = &parts;
    script = std::make_unique<TRukScript>("GameThread");
    script->Initialize(options);
    script->ExecuteCommand("\\gvar,img,pics[200]");
    for (int i = 0; i < 5000; ++i) {
      const std::string n = std::to_string(i);
      // One statement per call: the interpreter runs a single statement.
      script->ExecuteCommand("\\gvar,int,i" + n);
      script->ExecuteCommand("\\gvar,str,s" + n);
      script->ExecuteCommand("\\cal,i" + n + "=" + n);
      script->ExecuteCommand("\\cal,s" + n + "=\"text " + n + "\"");
    }
    for (int i = 0; i < 256; ++i) backlog.Add("a line of the backlog " + std::to_string(i), "actor", 0, 255, 0, 0, "");
    script->Reader().JumpFile("StartUp.s", "@@top");
    script->ExecuteCommand(script->Reader().NextStatement());
  }
  ~TGame() {
    script.reset();
    std::filesystem::remove_all(folder);
  }
  std::string folder;
  TEngine engine;
  TEngineGameParts parts;
  TARGB8888CellDraw cellDraw;
  TCamera camera;
  TRukLogData backlog;
  std::unique_ptr<TRukScript> script;
};

TGame& Game() {
  static TGame game;
  return game;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The median time of a memcpy of n bytes, in ms.
double MemcpyMs(size_t n) {
  std::vector<uint8_t> from(n, 0x5A), to(n);
  std::vector<double> times;
  for (int i = 0; i < 51; ++i) {
    from[static_cast<size_t>(i) % n] = static_cast<uint8_t>(i);
    const auto t0 = TClock::now();
    std::memcpy(to.data(), from.data(), n);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
    times.push_back(std::chrono::duration<double, std::milli>(TClock::now() - t0).count());
  }
  return Median(times);
}

// zstd -3 of the state a save holds. Its save writes the compressed state
// and the system-data file; its load reads and expands the state and writes
// the system-data file again, as the engine's load does. Each run alternates
// with a run of the engine, so both see the same disk.
class TZstdReference {
 public:
  bool Prepare(TRukScript& script) {
    if (!script.SaveGame("zstd-source.svd", false)) return false;
    TRukSaveData source(static_cast<uint32_t>(GSystemData().CodeKey));
    if (!source.LoadFromFile("SaveData\\zstd-source.svd", true, true) || !source.Data()) return false;
    state_ = source.Data()->Data();
    state_.insert(state_.end(), source.Thumbnail().begin(), source.Thumbnail().end());
    auto systemFile = ReadWholeFile(ReadPathFor("SaveData\\SystemData.dat"));
    if (!systemFile) return false;
    system_ = systemFile->Data();
    statePath_ = WritePathFor("SaveData\\zstd.bin");
    systemPath_ = WritePathFor("SaveData\\zstd.dat");
    packed_.resize(ZSTD_compressBound(state_.size()));
    unpacked_.resize(state_.size());
    return Save();
  }
  bool Save() {
    const size_t n = ZSTD_compress(packed_.data(), packed_.size(), state_.data(), state_.size(), 3);
    return !ZSTD_isError(n) && AtomicWriteFile(systemPath_, system_.data(), system_.size()) &&
           AtomicWriteFile(statePath_, packed_.data(), n);
  }
  bool Load() {
    auto file = ReadWholeFile(statePath_);
    if (!file) return false;
    const size_t m = ZSTD_decompress(unpacked_.data(), unpacked_.size(), file->Data().data(), file->Data().size());
    benchmark::DoNotOptimize(unpacked_.data());
    return !ZSTD_isError(m) && m == state_.size() && AtomicWriteFile(systemPath_, system_.data(), system_.size());
  }

 private:
  std::vector<uint8_t> state_, system_, packed_, unpacked_;
  std::string statePath_, systemPath_;
};

template <class F>
void Measure(benchmark::State& state, bool load, F&& step) {
  TGame& game = Game();
  TZstdReference zstd;
  if (!zstd.Prepare(*game.script)) {
    state.SkipWithError("the zstd reference failed");
    return;
  }
  std::vector<double> times, references;
  for (auto _ : state) {
    auto t0 = TClock::now();
    if (!step(*game.script)) state.SkipWithError("the save or load failed");
    times.push_back(std::chrono::duration<double, std::milli>(TClock::now() - t0).count());
    t0 = TClock::now();
    if (!(load ? zstd.Load() : zstd.Save())) state.SkipWithError("the zstd reference failed");
    references.push_back(std::chrono::duration<double, std::milli>(TClock::now() - t0).count());
  }
  if (times.empty()) return;
  auto file = ReadWholeFile(ReadPathFor("SaveData\\bench.svd"));
  const size_t bytes = file ? file->Data().size() : 1;
  const double ms = Median(times), zstdMs = Median(references);
  state.counters["median_ms"] = ms;
  state.counters["file_bytes"] = static_cast<double>(bytes);
  state.counters["ratio_to_memcpy"] = ms / std::max(MemcpyMs(bytes), 1e-9);
  state.counters["zstd_ms"] = zstdMs;
  state.counters["ratio_to_zstd"] = ms / std::max(zstdMs, 1e-9);
}

void BM_SaveGame(benchmark::State& state) {
  Measure(state, false, [](TRukScript& s) { return s.SaveGame("bench.svd", true); });
}
BENCHMARK(BM_SaveGame)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_LoadGame(benchmark::State& state) {
  Game().script->SaveGame("bench.svd", true);
  Measure(state, true, [](TRukScript& s) { return s.LoadGame("bench.svd"); });
}
BENCHMARK(BM_LoadGame)->Unit(benchmark::kMillisecond)->Iterations(20);

// The same on one processor: the byte-pair compressor then packs its blocks
// on the caller alone, as on a one-core or busy machine. The zstd reference
// runs pinned too.
void BM_SaveGameOneCore(benchmark::State& state) {
  cpu_set_t before, one;
  if (sched_getaffinity(0, sizeof before, &before) != 0) {
    state.SkipWithError("no processor affinity");
    return;
  }
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  sched_setaffinity(0, sizeof one, &one);
  Measure(state, false, [](TRukScript& s) { return s.SaveGame("bench.svd", true); });
  sched_setaffinity(0, sizeof before, &before);
}
BENCHMARK(BM_SaveGameOneCore)->Unit(benchmark::kMillisecond)->Iterations(20);

// The same without the byte-pair codec, which takes most of a compressed save.
void BM_SaveGameUncompressed(benchmark::State& state) {
  Measure(state, false, [](TRukScript& s) { return s.SaveGame("bench.svd", false); });
}
BENCHMARK(BM_SaveGameUncompressed)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_LoadGameUncompressed(benchmark::State& state) {
  Game().script->SaveGame("bench.svd", false);
  Measure(state, true, [](TRukScript& s) { return s.LoadGame("bench.svd"); });
}
BENCHMARK(BM_LoadGameUncompressed)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
