// Throughput of the byte-pair expander (and compressor), Checksum64 and the
// scrambler, in bytes per second of plain data. The expander runs on what
// packs really hold: generated Shift-JIS script text and raw 32-bit image
// rows. zlib's inflate expands the same data in the same run as a yardstick;
// the "vs_zlib" counter is the expander's speed over inflate's.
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

TBytes Random(size_t n) {
  std::mt19937 rng(2);
  TBytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

const TBytes& Corpus(int which) {
  static const TBytes text = ScriptText(kSize), image = ImageRows(kSize), random = Random(kSize);
  return which == 0 ? text : which == 1 ? image : random;
}
const char* CorpusName(int which) { return which == 0 ? "script text" : which == 1 ? "image rows" : "random"; }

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

void BM_CompressText(benchmark::State& state) {
  const TBytes plain(Corpus(0).begin(), Corpus(0).begin() + (1 << 20));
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

// Argument: the corpus (0 script text, 1 image rows, 2 random bytes).
BENCHMARK(BM_Expand)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inflate)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressText)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Checksum, Checksum64)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Checksum, Checksum64Scalar)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Scramble, ScrambleBuffer)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Scramble, ScrambleBufferScalar)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
