/*
 * Decodes one movie with FFmpeg through two readers (TImpl), one for its pictures and one for its
 * sound, each over its own copy of the input. A reader reads only through custom I/O callbacks,
 * with a fixed demuxer list, no protocols and nested opens refused. It reads a packet, decodes it,
 * stamps pictures with movie microseconds, and resamples sound to 44100 Hz s16 stereo, padded or
 * trimmed to stay on time. It then moves the results into queues under its mutex, either on its
 * own thread after Start or on the caller's thread in DecodeSteps. Seek clears the queues and
 * leaves a target that the reader applies before its next step. The Take and Wait calls drain the
 * queues and notify the reader, so it refills up to the limits Full() checks.
 */
#include "graphics/movie_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/thread_name.h"

namespace vnrun {

namespace {

// Sound rate after resampling; kAudioAhead and the gap and skip arithmetic count stereo frames at
// this rate.
constexpr int kOutRate = 44100;
// The demuxers movies come in: a playlist, a concatenation or a reference
// to another file is never followed.
constexpr const char* kDemuxers = "mpeg,mpegts,avi,asf,mov,matroska,ogg,flv";
// Pictures and sound (frames) queued ahead.
constexpr size_t kVideoAhead = 8;
// Two seconds, 88200 stereo frames, of queued sound before Full() stops the reader.
constexpr size_t kAudioAhead = kOutRate * 2;
// A gap in the sound's times larger than this is filled with silence.
constexpr int64_t kAudioGapUs = 40000;
// Size of the read buffer given to avio; ~TImpl frees it through avio->buffer rather than through
// the local pointer.
constexpr int kAvioBuffer = 32768;
// Pictures larger than this are refused by the decoder.
constexpr int64_t kMaxPixels = 4096 * 4096;

// A negative read becomes EIO and zero bytes becomes end of file; either makes av_read_frame fail,
// which Step takes as the end.
int ReadPacket(void* opaque, uint8_t* buf, int size) {
  const int n = static_cast<TMovieInput*>(opaque)->Read(buf, size);
  if (n < 0) return AVERROR(EIO);
  return n == 0 ? AVERROR_EOF : n;
}

// AVSEEK_SIZE asks only for the size. AVSEEK_FORCE is masked off before the origin is checked.
// Example: SEEK_CUR, offset -100 at position 500 seeks to 400 and returns 400.
int64_t SeekInput(void* opaque, int64_t offset, int whence) {
  auto* in = static_cast<TMovieInput*>(opaque);
  if (whence & AVSEEK_SIZE) return in->Size();
  whence &= ~AVSEEK_FORCE;
  int64_t target = offset;
  if (whence == SEEK_CUR) target += in->Position();
  if (whence == SEEK_END) target += in->Size();
  if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return AVERROR(EINVAL);
  return in->SeekTo(target) ? target : AVERROR(EINVAL);
}

// Every nested open a demuxer asks for is refused.
int RefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

// Interleaved stereo frames in a ring that grows on demand.
class TPcmQueue {
 public:
  // Counts stereo frames; ring_ holds two int16 samples per frame.
  size_t Size() const { return count_; }
  void Clear() { head_ = count_ = 0; }
  // Writes after the last queued frame, wrapping modulo the capacity; it grows first, so unread
  // frames are never overwritten.
  void Push(const int16_t* data, size_t frames) {
    if (count_ + frames > Capacity()) Grow(count_ + frames);
    for (size_t i = 0; i < frames; ++i) {
      const size_t at = (head_ + count_ + i) % Capacity();
      ring_[at * 2] = data[i * 2];
      ring_[at * 2 + 1] = data[i * 2 + 1];
    }
    count_ += frames;
  }
  // Pushes silence in pieces of at most one second of frames, so a long gap needs no zero buffer
  // of its own size; zero frames pushes nothing.
  void PushSilence(size_t frames) {
    const std::vector<int16_t> zeros(std::min<size_t>(frames, kOutRate) * 2, 0);
    while (frames > 0) {
      const size_t n = std::min(frames, zeros.size() / 2);
      Push(zeros.data(), n);
      frames -= n;
    }
  }
  // Returns how many were copied, fewer than asked when fewer are queued.
  size_t Pop(int16_t* out, size_t frames) {
    const size_t n = std::min(frames, count_);
    for (size_t i = 0; i < n; ++i) {
      const size_t at = (head_ + i) % Capacity();
      out[i * 2] = ring_[at * 2];
      out[i * 2 + 1] = ring_[at * 2 + 1];
    }
    if (n) head_ = (head_ + n) % Capacity();
    count_ -= n;
    return n;
  }

 private:
  size_t Capacity() const { return ring_.size() / 2; }
  // Doubles from at least 4096 frames until the needed count fits, then unrolls the ring through
  // Pop so the queued frames start at index 0. Example: capacity 4096 holding 4000, pushing 200,
  // grows to 8192.
  void Grow(size_t needed) {
    size_t cap = std::max<size_t>(Capacity() * 2, 4096);
    while (cap < needed) cap *= 2;
    std::vector<int16_t> next(cap * 2);
    const size_t n = count_;
    // Pop moves head_ and lowers count_, so both are set again below.
    Pop(next.data(), n);
    ring_ = std::move(next);
    head_ = 0;
    count_ = n;
  }

  std::vector<int16_t> ring_;
  size_t head_ = 0;
  size_t count_ = 0;
};

// Stream timestamp to microseconds; av_rescale_q rounds to the nearest.
int64_t ToUs(int64_t ts, AVRational base) { return av_rescale_q(ts, base, AVRational{1, 1000000}); }

}  // namespace

TMovieFrame::~TMovieFrame() { av_frame_free(&frame_); }

TMovieFrame::TMovieFrame(TMovieFrame&& other) noexcept
    : TimeUs(other.TimeUs), EndUs(other.EndUs), frame_(std::exchange(other.frame_, nullptr)) {}

// Frees this picture first, then takes the other's, leaving the other empty; assigning to itself
// does nothing.
TMovieFrame& TMovieFrame::operator=(TMovieFrame&& other) noexcept {
  if (this != &other) {
    av_frame_free(&frame_);
    frame_ = std::exchange(other.frame_, nullptr);
    TimeUs = other.TimeUs;
    EndUs = other.EndUs;
  }
  return *this;
}

struct TMovieDecoder::TImpl {
  // The thread is stopped and joined before any FFmpeg object it uses is freed.
  ~TImpl() {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    wake.notify_all();
    if (thread.joinable()) thread.join();
    swr_free(&swr);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    av_packet_free(&packet);
    av_frame_free(&scratch);
    // Our own I/O outlives the format context that read through it.
    avformat_close_input(&format);
    if (avio) {
      av_freep(&avio->buffer);
      avio_context_free(&avio);
    }
  }

  // Opens the file for its pictures or for its sound: each has a reader of
  // its own, so that neither waits for the other however the file
  // interleaves them. No stream of the kind is no error (Has() is false).
  bool Open(std::unique_ptr<TMovieInput> in, bool forVideo, std::string& error);
  bool Has() const { return video || audio; }
  bool OpenCodec(int index, AVCodecContext*& out, std::string& error);
  bool SetUpResampler(const AVFrame* frame);
  // Reads one packet and decodes it; false at the end of the stream.
  bool Step(std::vector<TMovieFrame>& pictures, std::vector<int16_t>& sound);
  void Receive(AVCodecContext* codec, std::vector<TMovieFrame>& pictures, std::vector<int16_t>& sound);
  void AddPicture(AVFrame* frame, std::vector<TMovieFrame>& pictures);
  void AddSound(AVFrame* frame, std::vector<int16_t>& sound);
  void DoSeek(int64_t us);
  void Run();
  bool Full() const;
  void Deliver(std::vector<TMovieFrame>& pictures, std::vector<int16_t>& sound, bool ended);

  // Lives as long as avio, whose opaque pointer is input.get().
  std::unique_ptr<TMovieInput> input;
  AVIOContext* avio = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  SwrContext* swr = nullptr;
  // What the current resampler was built for; SetUpResampler rebuilds it only when a frame
  // differs.
  int swrRate = 0, swrFormat = -1;
  AVChannelLayout swrLayout{};
  AVPacket* packet = nullptr;
  AVFrame* scratch = nullptr;
  int videoIndex = -1, audioIndex = -1;
  // Container start in microseconds, subtracted so that movie times begin at 0.
  int64_t startUs = 0;
  int64_t frameUs = 40000;  // a picture's length when its packet does not say
  TMovieInfo info;

  // Decode thread only.
  int64_t dropVideoBeforeUs = 0;  // pictures ending before this go
  int64_t audioNextUs = 0;        // the time of the next sound frame queued
  bool audioSynced = false;       // the sound's first chunk since start or seek came
  int64_t lastPictureEndUs = 0;

  // Shared with the caller, under mutex.
  mutable std::mutex mutex;
  std::condition_variable wake;
  std::thread thread;
  bool stop = false;
  bool seekPending = false;
  int64_t seekUs = 0;
  bool ended = false;
  std::deque<TMovieFrame> pictures;
  TPcmQueue sound;
  // The furthest picture end delivered; Seek sets it back to 0.
  int64_t lastVideoEndUs = 0;
};

// Returns true with out left null when FFmpeg has no decoder; Open then treats the stream as
// absent.
bool TMovieDecoder::TImpl::OpenCodec(int index, AVCodecContext*& out, std::string& error) {
  const AVCodecParameters* par = format->streams[index]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  if (!codec) return true;  // no decoder: the stream is left out
  out = avcodec_alloc_context3(codec);
  if (!out || avcodec_parameters_to_context(out, par) < 0) {
    error = "the decoder cannot be set up";
    return false;
  }
  // Decoded frames carry timestamps in the stream's time base, which AddPicture and AddSound
  // rescale.
  out->pkt_timebase = format->streams[index]->time_base;
  // Two of FFmpeg's threads at most: the game keeps its cores.
  out->thread_count = 2;
  out->max_pixels = kMaxPixels;
  if (avcodec_open2(out, codec, nullptr) < 0) {
    error = std::string("the ") + codec->name + " decoder cannot be opened";
    return false;
  }
  return true;
}

// An unspecified or empty layout becomes the default layout for its channel count, at least one
// channel, so the comparison and the rebuild see a definite layout.
bool TMovieDecoder::TImpl::SetUpResampler(const AVFrame* frame) {
  AVChannelLayout in{};
  if (frame->ch_layout.nb_channels > 0 && frame->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
    av_channel_layout_copy(&in, &frame->ch_layout);
  else
    av_channel_layout_default(&in, std::max(frame->ch_layout.nb_channels, 1));
  // Same input as before: the resampler is kept with any samples it still holds.
  if (swr && swrRate == frame->sample_rate && swrFormat == frame->format &&
      av_channel_layout_compare(&swrLayout, &in) == 0) {
    av_channel_layout_uninit(&in);
    return true;
  }
  swr_free(&swr);
  av_channel_layout_uninit(&swrLayout);
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  // Rates outside 1..768000 are refused before anything is allocated.
  const bool ok =
      frame->sample_rate > 0 && frame->sample_rate <= 768000 &&
      swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, kOutRate, &in, static_cast<AVSampleFormat>(frame->format),
                          frame->sample_rate, 0, nullptr) >= 0 &&
      swr_init(swr) >= 0;
  if (!ok) {
    swr_free(&swr);
    av_channel_layout_uninit(&in);
    return false;
  }
  swrRate = frame->sample_rate;
  swrFormat = frame->format;
  // swrLayout takes in's data; it is released before the next rebuild.
  swrLayout = in;
  return true;
}

bool TMovieDecoder::TImpl::Open(std::unique_ptr<TMovieInput> in, bool forVideo, std::string& error) {
  input = std::move(in);
  auto* buffer = static_cast<uint8_t*>(av_malloc(kAvioBuffer));
  // Write flag 0 and no write callback: the context only reads.
  avio = buffer ? avio_alloc_context(buffer, kAvioBuffer, 0, input.get(), ReadPacket, nullptr, SeekInput) : nullptr;
  format = avformat_alloc_context();
  if (!avio || !format) {
    if (!avio) av_free(buffer);
    error = "out of memory";
    return false;
  }
  format->pb = avio;
  format->flags |= AVFMT_FLAG_CUSTOM_IO;
  format->format_whitelist = av_strdup(kDemuxers);
  // "none" allows no protocol. Together with RefuseOpen, the demuxer can read only through avio.
  format->protocol_whitelist = av_strdup("none");
  format->io_open = RefuseOpen;
  // A failed open frees the format context, never our I/O.
  if (avformat_open_input(&format, "", nullptr, nullptr) < 0) {
    error = "not a movie FFmpeg can read";
    return false;
  }
  if (avformat_find_stream_info(format, nullptr) < 0) {
    error = "the movie's streams cannot be read";
    return false;
  }
  if (forVideo)
    videoIndex = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  else
    audioIndex = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  // A stream without a decoder leaves its context null; the next two lines then drop its index.
  if (videoIndex >= 0 && !OpenCodec(videoIndex, video, error)) return false;
  if (audioIndex >= 0 && !OpenCodec(audioIndex, audio, error)) return false;
  if (!video) videoIndex = -1;
  if (!audio) audioIndex = -1;
  // Probing with the header's parameters makes a bad rate or format fail Open instead of dropping
  // every chunk later.
  if (audio) {
    // The resampler must take the stream as its header gives it.
    AVFrame probe{};
    probe.sample_rate = audio->sample_rate;
    probe.format = audio->sample_fmt;
    probe.ch_layout = audio->ch_layout;
    if (!SetUpResampler(&probe)) {
      error = "the sound cannot be resampled";
      return false;
    }
  }
  // Nothing of the wanted kind: success with Has() false, and no packet or frame is allocated.
  if (!video && !audio) return true;
  packet = av_packet_alloc();
  scratch = av_frame_alloc();
  if (!packet || !scratch) {
    error = "out of memory";
    return false;
  }
  // Discarded streams yield no packets, so the reader never reads data it would throw away.
  for (unsigned i = 0; i < format->nb_streams; ++i)
    if (static_cast<int>(i) != videoIndex && static_cast<int>(i) != audioIndex)
      format->streams[i]->discard = AVDISCARD_ALL;
  startUs = format->start_time != AV_NOPTS_VALUE ? format->start_time : 0;
  info.HasVideo = video != nullptr;
  info.HasAudio = audio != nullptr;
  if (video) {
    info.Width = video->width;
    info.Height = video->height;
    const AVRational rate = format->streams[videoIndex]->avg_frame_rate;
    if (rate.num > 0 && rate.den > 0)
      frameUs = std::clamp<int64_t>(av_rescale(1000000, rate.den, rate.num), 1000, 1000000);
  }
  if (format->duration != AV_NOPTS_VALUE && format->duration > 0) info.DurationUs = format->duration;
  return true;
}

void TMovieDecoder::TImpl::AddPicture(AVFrame* frame, std::vector<TMovieFrame>& out) {
  const AVStream* stream = format->streams[videoIndex];
  // A picture without a timestamp starts where the previous one ended.
  int64_t time = lastPictureEndUs;
  if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
    time = ToUs(frame->best_effort_timestamp, stream->time_base) - startUs;
  int64_t length = frameUs;
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(57, 30, 100)
  if (frame->duration > 0) length = ToUs(frame->duration, stream->time_base);
#else
  if (frame->pkt_duration > 0) length = ToUs(frame->pkt_duration, stream->time_base);
#endif
  length = std::clamp<int64_t>(length, 1000, 1000000);
  const int64_t end = time + length;
  // The max keeps a picture with an earlier timestamp from pulling the running end back.
  lastPictureEndUs = std::max(lastPictureEndUs, end);
  // After a seek, pictures ending at or before the target are decoded but dropped. Example: target
  // 2000000 us; a picture at 1960000 lasting 40000 ends at 2000000 and goes, while the one at
  // 2000000 stays.
  if (end <= dropVideoBeforeUs) return;
  TMovieFrame picture;
  picture.TimeUs = time;
  picture.EndUs = end;
  picture.frame_ = av_frame_alloc();
  if (!picture.frame_) return;
  // Moves the data out of scratch, leaving scratch empty for the next receive.
  av_frame_move_ref(picture.frame_, frame);
  out.push_back(std::move(picture));
}

void TMovieDecoder::TImpl::AddSound(AVFrame* frame, std::vector<int16_t>& out) {
  if (!SetUpResampler(frame)) return;  // this chunk cannot be resampled: it is left out
  // Upper bound on the output, including samples the resampler holds from earlier chunks.
  const int room = swr_get_out_samples(swr, frame->nb_samples);
  if (room <= 0) return;
  std::vector<int16_t> chunk(static_cast<size_t>(room) * 2);
  uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(chunk.data())};
  const int made = swr_convert(swr, planes, room, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
  if (made <= 0) return;
  size_t frames = static_cast<size_t>(made);
  size_t skip = 0;
  const AVStream* stream = format->streams[audioIndex];
  if (frame->best_effort_timestamp != AV_NOPTS_VALUE) {
    const int64_t time = ToUs(frame->best_effort_timestamp, stream->time_base) - startUs;
    const int64_t offset = time - audioNextUs;
    // The first chunk lines up exactly; later ones only across a real gap.
    if (offset > (audioSynced ? kAudioGapUs : 0)) {
      // Example: a first chunk at 100000 us while audioNextUs is 0 is preceded by 4410 silent
      // frames; silence is capped at kAudioAhead.
      const size_t gap = static_cast<size_t>(av_rescale(offset, kOutRate, 1000000));
      const std::vector<int16_t> zeros(std::min<size_t>(gap, kAudioAhead) * 2, 0);
      out.insert(out.end(), zeros.begin(), zeros.end());
      audioNextUs += av_rescale(static_cast<int64_t>(zeros.size() / 2), 1000000, kOutRate);
    } else if (offset < (audioSynced ? -kAudioGapUs : 0)) {
      // Sound that comes early loses its first frames, never more than the chunk has. Example:
      // offset -50000 after sync skips 2205 frames.
      skip = std::min(frames, static_cast<size_t>(av_rescale(-offset, kOutRate, 1000000)));
    }
  }
  // Only the first chunk after a start or a seek is aligned exactly; later drift within 40 ms
  // passes unchanged.
  audioSynced = true;
  out.insert(out.end(), chunk.begin() + static_cast<ptrdiff_t>(skip * 2),
             chunk.begin() + static_cast<ptrdiff_t>(frames * 2));
  audioNextUs += av_rescale(static_cast<int64_t>(frames - skip), 1000000, kOutRate);
}

void TMovieDecoder::TImpl::Receive(AVCodecContext* codec, std::vector<TMovieFrame>& outPictures,
                                   std::vector<int16_t>& outSound) {
  // Drains every frame ready after one packet; the loop ends when the decoder wants more input or
  // has ended.
  while (avcodec_receive_frame(codec, scratch) == 0) {
    if (codec == video)
      AddPicture(scratch, outPictures);
    else
      AddSound(scratch, outSound);
    av_frame_unref(scratch);
  }
}

bool TMovieDecoder::TImpl::Step(std::vector<TMovieFrame>& outPictures, std::vector<int16_t>& outSound) {
  const int r = av_read_frame(format, packet);
  if (r < 0) {
    // The end, or a read that cannot go on: what the decoders hold comes
    // out, and the stream has ended.
    for (AVCodecContext* codec : {video, audio}) {
      if (!codec) continue;
      // A null packet drains the decoder, so its last buffered frames come out.
      avcodec_send_packet(codec, nullptr);
      Receive(codec, outPictures, outSound);
    }
    return false;
  }
  // Packets of other streams map to no codec and are only released.
  AVCodecContext* codec = packet->stream_index == videoIndex   ? video
                          : packet->stream_index == audioIndex ? audio
                                                               : nullptr;
  // A packet the decoder refuses (damaged data) is skipped.
  if (codec && avcodec_send_packet(codec, packet) >= 0) Receive(codec, outPictures, outSound);
  av_packet_unref(packet);
  return true;
}

void TMovieDecoder::TImpl::DoSeek(int64_t us) {
  // us is movie time; the container's start is added back.
  const int64_t target = us + startUs;
  if (av_seek_frame(format, -1, target, AVSEEK_FLAG_BACKWARD) < 0) {
    // No way to find the key frame: decode forward from the start.
    av_seek_frame(format, -1, 0, AVSEEK_FLAG_BYTE | AVSEEK_FLAG_BACKWARD);
  }
  // Flushing drops frames the decoders hold from before the target.
  for (AVCodecContext* codec : {video, audio})
    if (codec) avcodec_flush_buffers(codec);
  if (swr) swr_init(swr);
  // AddPicture drops pictures before the target; AddSound pads or trims the first chunk so that it
  // starts exactly at us.
  dropVideoBeforeUs = us;
  audioNextUs = us;
  audioSynced = false;
  // Pictures without timestamps count from 0 again.
  lastPictureEndUs = 0;
}

// Each reader fills only its own kind, so this checks that reader's queue: 8 pictures or 88200
// sound frames.
bool TMovieDecoder::TImpl::Full() const { return pictures.size() >= kVideoAhead || sound.Size() >= kAudioAhead; }

// Called under mutex; moves one step's output into the shared queues and empties the step buffers
// for reuse.
void TMovieDecoder::TImpl::Deliver(std::vector<TMovieFrame>& outPictures, std::vector<int16_t>& outSound, bool atEnd) {
  for (TMovieFrame& p : outPictures) pictures.push_back(std::move(p));
  sound.Push(outSound.data(), outSound.size() / 2);
  lastVideoEndUs = std::max(lastVideoEndUs, lastPictureEndUs);
  if (atEnd) ended = true;
  outPictures.clear();
  outSound.clear();
}

// Holds the mutex except while seeking or stepping, so the caller can take, seek or stop
// meanwhile. A pending seek comes before anything else, and an ended or full reader sleeps until
// notified.
void TMovieDecoder::TImpl::Run() {
  std::vector<TMovieFrame> outPictures;
  std::vector<int16_t> outSound;
  std::unique_lock lock(mutex);
  while (!stop) {
    if (seekPending) {
      const int64_t us = seekUs;
      seekPending = false;
      lock.unlock();
      DoSeek(us);
      lock.lock();
      continue;
    }
    if (ended || Full()) {
      // Woken by Seek, the takers or ~TImpl; with no predicate, the loop checks everything again
      // after any wake.
      wake.wait(lock);
      continue;
    }
    lock.unlock();
    const bool more = Step(outPictures, outSound);
    lock.lock();
    // Seek already cleared the queues, so delivering now would put pre-seek output after them.
    if (seekPending) {
      // Decoded before the seek: none of it is wanted.
      outPictures.clear();
      outSound.clear();
      continue;
    }
    Deliver(outPictures, outSound, !more);
    wake.notify_all();
  }
}

TMovieDecoder::TMovieDecoder() = default;

TMovieDecoder::~TMovieDecoder() {
  // The readers' threads stop before the conversion goes.
  video_.reset();
  audio_.reset();
  sws_freeContext(sws_);
}

// Builds a reader over the input and another over a clone. Both must open without error; then a
// reader with nothing of its kind is dropped.
bool TMovieDecoder::Open(std::unique_ptr<TMovieInput> input, std::string& error) {
  if (!input) {
    error = "the file cannot be opened";
    return false;
  }
  std::unique_ptr<TMovieInput> second = input->Clone();
  video_ = std::make_unique<TImpl>();
  audio_ = std::make_unique<TImpl>();
  if (!video_->Open(std::move(input), true, error) || !second || !audio_->Open(std::move(second), false, error)) {
    video_.reset();
    audio_.reset();
    return false;
  }
  if (!video_->Has()) video_.reset();
  if (!audio_->Has()) audio_.reset();
  if (!video_ && !audio_) {
    error = "no stream of the movie can be decoded";
    return false;
  }
  // Info comes from the video reader; the audio reader adds HasAudio and a duration the video side
  // did not give.
  if (video_) info_ = video_->info;
  if (audio_) {
    info_.HasAudio = true;
    if (info_.DurationUs < 0) info_.DurationUs = audio_->info.DurationUs;
  }
  return true;
}

const TMovieInfo& TMovieDecoder::Info() const { return info_; }

// Once Start has run, a thread is using the audio reader, so it is kept.
void TMovieDecoder::LeaveOutSound() {
  if (started_) return;
  audio_.reset();
  info_.HasAudio = false;
}

void TMovieDecoder::Start() {
  if (started_) return;
  started_ = true;
  // One thread for each reader that exists; each thread touches only its own TImpl.
  for (TImpl* d : {video_.get(), audio_.get()})
    if (d)
      d->thread = std::thread([d] {
        NameThisThread("vnrun-moviedec");
        d->Run();
      });
}

// Steps each reader in turn, up to steps packets each, after applying a pending seek. True while a
// reader has not ended.
bool TMovieDecoder::DecodeSteps(int steps) {
  if (started_) return false;
  bool more = false;
  for (TImpl* d : {video_.get(), audio_.get()}) {
    if (!d) continue;
    std::vector<TMovieFrame> outPictures;
    std::vector<int16_t> outSound;
    for (int i = 0; i < steps; ++i) {
      {
        std::lock_guard lock(d->mutex);
        if (d->ended) break;
        if (d->seekPending) {
          d->seekPending = false;
          d->DoSeek(d->seekUs);
        }
      }
      const bool going = d->Step(outPictures, outSound);
      std::lock_guard lock(d->mutex);
      d->Deliver(outPictures, outSound, !going);
      if (!going) break;
    }
    std::lock_guard lock(d->mutex);
    more = more || !d->ended;
  }
  return more;
}

// Clears the queues at once, so nothing from before the seek can be taken; the reader moves the
// file position later. Negative targets become 0.
void TMovieDecoder::Seek(int64_t us) {
  for (TImpl* d : {video_.get(), audio_.get()}) {
    if (!d) continue;
    {
      std::lock_guard lock(d->mutex);
      d->pictures.clear();
      d->sound.Clear();
      d->ended = false;
      d->lastVideoEndUs = 0;
      d->seekPending = true;
      d->seekUs = std::max<int64_t>(us, 0);
    }
    d->wake.notify_all();
  }
}

bool TMovieDecoder::TakeFrame(int64_t us, TMovieFrame& out) {
  TImpl* d = video_.get();
  if (!d) return false;
  bool taken = false;
  {
    std::lock_guard lock(d->mutex);
    // Keeps the last picture whose time has come; earlier ones are freed as out is overwritten.
    // Example: queued 0, 40000 and 80000 with us 50000 yields 40000 and leaves 80000.
    while (!d->pictures.empty() && d->pictures.front().TimeUs <= us) {
      out = std::move(d->pictures.front());
      d->pictures.pop_front();
      taken = true;
    }
  }
  if (taken) d->wake.notify_all();
  return taken;
}

bool TMovieDecoder::TakeFirstFrame(TMovieFrame& out) {
  TImpl* d = video_.get();
  if (!d) return false;
  {
    std::lock_guard lock(d->mutex);
    if (d->pictures.empty()) return false;
    out = std::move(d->pictures.front());
    d->pictures.pop_front();
  }
  d->wake.notify_all();
  return true;
}

void TMovieDecoder::WaitForVideo(int64_t us, int timeoutMs) {
  TImpl* d = video_.get();
  if (!d) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock lock(d->mutex);
  for (;;) {
    // Pictures a later one replaces before it is shown make room.
    bool dropped = false;
    // Example: with 0, 40000 and 80000 queued and us 50000, only 0 is dropped; 40000 stays for
    // TakeFrame.
    while (d->pictures.size() >= 2 && d->pictures[1].TimeUs <= us) {
      d->pictures.pop_front();
      dropped = true;
    }
    if (d->ended || d->stop || (!d->pictures.empty() && d->pictures.back().TimeUs > us)) break;
    if (dropped) d->wake.notify_all();
    // The deadline is fixed before the loop, so repeated wakes never stretch the wait past
    // timeoutMs.
    if (d->wake.wait_until(lock, deadline) == std::cv_status::timeout) break;
  }
}

bool TMovieDecoder::VideoDone() const {
  if (!video_) return true;
  std::lock_guard lock(video_->mutex);
  return video_->ended && video_->pictures.empty();
}

size_t TMovieDecoder::TakeAudio(int16_t* out, size_t frames) {
  TImpl* d = audio_.get();
  if (!d) return 0;
  size_t n = 0;
  {
    std::lock_guard lock(d->mutex);
    n = d->sound.Pop(out, frames);
  }
  if (n) d->wake.notify_all();
  return n;
}

size_t TMovieDecoder::AudioQueued() const {
  if (!audio_) return 0;
  std::lock_guard lock(audio_->mutex);
  return audio_->sound.Size();
}

void TMovieDecoder::WaitForAudio(size_t frames, int timeoutMs) {
  TImpl* d = audio_.get();
  if (!d) return;
  std::unique_lock lock(d->mutex);
  // The target is capped at kAudioAhead, since the reader stops once that many frames are queued.
  d->wake.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                   [&] { return d->ended || d->stop || d->sound.Size() >= std::min(frames, kAudioAhead); });
}

// True when each existing reader has ended, and also when there is none.
bool TMovieDecoder::AtEnd() const {
  for (const TImpl* d : {video_.get(), audio_.get()}) {
    if (!d) continue;
    std::lock_guard lock(d->mutex);
    if (!d->ended) return false;
  }
  return true;
}

int64_t TMovieDecoder::LastVideoEndUs() const {
  if (!video_) return 0;
  std::lock_guard lock(video_->mutex);
  return video_->lastVideoEndUs;
}

// The planes of 4:2:0 or NV12 frames are handed out directly when the display takes that layout
// and the pitches are positive; they point into frame, which must outlive their use. Any other
// case is converted to BGRA in bgra_, which the next call overwrites.
bool TMovieDecoder::OverlayOf(const TMovieFrame& frame, const TPlatformDisplay* display, TOverlayFrame& out) {
  const AVFrame* f = frame.frame_;
  if (!f || f->width <= 0 || f->height <= 0) return false;
  out = TOverlayFrame{};
  out.Width = f->width;
  out.Height = f->height;
  auto takes = [&](TOverlayFormat format) { return display && display->TakesOverlayFormat(format); };
  if (f->format == AV_PIX_FMT_YUV420P || f->format == AV_PIX_FMT_YUVJ420P) {
    if (takes(TOverlayFormat::IYUV) && f->linesize[0] > 0 && f->linesize[1] > 0 && f->linesize[2] > 0) {
      out.Format = TOverlayFormat::IYUV;
      for (int i = 0; i < 3; ++i) {
        out.Planes[i] = f->data[i];
        out.Pitches[i] = f->linesize[i];
      }
      return true;
    }
  } else if (f->format == AV_PIX_FMT_NV12 && takes(TOverlayFormat::NV12) && f->linesize[0] > 0 && f->linesize[1] > 0) {
    out.Format = TOverlayFormat::NV12;
    for (int i = 0; i < 2; ++i) {
      out.Planes[i] = f->data[i];
      out.Pitches[i] = f->linesize[i];
    }
    return true;
  }
  // The cached context is reused while the size and source format stay the same.
  sws_ = sws_getCachedContext(sws_, f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width, f->height,
                              AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!sws_) return false;
  // Rows are packed with no padding, e.g. 1280 pixels wide gives a pitch of 5120.
  const int pitch = f->width * 4;
  bgra_.resize(static_cast<size_t>(pitch) * static_cast<size_t>(f->height));
  uint8_t* planes[4] = {bgra_.data(), nullptr, nullptr, nullptr};
  int pitches[4] = {pitch, 0, 0, 0};
  if (sws_scale(sws_, f->data, f->linesize, 0, f->height, planes, pitches) <= 0) return false;
  out.Format = TOverlayFormat::BGRA;
  out.Planes[0] = bgra_.data();
  out.Pitches[0] = pitch;
  return true;
}

}  // namespace vnrun
