// Throughput of the byte-pair expander (and compressor), Checksum64 and the
// scrambler, in bytes per second of plain data.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/bpe.h"
#include "foundation/checksum.h"
#include "foundation/scramble.h"

using namespace vnrun;

namespace {

constexpr size_t kSize = 4 << 20;

// Script-like text: what archives mostly hold besides images.
std::vector<uint8_t> TextLike(size_t n) {
  const std::string words[] = {"@@label ",      "image ",           "show ",    "wait 100\r\n",
                               "msg \"",        "\x82\xa0\x82\xa2", "\",0\r\n", "sound bgm01.ogg\r\n",
                               "x = x + 1\r\n", "if (flag) {\r\n",  "}\r\n"};
  std::mt19937 rng(1);
  std::vector<uint8_t> b;
  b.reserve(n);
  while (b.size() < n) {
    const std::string& w = words[rng() % std::size(words)];
    b.insert(b.end(), w.begin(), w.end());
  }
  b.resize(n);
  return b;
}

std::vector<uint8_t> Random(size_t n) {
  std::mt19937 rng(2);
  std::vector<uint8_t> b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

void Expand(benchmark::State& state, const std::vector<uint8_t>& plain) {
  const std::vector<uint8_t> packed =
      BPECompress(std::make_unique<TMemoryStream>(plain.data(), plain.size()))->TakeData();
  for (auto _ : state) {
    auto out = BPEExpand(std::make_unique<TMemoryStream>(packed.data(), packed.size()));
    benchmark::DoNotOptimize(out->Memory());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plain.size()));
  state.counters["ratio"] = static_cast<double>(packed.size()) / static_cast<double>(plain.size());
}

void BM_ExpandText(benchmark::State& state) { Expand(state, TextLike(kSize)); }
void BM_ExpandRandom(benchmark::State& state) { Expand(state, Random(kSize)); }

void BM_CompressText(benchmark::State& state) {
  const auto plain = TextLike(1 << 20);
  for (auto _ : state) {
    auto out = BPECompress(std::make_unique<TMemoryStream>(plain.data(), plain.size()));
    benchmark::DoNotOptimize(out->Memory());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plain.size()));
}

template <uint32_t (*F)(const void*, size_t)>
void BM_Checksum(benchmark::State& state) {
  const auto data = Random(kSize);
  for (auto _ : state) benchmark::DoNotOptimize(F(data.data(), data.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

template <void (*F)(void*, size_t, int, uint32_t)>
void BM_Scramble(benchmark::State& state) {
  auto data = Random(kSize);
  const int direction = static_cast<int>(state.range(0));
  for (auto _ : state) {
    F(data.data(), data.size(), direction, 0x1234);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

}  // namespace

BENCHMARK(BM_ExpandText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpandRandom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressText)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Checksum, Checksum64)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Checksum, Checksum64Scalar)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Scramble, ScrambleBuffer)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Scramble, ScrambleBufferScalar)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
