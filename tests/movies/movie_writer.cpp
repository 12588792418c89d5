/*
 * Builds small test movies in memory with FFmpeg, picking the container and encoders from the
 * spec's kind. Each video frame is two flat halves whose colours come from a table indexed by
 * frame number, optionally with a moving checker and noise. An optional stereo sine tone is
 * encoded alongside, and the loop always feeds whichever stream is behind in time so the packets
 * interleave. Bytes reach a growing vector through custom write and seek callbacks.
 * MovieFrameOfColours reverses the colour choice so a player test can recover the frame number,
 * and WriteMovie saves the bytes to disk.
 */
#include "movies/movie_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

namespace vnrun::test {

namespace {

// The left colour changes every frame and the right every eight frames, so each pair marks one of
// 64 frames.
constexpr uint32_t kColours[8] = {0xE02020, 0x20E020, 0x2020E0, 0xE0E020, 0x20E0E0, 0xE020E0, 0xF0F0F0, 0x303030};

// A growing byte buffer with a write cursor; a seek may move the cursor back into the written
// bytes, or past them.
struct TOutput {
  std::vector<uint8_t> bytes;
  int64_t at = 0;
};

// Overwrites from the cursor and grows the buffer as needed: at = 10 and size = 6 on 12 bytes
// resizes to 16. Any gap left by a seek past the end is zero-filled by the resize.
int WriteOut(void* opaque, uint8_t* data, int size) {
  auto* out = static_cast<TOutput*>(opaque);
  if (out->at + size > static_cast<int64_t>(out->bytes.size())) out->bytes.resize(static_cast<size_t>(out->at + size));
  std::copy(data, data + size, out->bytes.begin() + out->at);
  out->at += size;
  return size;
}

// A size query returns the byte count without moving. With the force bit cleared, SEEK_SET takes
// offset as it is, the other two add the cursor or the size, and a negative result fails with -1.
int64_t SeekOut(void* opaque, int64_t offset, int whence) {
  auto* out = static_cast<TOutput*>(opaque);
  if (whence & AVSEEK_SIZE) return static_cast<int64_t>(out->bytes.size());
  whence &= ~AVSEEK_FORCE;
  if (whence == SEEK_CUR) offset += out->at;
  if (whence == SEEK_END) offset += static_cast<int64_t>(out->bytes.size());
  if (offset < 0) return -1;
  out->at = offset;
  return offset;
}

// Maps 0..255 RGB to studio-range YUV: black gives 16, 128, 128 and white gives y = 235 with u and
// v at 128.
void Rgb(uint32_t c, int& y, int& u, int& v) {
  const double r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  y = static_cast<int>(std::lround(16 + 0.257 * r + 0.504 * g + 0.098 * b));
  u = static_cast<int>(std::lround(128 - 0.148 * r - 0.291 * g + 0.439 * b));
  v = static_cast<int>(std::lround(128 + 0.439 * r - 0.368 * g - 0.071 * b));
}

// Luma takes the left or right colour by which half x lies in. With detail it adds ±10 from 8 x 8
// cells that shift with n, and noise of -8 to 7 from a seed fixed per frame, then clamps to
// 16..235. The chroma planes are half size, so x * 4 >= width splits them at the same place.
void Paint(AVFrame* f, int n, bool detail) {
  int y[2], u[2], v[2];
  Rgb(MovieLeftColour(n), y[0], u[0], v[0]);
  Rgb(MovieRightColour(n), y[1], u[1], v[1]);
  uint32_t seed = 0x9E3779B9u * static_cast<uint32_t>(n + 1);
  for (int row = 0; row < f->height; ++row)
    for (int x = 0; x < f->width; ++x) {
      int value = y[x * 2 >= f->width];
      if (detail) {
        seed = seed * 1664525u + 1013904223u;
        const int wave = ((x + n * 4) / 8 + (row + n * 2) / 8) % 2 ? 10 : -10;
        value = std::clamp(value + wave + static_cast<int>(seed >> 28) - 8, 16, 235);
      }
      f->data[0][row * f->linesize[0] + x] = static_cast<uint8_t>(value);
    }
  for (int row = 0; row < f->height / 2; ++row)
    for (int x = 0; x < f->width / 2; ++x) {
      const int half = x * 4 >= f->width;
      f->data[1][row * f->linesize[1] + x] = static_cast<uint8_t>(u[half]);
      f->data[2][row * f->linesize[2] + x] = static_cast<uint8_t>(v[half]);
    }
}

// Owns one encoder context and its reusable frame, freed in the destructor; the stream belongs to
// the format context. next counts audio samples written so far and is also the next audio pts.
struct TStreamOut {
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  AVFrame* frame = nullptr;
  int64_t next = 0;
  ~TStreamOut() {
    avcodec_free_context(&codec);
    av_frame_free(&frame);
  }
};

// Sends a frame, or null to flush, then writes every packet the encoder yields, rescaled from the
// encoder's time base to the stream's; the result reflects only the send.
bool Drain(AVFormatContext* fmt, TStreamOut& s, AVFrame* frame) {
  if (avcodec_send_frame(s.codec, frame) < 0) return false;
  AVPacket* pkt = av_packet_alloc();
  while (avcodec_receive_packet(s.codec, pkt) == 0) {
    av_packet_rescale_ts(pkt, s.codec->time_base, s.stream->time_base);
    pkt->stream_index = s.stream->index;
    av_interleaved_write_frame(fmt, pkt);
  }
  av_packet_free(&pkt);
  return true;
}

}  // namespace

// The double modulo keeps negative frames in range: -1 gives -1 + 8 = 7.
uint32_t MovieLeftColour(int frame) { return kColours[((frame % 8) + 8) % 8]; }
uint32_t MovieRightColour(int frame) { return kColours[((frame / 8) % 8 + 8) % 8]; }

// Compares red, green and blue within tolerance against frames 0 to 63 and returns the first
// match, or -1; frames 64 apart share colours, so the result is the frame number modulo 64.
int MovieFrameOfColours(uint32_t left, uint32_t right, int tolerance) {
  auto near = [&](uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16})
      if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
        return false;
    return true;
  };
  for (int n = 0; n < 64; ++n)
    if (near(left, MovieLeftColour(n)) && near(right, MovieRightColour(n))) return n;
  return -1;
}

std::vector<uint8_t> MakeMovie(const TMovieSpec& spec) {
  const bool asf = spec.Kind == TMovieKind::Asf;
  const bool mkv = spec.Kind == TMovieKind::NoDuration || spec.Kind == TMovieKind::H264;
  // Asf uses wmv2 and wmav2; NoDuration and H264 go to Matroska, H264 with libx264; every other
  // kind writes MPEG with mpeg1video and mp2.
  const char* muxer = asf ? "asf" : mkv ? "matroska" : "mpeg";
  const char* videoName = asf ? "wmv2" : spec.Kind == TMovieKind::H264 ? "libx264" : "mpeg1video";
  const char* audioName = asf ? "wmav2" : "mp2";
  AVFormatContext* fmt = nullptr;
  if (avformat_alloc_output_context2(&fmt, nullptr, muxer, nullptr) < 0) return {};
  TOutput out;
  auto* buffer = static_cast<uint8_t*>(av_malloc(65536));
  // A live stream cannot go back to write the length.
  const bool seekable = spec.Kind != TMovieKind::NoDuration;
  // The buffer passes to the IO context, and it is freed at the end through fmt->pb->buffer.
  // Without a seek callback the muxer cannot rewrite earlier bytes.
  fmt->pb = avio_alloc_context(buffer, 65536, 1, &out, nullptr, WriteOut, seekable ? SeekOut : nullptr);
  fmt->pb->seekable = seekable ? AVIO_SEEKABLE_NORMAL : 0;
  // Marks pb as owned by this code, so it is freed here rather than by the format context.
  fmt->flags |= AVFMT_FLAG_CUSTOM_IO;

  TStreamOut video, audio;
  const AVCodec* vc = avcodec_find_encoder_by_name(videoName);
  const AVCodec* ac = spec.Sound ? avcodec_find_encoder_by_name(audioName) : nullptr;
  // A missing encoder turns ok false, which skips every later step and makes the result empty.
  bool ok = vc && (!spec.Sound || ac);
  if (ok) {
    video.codec = avcodec_alloc_context3(vc);
    video.codec->width = spec.Width;
    video.codec->height = spec.Height;
    video.codec->pix_fmt = AV_PIX_FMT_YUV420P;
    video.codec->time_base = AVRational{1, spec.Fps};
    video.codec->framerate = AVRational{spec.Fps, 1};
    // Without B-frames, frames are encoded in pts order. The qscale flag with global_quality gives
    // a fixed quantizer of spec.Quality; H264 clears it and uses crf instead.
    video.codec->gop_size = 12;
    video.codec->max_b_frames = 0;
    video.codec->flags |= AV_CODEC_FLAG_QSCALE;
    video.codec->global_quality = FF_QP2LAMBDA * spec.Quality;
    if (spec.Kind == TMovieKind::H264) {
      av_opt_set(video.codec->priv_data, "preset", "veryfast", 0);
      av_opt_set(video.codec->priv_data, "crf", "20", 0);
      video.codec->flags &= ~AV_CODEC_FLAG_QSCALE;
    }
    // Containers that want global headers get the codec setup once, in the header, instead of in
    // the stream.
    if (fmt->oformat->flags & AVFMT_GLOBALHEADER) video.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ok = avcodec_open2(video.codec, vc, nullptr) >= 0;
    video.stream = avformat_new_stream(fmt, nullptr);
    ok = ok && video.stream && avcodec_parameters_from_context(video.stream->codecpar, video.codec) >= 0;
    if (ok) video.stream->time_base = video.codec->time_base;
  }
  if (ok && ac) {
    audio.codec = avcodec_alloc_context3(ac);
    audio.codec->sample_rate = 44100;
    // The encoder's first listed sample format is used, but the fill loop writes samples only for
    // interleaved 16-bit and planar float.
    audio.codec->sample_fmt = ac->sample_fmts ? ac->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&audio.codec->ch_layout, &stereo);
    audio.codec->bit_rate = 128000;
    audio.codec->time_base = AVRational{1, 44100};
    if (fmt->oformat->flags & AVFMT_GLOBALHEADER) audio.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ok = avcodec_open2(audio.codec, ac, nullptr) >= 0;
    audio.stream = avformat_new_stream(fmt, nullptr);
    ok = ok && audio.stream && avcodec_parameters_from_context(audio.stream->codecpar, audio.codec) >= 0;
    if (ok) audio.stream->time_base = AVRational{1, 44100};
  }
  ok = ok && avformat_write_header(fmt, nullptr) >= 0;
  if (ok) {
    video.frame = av_frame_alloc();
    video.frame->format = AV_PIX_FMT_YUV420P;
    video.frame->width = spec.Width;
    video.frame->height = spec.Height;
    av_frame_get_buffer(video.frame, 0);
    if (audio.codec) {
      audio.frame = av_frame_alloc();
      audio.frame->format = audio.codec->sample_fmt;
      av_channel_layout_copy(&audio.frame->ch_layout, &audio.codec->ch_layout);
      audio.frame->sample_rate = 44100;
      // A frame size of 0 means the encoder takes any length, so 1024 samples are used.
      audio.frame->nb_samples = audio.codec->frame_size > 0 ? audio.codec->frame_size : 1024;
      av_frame_get_buffer(audio.frame, 0);
    }
    // Audio spans the video's length: 30 frames at 15 fps give 30 * 44100 / 15 = 88200 samples.
    const int64_t totalSamples = static_cast<int64_t>(spec.Frames) * 44100 / spec.Fps;
    for (int n = 0; n < spec.Frames || (audio.codec && audio.next < totalSamples);) {
      // Whichever stream is behind goes next, so the file interleaves.
      const bool videoNext = n < spec.Frames && (!audio.codec || audio.next >= totalSamples ||
                                                 static_cast<int64_t>(n) * 44100 / spec.Fps <= audio.next);
      if (videoNext) {
        // The encoder may still hold the last buffer, so the frame is made writable before
        // painting.
        av_frame_make_writable(video.frame);
        Paint(video.frame, n, spec.Detail);
        video.frame->pts = n++;
        Drain(fmt, video, video.frame);
      } else {
        av_frame_make_writable(audio.frame);
        const int count = audio.frame->nb_samples;
        for (int i = 0; i < count; ++i) {
          const double t = static_cast<double>(audio.next + i) / 44100.0;
          // Samples past totalSamples are zero, padding the last audio frame with silence.
          const double s = (audio.next + i) < totalSamples ? spec.Amplitude * std::sin(2 * M_PI * spec.ToneHz * t) : 0;
          for (int ch = 0; ch < 2; ++ch) {
            if (audio.codec->sample_fmt == AV_SAMPLE_FMT_S16)
              reinterpret_cast<int16_t*>(audio.frame->data[0])[i * 2 + ch] = static_cast<int16_t>(s);
            else if (audio.codec->sample_fmt == AV_SAMPLE_FMT_FLTP)
              reinterpret_cast<float*>(audio.frame->data[ch])[i] = static_cast<float>(s / 32768.0);
          }
        }
        audio.frame->pts = audio.next;
        audio.next += count;
        Drain(fmt, audio, audio.frame);
      }
    }
    // Null frames flush both encoders before the trailer is written.
    Drain(fmt, video, nullptr);
    if (audio.codec) Drain(fmt, audio, nullptr);
    av_write_trailer(fmt);
  }
  // Teardown runs on success and failure alike; the bytes are returned only if every step
  // succeeded.
  avio_flush(fmt->pb);
  av_freep(&fmt->pb->buffer);
  avio_context_free(&fmt->pb);
  avformat_free_context(fmt);
  if (!ok) return {};
  return std::move(out.bytes);
}

// Fails when no movie was built or the file stream reports an error after the write.
bool WriteMovie(const std::string& path, const TMovieSpec& spec) {
  const std::vector<uint8_t> bytes = MakeMovie(spec);
  if (bytes.empty()) return false;
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}

}  // namespace vnrun::test
