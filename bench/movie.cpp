// The movie player's CPU for each second of movie (demuxing, decoding, the
// picture handed to the overlay, the sound written ahead), headless on the
// virtual clock at 60 frames a second, for a movie with grain and motion, against a bare libavcodec loop that
// decodes every packet of the same file in the same run. Each iteration
// measures both; the counters are medians:
//   bare_cpu_s, player_cpu_s  CPU seconds per second of movie
//   ratio                     player / bare (the aim: at most 1.3)
//   core_share                the player's share of one core at real time
//   bgra_ratio                the same with a display that takes BGRA only
//                             (every shown picture converted by swscale)
#include <benchmark/benchmark.h>
#include <sys/resource.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/direct_show_player.h"
#include "movies/movie_writer.h"
#include "platform/audio_device.h"
#include "platform/headless/headless_display.h"

namespace {

using vnrun::test::TMovieKind;

constexpr int kSeconds = 4;

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

const std::string& MovieFile(TMovieKind kind) {
  static std::string paths[4];
  std::string& path = paths[static_cast<int>(kind)];
  if (path.empty()) {
    av_log_set_level(AV_LOG_QUIET);
    path = (std::filesystem::temp_directory_path() /
            (std::string("vnrun_bench_movie_") + std::to_string(static_cast<int>(kind)) + ".bin"))
               .string();
    vnrun::test::TMovieSpec spec;
    spec.Kind = kind;
    spec.Width = 1280;
    spec.Height = 720;
    spec.Fps = 30;
    spec.Frames = 30 * kSeconds;
    spec.Quality = 4;
    spec.Detail = true;
    if (!vnrun::test::WriteMovie(path, spec)) path.clear();
  }
  return path;
}

// Every packet of the file through its decoders, with the same two threads
// a picture the player gives them.
void BareDecode(const std::string& path) {
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return;
  avformat_find_stream_info(fmt, nullptr);
  std::vector<AVCodecContext*> codecs(fmt->nb_streams, nullptr);
  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    const AVCodec* codec = avcodec_find_decoder(fmt->streams[i]->codecpar->codec_id);
    if (!codec) continue;
    codecs[i] = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(codecs[i], fmt->streams[i]->codecpar);
    codecs[i]->thread_count = 2;
    avcodec_open2(codecs[i], codec, nullptr);
  }
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  auto drain = [&](AVCodecContext* c) {
    while (avcodec_receive_frame(c, frame) == 0) {
      benchmark::DoNotOptimize(frame->data[0]);
      av_frame_unref(frame);
    }
  };
  while (av_read_frame(fmt, packet) >= 0) {
    if (AVCodecContext* c = codecs[packet->stream_index]; c && avcodec_send_packet(c, packet) >= 0) drain(c);
    av_packet_unref(packet);
  }
  for (AVCodecContext* c : codecs)
    if (c && avcodec_send_packet(c, nullptr) >= 0) drain(c);
  for (AVCodecContext*& c : codecs) avcodec_free_context(&c);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avformat_close_input(&fmt);
}

// The movie played to its end through the player, headless.
void PlayerRun(const std::string& path, bool yuv) {
  vnrun::THeadlessDisplay display;
  vnrun::TDisplaySetup setup;
  setup.Width = 1280;
  setup.Height = 720;
  display.Setup(setup);
  display.SetOverlayTakesYUV(yuv);
  vnrun::TSteppedAudioDevice audio;
  int64_t now = 0;
  vnrun::TMovieServices services;
  services.Display = &display;
  services.Audio = &audio;
  services.ClockMs = [&now] { return now; };
  services.Virtual = true;
  vnrun::TDirectShowPlayer player(services);
  player.Open(path, "bench");
  player.SetPosition(0, 0);
  player.SetSize(1280, 720);
  player.Play();
  // Frames of 1000 / 60 ms, the device stepped 10 ms at a time.
  int64_t audioMs = 0;
  for (int frame = 1; player.State() == 2 && frame < 60 * (kSeconds + 5); ++frame) {
    now = frame * 1000 / 60;
    while (audioMs + 10 <= now) {
      audio.Advance(441);
      player.PollSound();
      audioMs += 10;
    }
    player.Update();
  }
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_Movie(benchmark::State& state, TMovieKind kind) {
  const std::string& path = MovieFile(kind);
  if (path.empty()) {
    state.SkipWithError("the movie could not be written");
    return;
  }
  std::vector<double> bare, player, bgra;
  for (auto _ : state) {
    double t = CpuSeconds();
    BareDecode(path);
    bare.push_back((CpuSeconds() - t) / kSeconds);
    t = CpuSeconds();
    PlayerRun(path, true);
    player.push_back((CpuSeconds() - t) / kSeconds);
    t = CpuSeconds();
    PlayerRun(path, false);
    bgra.push_back((CpuSeconds() - t) / kSeconds);
  }
  std::vector<double> ratios, bgraRatios;
  for (size_t i = 0; i < bare.size(); ++i) {
    ratios.push_back(player[i] / bare[i]);
    bgraRatios.push_back(bgra[i] / bare[i]);
  }
  state.counters["bare_cpu_s"] = Median(bare);
  state.counters["player_cpu_s"] = Median(player);
  state.counters["ratio"] = Median(ratios);
  state.counters["core_share"] = Median(player);
  state.counters["bgra_ratio"] = Median(bgraRatios);
}

BENCHMARK_CAPTURE(BM_Movie, mpeg1_720p30, TMovieKind::MpegPs)->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Movie, h264_720p30, TMovieKind::H264)->Iterations(7)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
