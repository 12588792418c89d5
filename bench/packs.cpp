// Reading pack entries: bytes per second of expanded entry data, for plain,
// scrambled, and scrambled byte-pair compressed entries, with the checksum
// test on and off.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "foundation/file_pack.h"
#include "foundation/pack_writer.h"

using namespace vnrun;

namespace {

constexpr int kEntries = 16;
constexpr size_t kEntrySize = 1 << 20;

// Game-like data: runs of text and small repeated patterns with some noise,
// so the byte-pair codec has work to do.
std::string EntryBytes(int seed) {
  std::mt19937 rng(static_cast<uint32_t>(seed));
  std::string s;
  s.reserve(kEntrySize);
  while (s.size() < kEntrySize) {
    if (rng() % 4 == 0) {
      for (int i = 0; i < 64; ++i) s += static_cast<char>(rng());
    } else {
      s += "message \"line " + std::to_string(rng() % 1000) + "\" wait 100\r\n";
    }
  }
  s.resize(kEntrySize);
  return s;
}

std::string BuildBenchPack(const std::string& label, int version, bool compress, bool scramble) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("vnrun_bench_" + label + "_" + std::to_string(::getpid()) + ".pack"))
          .string();
  TFilePackWriter w(path, version);
  for (int i = 0; i < kEntries; ++i) w.Add("entry" + std::to_string(i), EntryBytes(i), {compress, scramble});
  w.Finish();
  return path;
}

void ReadEntries(benchmark::State& state, int version, bool compress, bool scramble) {
  const std::string label = std::to_string(version) + (compress ? "c" : "") + (scramble ? "s" : "");
  const std::string path = BuildBenchPack(label, version, compress, scramble);
  GCrcCheckEnabled = state.range(0) != 0;
  {
    TFilePack pack(path, true);
    if (pack.Invalid()) state.SkipWithError("pack did not open");
    int i = 0;
    for (auto _ : state) {
      auto m = pack.OpenEntry(i);
      benchmark::DoNotOptimize(m->Memory());
      i = (i + 1) % kEntries;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kEntrySize));
  }
  GCrcCheckEnabled = true;
  std::filesystem::remove(path);
}

void BM_PackReadPlain(benchmark::State& s) { ReadEntries(s, 10, false, false); }
void BM_PackReadScrambled(benchmark::State& s) { ReadEntries(s, 30, false, true); }
void BM_PackReadCompressedScrambled(benchmark::State& s) { ReadEntries(s, 30, true, true); }

}  // namespace

// Argument: checksum test on (1) or off (0).
BENCHMARK(BM_PackReadPlain)->Arg(1)->Arg(0);
BENCHMARK(BM_PackReadScrambled)->Arg(1)->Arg(0);
BENCHMARK(BM_PackReadCompressedScrambled)->Arg(1)->Arg(0);

BENCHMARK_MAIN();
