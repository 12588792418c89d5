// Decoding and mixing streamed Ogg Vorbis channels, measured as multiples of
// real time: x_realtime is seconds of sound produced per second of CPU; and
// the device's mix of one period.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ogg_vorbis_writer.h"
#include "platform/audio_device.h"
#include "sound/equalizer.h"
#include "sound/ogg_data.h"
#include "sound/ogg_player.h"

namespace {

constexpr size_t kStreamLength = 65536;  // the size the stream layer uses by default

// Ten seconds of music-like stereo: a few partials and some noise.
std::string EncodeTestMusic() {
  const int rate = 44100, frames = rate * 10;
  std::vector<std::vector<float>> channels(2, std::vector<float>(frames));
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
  for (int i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    const float v = static_cast<float>(0.3 * std::sin(2 * M_PI * 220 * t) + 0.15 * std::sin(2 * M_PI * 330 * t) +
                                       0.1 * std::sin(2 * M_PI * 1760 * t * (1 + 0.01 * std::sin(t))));
    channels[0][i] = v + noise(rng);
    channels[1][i] = 0.8f * v + noise(rng);
  }
  vnrun::TOggVorbisSettings settings;
  settings.rate = rate;
  settings.quality = 0.5f;
  settings.serial = 7;
  settings.comments = {"COMMENT=*looptime,0,1,9.5,-1"};
  return vnrun::EncodeOggVorbis(channels, settings);
}

const std::string& Music() {
  static const std::string music = EncodeTestMusic();
  return music;
}

std::unique_ptr<vnrun::TOggData> OpenChannel() {
  auto d = std::make_unique<vnrun::TOggData>(kStreamLength);
  d->Open(std::make_unique<vnrun::TMemoryStream>(Music().data(), Music().size()));
  d->Play(true);
  return d;
}

// One stream decoded, converted and scaled (no equaliser).
void BM_DecodeOneStream(benchmark::State& state) {
  auto d = OpenChannel();
  std::vector<uint8_t> half(kStreamLength / 2);
  for (auto _ : state) {
    d->Read(half.data(), half.size(), 0);
    benchmark::DoNotOptimize(half.data());
  }
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(half.size()) / 176400.0,
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeOneStream)->Unit(benchmark::kMicrosecond);

// Sixteen streams, each with the equaliser on, mixed: the work of the
// stream layer's polling thread.
void BM_Mix16StreamsWithEQ(benchmark::State& state) {
  const int channels = static_cast<int>(state.range(0));
  vnrun::TOggPlayer player(kStreamLength, 16);
  std::vector<std::unique_ptr<vnrun::TOggData>> streams;
  const double curve[8] = {1.4, 1.1, 0.9, 0.7, 0.8, 1.0, 1.2, 0.6};
  for (int i = 0; i < channels; ++i) {
    streams.push_back(OpenChannel());
    streams.back()->SetEQ8(curve, 0);
    streams.back()->Seek(i * 0.5);
    player.SetChannel(i, streams.back().get());
  }
  for (auto _ : state) benchmark::DoNotOptimize(player.MixNext());
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(player.HalfSize()) / 176400.0,
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mix16StreamsWithEQ)->Arg(16)->Arg(1)->Unit(benchmark::kMicrosecond);

// The equaliser alone on one stream's half buffer.
void BM_EqualiserOneStream(benchmark::State& state) {
  vnrun::TEqualizer eq;
  const double curve[8] = {1.4, 1.1, 0.9, 0.7, 0.8, 1.0, 1.2, 0.6};
  eq.SetEQ8(curve, 0);
  std::vector<int16_t> half(kStreamLength / 4);
  for (size_t i = 0; i < half.size(); ++i) half[i] = static_cast<int16_t>(std::lround(8000 * std::sin(i * 0.05)));
  for (auto _ : state) {
    eq.Process(half.data(), half.size() / 2);
    benchmark::DoNotOptimize(half.data());
  }
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(half.size() * 2) / 176400.0,
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EqualiserOneStream)->Unit(benchmark::kMicrosecond);

// One device period (1024 frames) of the streaming buffer the stream layer
// keeps playing, mixed by the device: at the device's rate (44100 Hz, the
// buffer's own) against the same buffer one hertz off, which the mixer steps
// through frame by frame; the ratio is the time of the first over the second.
void BM_DevicePeriod(benchmark::State& state) {
  const auto period = [](int rate) {
    vnrun::TSteppedAudioDevice device;
    auto buffer = device.CreateBuffer(vnrun::TAudioFormat{}, kStreamLength);
    std::vector<int16_t> pcm(kStreamLength / 2);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(std::lround(8000 * std::sin(i * 0.01)));
    buffer->Write(0, pcm.data(), kStreamLength);
    buffer->SetFrequency(rate);
    buffer->Play(true);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 2000; ++i) benchmark::DoNotOptimize(device.Advance(1024).data());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 2000;
  };
  double own = 0, stepped = 0;
  for (auto _ : state) {
    own = period(44100);
    stepped = period(44099);
    state.SetIterationTime(own);
  }
  state.counters["us_per_period"] = own * 1e6;
  state.counters["vs_stepping"] = own / stepped;
}
BENCHMARK(BM_DevicePeriod)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
