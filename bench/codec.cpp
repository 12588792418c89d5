// Throughput of the byte-pair expander and compressor, Checksum64 and the
// scrambler, in bytes per second of plain data. The codec runs on what packs
// and saves really hold: generated Shift-JIS script text, raw 32-bit image
// rows and a saved game's stream. zlib expands and compresses the same data
// in the same run as a yardstick: "vs_zlib" is the expander's speed over
// inflate's, "vs_deflate6" the compressor's over deflate level 6 and
// "size_vs_deflate6" its output size over deflate's.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <ctime>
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
constexpr size_t kSaveSize = 1600 << 10;  // as a game of 200 objects and 10,000 variables saves

using TBytes = std::vector<uint8_t>;

void PutSjis(std::string& s, int lead, int trail) {
  s += static_cast<char>(lead);
  s += static_cast<char>(trail);
}

// A Japanese word: hiragana mostly, some kanji and katakana, one to four
// characters, all Shift-JIS.
std::string RandomWord(std::mt19937& rng) {
  std::string w;
  const int chars = 1 + static_cast<int>(rng() % 4);
  const int kind = static_cast<int>(rng() % 10);
  for (int i = 0; i < chars; ++i) {
    if (kind < 5) {
      PutSjis(w, 0x82, 0x9F + static_cast<int>(rng() % 83));  // hiragana
    } else if (kind < 9) {
      // Kanji of level 1; trail bytes skip 0x7F.
      int t = 0x40 + static_cast<int>(rng() % 188);
      if (t >= 0x7F) ++t;
      PutSjis(w, 0x88 + static_cast<int>(rng() % 16), t);
    } else {
      PutSjis(w, 0x83, 0x40 + static_cast<int>(rng() % 62));  // katakana
    }
  }
  return w;
}

// Script text as a game ships it: message lines of Japanese prose (words
// drawn from a vocabulary with Zipf frequencies, particles and punctuation
// between them), speaker names, and command lines with file names, numbers
// and labels, all CR LF terminated.
TBytes ScriptText(size_t n) {
  std::mt19937 rng(1);
  std::vector<std::string> vocabulary;
  for (int i = 0; i < 4000; ++i) vocabulary.push_back(RandomWord(rng));
  std::vector<double> weights;
  for (size_t i = 0; i < vocabulary.size(); ++i) weights.push_back(1.0 / static_cast<double>(i + 1));
  std::discrete_distribution<size_t> word(weights.begin(), weights.end());
  const char* particles[] = {"\x82\xcd", "\x82\xaa", "\x82\xf0", "\x82\xc9",         "\x82\xc5",
                             "\x82\xc6", "\x82\xe0", "\x82\xcc", "\x82\xa9\x82\xe7", "\x82\xdc\x82\xc5"};
  const char* endings[] = {"\x81\x42", "\x81\x63\x81\x63",         "\x81\x49",
                           "\x81\x48", "\x82\xc5\x82\xb7\x81\x42", "\x82\xbe\x81\x42"};
  const char* speakers[] = {"\x8d\xb2\x93\xa1", "\x97\xe9\x96\xd8", "\x8d\x82\x8b\xb4", "\x93\x63\x92\x86",
                            "\x88\xc9\x93\xa1"};
  const char* commands[] = {"image", "show", "hide", "move", "sound", "bgm", "wait", "cal", "if", "jump", "call"};
  auto number = [&](int limit) { return std::to_string(rng() % static_cast<uint32_t>(limit)); };
  std::string s;
  s.reserve(n + 256);
  int scene = 0;
  while (s.size() < n) {
    const uint32_t r = rng() % 100;
    if (r < 55) {
      if (rng() % 3 == 0) s += std::string("\x81\x79") + speakers[rng() % std::size(speakers)] + "\x81\x7a";
      s += "\\msg \"\x81\x75";
      const int words = 3 + static_cast<int>(rng() % 12);
      for (int i = 0; i < words; ++i) {
        s += vocabulary[word(rng)];
        if (rng() % 2) s += particles[rng() % std::size(particles)];
        if (rng() % 7 == 0) s += "\x81\x41";
      }
      s += endings[rng() % std::size(endings)];
      s += "\x81\x76\"\r\n";
    } else if (r < 92) {
      const std::string c = commands[rng() % std::size(commands)];
      s += "\\" + c + " ";
      if (c == "image" || c == "show" || c == "move")
        s += "\"chara" + number(40) + "\"," + number(1280) + "," + number(720) + "," + number(255) + "\r\n";
      else if (c == "sound" || c == "bgm")
        s += "\"sound\\\\se" + number(300) + ".ogg\"," + number(256) + "\r\n";
      else if (c == "cal")
        s += "$flag" + number(100) + " = $flag" + number(100) + " + " + number(10) + "\r\n";
      else if (c == "if")
        s += "($count > " + number(20) + ") @@scene" + number(200) + "\r\n";
      else
        s += number(2000) + "\r\n";
    } else if (r < 96) {
      s += "\r\n@@scene" + std::to_string(scene++) + "\r\n";
    } else {
      s += "// " + vocabulary[word(rng)] + vocabulary[word(rng)] + "\r\n";
    }
  }
  s.resize(n);
  return {s.begin(), s.end()};
}

// Raw rows of 32-bit character sprites as an image archive holds them: a
// transparent surround, soft anti-aliased edges, and a shaded body with
// gentle gradients and a little noise in the low bits.
TBytes ImageRows(size_t n) {
  std::mt19937 rng(3);
  const int w = 640;
  TBytes b;
  b.reserve(n);
  for (int y = 0; b.size() < n; ++y) {
    const int yy = y % 960;
    const double cx = 320 + 80 * std::sin(yy / 150.0);
    const double half = 110 + 70 * std::cos(yy / 90.0);
    for (int x = 0; x < w; ++x) {
      const double d = half - std::abs(x - cx);
      uint32_t a = d <= 0 ? 0 : d >= 3 ? 255 : static_cast<uint32_t>(d * 85);
      uint32_t px = 0;
      if (a) {
        const int band = (x / 37 + yy / 53) % 4;  // clothing, skin, hair regions
        const int base[4][3] = {{200, 160, 140}, {60, 70, 120}, {240, 220, 210}, {40, 30, 30}};
        const int shade = static_cast<int>(30 * std::sin(x / 40.0 + yy / 70.0));
        const int noise = static_cast<int>(rng() % 5) - 2;
        auto ch = [&](int v) { return static_cast<uint32_t>(std::clamp(v + shade + noise, 0, 255)); };
        px = a << 24 | ch(base[band][0]) << 16 | ch(base[band][1]) << 8 | ch(base[band][2]);
      }
      for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(px >> (8 * k)));
    }
  }
  b.resize(n);
  return b;
}

// A saved game's stream: a variable index of 256 buckets (names, offsets,
// hashes), the values behind it (integers and short texts), 200 image object
// records that are mostly zero but for a name, a position and the 2000-based
// scales, backlog lines and a settings block.
TBytes SaveStream(size_t n) {
  std::mt19937 rng(4);
  TBytes b;
  auto u8 = [&](uint32_t v) { b.push_back(static_cast<uint8_t>(v)); };
  auto u32 = [&](uint32_t v) {
    for (int k = 0; k < 4; ++k) u8(v >> (8 * k));
  };
  auto text = [&](const std::string& t) {
    u8(static_cast<uint32_t>(t.size()));
    b.insert(b.end(), t.begin(), t.end());
  };
  constexpr int kVariables = 10000;
  std::vector<std::vector<int>> buckets(256);
  for (int i = 0; i < kVariables; ++i) buckets[rng() % 256].push_back(i);
  uint64_t offset = 0;
  for (const auto& bucket : buckets) {
    u8(static_cast<uint32_t>(bucket.size()));
    u8(0);
    for (int i : bucket) {
      text((i % 2 ? "s" : "i") + std::to_string(i / 2));
      u32(static_cast<uint32_t>(offset));
      u32(0);
      u32(static_cast<uint32_t>(rng()));
      offset += i % 2 ? 8 + std::to_string(i / 2).size() : 5;
    }
  }
  for (int i = 0; i < kVariables; ++i) {
    if (i % 2) {
      u8(2);
      text("text " + std::to_string(i / 2));
    } else {
      u8(1);
      u32(static_cast<uint32_t>(i / 2));
    }
  }
  for (int i = 0; i < 200; ++i) {
    const size_t start = b.size();
    b.resize(start + 4776);
    const std::string name = "pics" + std::to_string(i);
    std::copy(name.begin(), name.end(), b.begin() + static_cast<ptrdiff_t>(start) + 1);
    b[start] = static_cast<uint8_t>(name.size());
    for (size_t field : {size_t{128}, size_t{132}, size_t{200}, size_t{204}}) StoreU32LE(&b[start + field], 2000);
    StoreU32LE(&b[start + 136], static_cast<uint32_t>(rng() % 800));
    StoreU32LE(&b[start + 140], static_cast<uint32_t>(rng() % 600));
    StoreU32LE(&b[start + 300], 0xFFFFFFFFu);
  }
  for (int i = 0; i < 256; ++i) {
    text("a line of the backlog " + std::to_string(i));
    text("actor");
    u32(0);
    u32(255);
  }
  b.resize(b.size() + 1199);
  while (b.size() < n)
    b.insert(b.end(), b.begin(), b.begin() + static_cast<ptrdiff_t>(std::min(b.size(), n - b.size())));
  b.resize(n);
  return b;
}

TBytes Random(size_t n) {
  std::mt19937 rng(2);
  TBytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

const TBytes& Corpus(int which) {
  static const TBytes text = ScriptText(kSize), image = ImageRows(kSize), random = Random(kSize);
  static const TBytes save = SaveStream(kSaveSize);
  return which == 0 ? text : which == 1 ? image : which == 2 ? random : save;
}
const char* CorpusName(int which) {
  return which == 0 ? "script text" : which == 1 ? "image rows" : which == 2 ? "random" : "save stream";
}

// Thread CPU seconds of fn, median of nine runs: the machine may be shared,
// and time spent descheduled is nobody's.
// setup runs before each run, off the clock.
template <class S, class F>
double MedianSeconds(S&& setup, F&& fn) {
  std::vector<double> times;
  for (int i = 0; i < 9; ++i) {
    setup();
    timespec t0, t1;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
    fn();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t1);
    times.push_back(static_cast<double>(t1.tv_sec - t0.tv_sec) + static_cast<double>(t1.tv_nsec - t0.tv_nsec) * 1e-9);
  }
  std::nth_element(times.begin(), times.begin() + 4, times.end());
  return times[4];
}

// Seconds per inflate of the corpus's zlib stream (default level).
double InflateSeconds(const TBytes& plain) {
  uLongf packedSize = compressBound(plain.size());
  TBytes packed(packedSize);
  compress2(packed.data(), &packedSize, plain.data(), plain.size(), Z_DEFAULT_COMPRESSION);
  TBytes out(plain.size());
  return MedianSeconds([] {},
                       [&] {
                         uLongf outSize = out.size();
                         uncompress(out.data(), &outSize, packed.data(), packedSize);
                         benchmark::DoNotOptimize(out.data());
                       });
}

void BM_Expand(benchmark::State& state) {
  const TBytes& plain = Corpus(static_cast<int>(state.range(0)));
  const TBytes packed = BPECompress(std::make_unique<TMemoryStream>(plain.data(), plain.size()))->TakeData();
  for (auto _ : state) {
    // The packed stream's copy is the caller's; only the expansion counts.
    state.PauseTiming();
    auto in = std::make_unique<TMemoryStream>(packed.data(), packed.size());
    state.ResumeTiming();
    auto out = BPEExpand(std::move(in));
    benchmark::DoNotOptimize(out->Memory());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plain.size()));
  state.counters["ratio"] = static_cast<double>(packed.size()) / static_cast<double>(plain.size());
  std::unique_ptr<TMemoryStream> in, out;
  const double expand = MedianSeconds([&] { in = std::make_unique<TMemoryStream>(packed.data(), packed.size()); },
                                      [&] {
                                        out = BPEExpand(std::move(in));
                                        benchmark::DoNotOptimize(out->Memory());
                                      });
  state.counters["vs_zlib"] = InflateSeconds(plain) / expand;
  state.SetLabel(CorpusName(static_cast<int>(state.range(0))));
}

// The yardstick on its own: zlib's inflate of the same corpora.
void BM_Inflate(benchmark::State& state) {
  const TBytes& plain = Corpus(static_cast<int>(state.range(0)));
  uLongf packedSize = compressBound(plain.size());
  TBytes packed(packedSize);
  compress2(packed.data(), &packedSize, plain.data(), plain.size(), Z_DEFAULT_COMPRESSION);
  TBytes out(plain.size());
  for (auto _ : state) {
    uLongf outSize = out.size();
    uncompress(out.data(), &outSize, packed.data(), packedSize);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plain.size()));
  state.counters["ratio"] = static_cast<double>(packedSize) / static_cast<double>(plain.size());
  state.SetLabel(CorpusName(static_cast<int>(state.range(0))));
}

// Seconds per deflate (level 6) of plain, and the packed size.
double DeflateSeconds(const TBytes& plain, size_t& packedSize) {
  TBytes packed(compressBound(plain.size()));
  return MedianSeconds([] {},
                       [&] {
                         uLongf size = packed.size();
                         compress2(packed.data(), &size, plain.data(), plain.size(), 6);
                         packedSize = size;
                         benchmark::DoNotOptimize(packed.data());
                       });
}

using TCompressFn = std::unique_ptr<TMemoryStream> (*)(std::unique_ptr<TStream>);

// The compressor on a corpus, with deflate level 6 on the same data as the
// yardstick of speed and size.
template <TCompressFn F>
void BM_Compress(benchmark::State& state) {
  const TBytes& plain = Corpus(static_cast<int>(state.range(0)));
  size_t packedSize = 0;
  for (auto _ : state) {
    auto out = F(std::make_unique<TMemoryStream>(plain.data(), plain.size()));
    packedSize = out->Data().size();
    benchmark::DoNotOptimize(out->Memory());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plain.size()));
  const double seconds = MedianSeconds([] {},
                                       [&] {
                                         auto out = F(std::make_unique<TMemoryStream>(plain.data(), plain.size()));
                                         benchmark::DoNotOptimize(out->Memory());
                                       });
  size_t deflated = 0;
  state.counters["vs_deflate6"] = DeflateSeconds(plain, deflated) / seconds;
  state.counters["ratio"] = static_cast<double>(packedSize) / static_cast<double>(plain.size());
  state.counters["size_vs_deflate6"] = static_cast<double>(packedSize) / static_cast<double>(deflated);
  state.counters["MB/s"] = static_cast<double>(plain.size()) / seconds / 1e6;
  state.SetLabel(CorpusName(static_cast<int>(state.range(0))));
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

// Argument: the corpus (0 script text, 1 image rows, 2 random bytes).
BENCHMARK(BM_Expand)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inflate)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
// Argument: the corpus (0 script text, 1 image rows, 2 random bytes, 3 save stream).
BENCHMARK_TEMPLATE(BM_Compress, BPECompress)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
// The plain reference compressor that BPECompress matches byte for byte.
BENCHMARK_TEMPLATE(BM_Compress, BPECompressScalar)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_TEMPLATE(BM_Checksum, Checksum64)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Checksum, Checksum64Scalar)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Scramble, ScrambleBuffer)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Scramble, ScrambleBufferScalar)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
