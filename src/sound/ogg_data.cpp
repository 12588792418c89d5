/*
 * Plays one Ogg Vorbis stream through libvorbisfile, reading a TStream through callbacks and
 * turning every source into 44100 Hz 16-bit stereo bytes. The mixer thread calls FillHalf, which
 * alternates between two halves of ring_ and calls Read. Read applies loop tags taken from the
 * stream's comment, then the equaliser, the AGC, the fade and the two volumes. pending_ holds
 * decoded bytes not yet handed out and enters the position arithmetic. Public methods take lock_;
 * the Locked helpers, SeekRaw, DecodeFull and DecodeBlock do not lock and are called with it held.
 */
#include "sound/ogg_data.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "foundation/sjis.h"
#include "foundation/split_string.h"
#include "sound/sound_clock.h"
#include "sound/sound_messages.h"

namespace vnrun {

namespace {

using sound_msg::kMsgReadFailed;

size_t CbRead(void* ptr, size_t size, size_t nmemb, void* source) {
  if (size == 0 || nmemb == 0) return 0;
  // Caps nmemb so that size * nmemb cannot overflow; the return counts whole items and drops a
  // partial one.
  if (nmemb > std::numeric_limits<size_t>::max() / size) nmemb = std::numeric_limits<size_t>::max() / size;
  auto* stream = static_cast<TStream*>(source);
  return stream->Read(ptr, size * nmemb) / size;
}

int CbSeek(void* source, ogg_int64_t offset, int whence) {
  auto* stream = static_cast<TStream*>(source);
  int64_t base = 0;
  if (whence == SEEK_CUR)
    base = stream->Position();
  else if (whence == SEEK_END)
    base = stream->Size();
  else if (whence != SEEK_SET)
    return -1;
  // An overflowing target, a target below 0 or past the end, or an unknown whence fails with -1; 0
  // means success to vorbisfile.
  if ((offset > 0 && base > std::numeric_limits<int64_t>::max() - offset)) return -1;
  const int64_t target = base + offset;
  if (target < 0 || target > stream->Size()) return -1;
  stream->Seek(target, TSeekOrigin::Begin);
  return 0;
}

long CbTell(void* source) { return static_cast<long>(static_cast<TStream*>(source)->Position()); }

// The close callback is null, so vorbisfile never closes the stream; source_ owns it.
const ov_callbacks kCallbacks = {CbRead, CbSeek, nullptr, CbTell};

bool ParseDouble(const std::string& text, double* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // The whole text must be consumed and the value finite: "12abc" and "inf" both fail.
  if (end != text.c_str() + text.size() || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

bool ParseInt(const std::string& text, int* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (end != text.c_str() + text.size() || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
    return false;
  *value = static_cast<int>(v);
  return true;
}

// Only these formats can be brought to 44100 Hz stereo by DecodeBlock, which doubles frames at
// 22050 Hz and copies mono into both channels.
bool SupportedFormat(int rate, int channels) {
  return (rate == 44100 || rate == 22050) && (channels == 1 || channels == 2);
}

double FadeToVolume(int64_t fixed) { return static_cast<double>(fixed) / static_cast<double>(kFadeOne); }

}  // namespace

std::array<TLoopSlot, kLoopSlots> ParseLoopTags(const TStringList& comments, int rate) {
  std::array<TLoopSlot, kLoopSlots> slots{};
  std::string value;
  bool found = false;
  for (size_t i = 0; i < comments.Count(); ++i) {
    std::string name = comments.Name(i);
    // Takes the first comment named "comment" in any letter case; the length test skips the case
    // conversion for other names.
    if (name.size() == 7 && LowerCaseMBCS(name) == "comment") {
      value = comments.ValueFromIndex(i);
      found = true;
      break;
    }
  }
  if (!found) return slots;
  // Cut at CR LF; a CR LF that ends the value stays with the last line.
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    size_t at = value.find("\r\n", start);
    if (at == std::string::npos || at + 2 == value.size()) {
      lines.push_back(value.substr(start));
      break;
    }
    lines.push_back(value.substr(start, at - start));
    start = at + 2;
  }
  for (const std::string& line : lines) {
    // Each line reads kind, slot, start, end and count. Unparsed fields fall back to slot 0, start
    // and end 0, and count -1, which Read treats as endless. A later line for the same slot
    // replaces an earlier one.
    TStringList f = SplitString(",", LowerCaseMBCS(line), true, true, 5);
    const std::string& kind = f[0];
    const bool byTime = kind == "*looptime";
    const bool bySample = kind == "*loopsample";
    if (!byTime && !bySample) continue;
    int slot = 0, count = -1;
    double s = 0, e = 0;
    if (!ParseInt(f[1], &slot)) slot = 0;
    if (!ParseDouble(f[2], &s)) s = 0;
    if (!ParseDouble(f[3], &e)) e = 0;
    if (!ParseInt(f[4], &count)) count = -1;
    if (slot < 0 || slot >= kLoopSlots) continue;
    if (bySample) {
      // Sample positions become seconds at the source rate: "*loopsample,1,44100,88200,2" at 44100
      // Hz gives slot 1 from 1.0 s to 2.0 s, played twice.
      if (rate <= 0) continue;
      s /= rate;
      e /= rate;
    }
    slots[static_cast<size_t>(slot)] = TLoopSlot{s, e, count};
  }
  return slots;
}

TOggData::TOggData(size_t bufferBytes) : agc_(bufferBytes) {
  // Halves hold whole stereo frames.
  bufferBytes -= bufferBytes % 8;
  // Example: 1002 bytes become 1000, two halves of 500 bytes or 125 frames each; offsets and wraps
  // in the ring stay on 4-byte frames.
  ring_.assign(bufferBytes, 0);
  agc_.Off();
}

TOggData::~TOggData() {
  std::lock_guard guard(lock_);
  CloseLocked();
}

bool TOggData::IsOpen() {
  std::lock_guard guard(lock_);
  return open_;
}

void TOggData::Open(std::unique_ptr<TStream> stream) {
  std::lock_guard guard(lock_);
  // An open stream is closed first, even when the new one is then refused.
  CloseLocked();
  if (!stream) throw EOggError(kMsgReadFailed);
  source_ = std::move(stream);
  source_->SetPosition(0);
  std::memset(&vf_, 0, sizeof vf_);
  if (ov_open_callbacks(source_.get(), &vf_, nullptr, 0, kCallbacks) < 0) {
    std::memset(&vf_, 0, sizeof vf_);
    source_.reset();
    throw EOggError(kMsgReadFailed);
  }
  vorbis_info* info = ov_info(&vf_, -1);
  if (!info || !SupportedFormat(static_cast<int>(info->rate), info->channels)) {
    ov_clear(&vf_);
    std::memset(&vf_, 0, sizeof vf_);
    source_.reset();
    throw EOggError(kMsgReadFailed);
  }
  channels_ = info->channels;
  rate_ = static_cast<int>(info->rate);
  open_ = true;
  if (vorbis_comment* vc = ov_comment(&vf_, -1)) {
    for (int i = 0; i < vc->comments; ++i) {
      if (!vc->user_comments[i] || vc->comment_lengths[i] < 0) continue;
      // Copies exactly comment_lengths bytes rather than reading up to a terminator.
      comments_.Add(std::string(vc->user_comments[i], static_cast<size_t>(vc->comment_lengths[i])));
    }
  }
  // Some damaged streams (a flipped byte in the setup header with a valid
  // page checksum) open but make libvorbis divide by zero once sought and
  // read; read from the start they fail at once. Decode the first block
  // now, before anything can seek, and refuse the stream when that fails.
  long first = 0;
  uint8_t head[4096];
  for (int holes = 0; holes < 64; ++holes) {
    first = DecodeBlock(head, sizeof head);
    if (first != OV_HOLE) break;
  }
  if (first < 0) {
    ov_clear(&vf_);
    std::memset(&vf_, 0, sizeof vf_);
    source_.reset();
    open_ = false;
    pending_.clear();
    comments_.Clear();
    channels_ = rate_ = 0;
    throw EOggError(kMsgReadFailed);
  }
  // The block stays first in line, so the stream still starts at 0.
  pending_.insert(pending_.begin(), head, head + first);
  const ogg_int64_t frames = ov_pcm_total(&vf_, -1);
  // Negative or zero totals leave 0, and Seek and SeekRaw clamp against these values.
  totalFrames_ = frames > 0 ? frames : 0;
  const double total = ov_time_total(&vf_, -1);
  totalTime_ = total > 0 && std::isfinite(total) ? total : 0;
  loops_ = ParseLoopTags(comments_, rate_);
}

void TOggData::Close() {
  std::lock_guard guard(lock_);
  CloseLocked();
}

void TOggData::CloseLocked() {
  if (open_) {
    // Rewinds before ov_clear. Fade, volumes and equaliser are not reset here and carry over to
    // the next Open.
    PauseLocked();
    SeekRaw(0);
  }
  loopCounters_.fill(0);
  comments_.Clear();
  loops_ = {};
  if (open_) ov_clear(&vf_);
  std::memset(&vf_, 0, sizeof vf_);
  open_ = false;
  source_.reset();
  channels_ = rate_ = 0;
  totalFrames_ = 0;
  totalTime_ = 0;
  std::fill(ring_.begin(), ring_.end(), 0);
  ringSilent_ = true;
  filled_ = false;
  pending_.clear();
  agc_.Off();
}

void TOggData::Play(bool loop) {
  std::lock_guard guard(lock_);
  playing_ = true;
  // Works even when closed; Read checks open_ and yields silence.
  loop_ = loop;
}

void TOggData::PauseLocked() {
  playing_ = false;
  loop_ = false;
}

void TOggData::Pause() {
  std::lock_guard guard(lock_);
  PauseLocked();
}

void TOggData::Stop() {
  std::lock_guard guard(lock_);
  PauseLocked();
  if (open_) SeekRaw(0);
  // Loop counters restart, so every tag loops its full count again.
  loopCounters_.fill(0);
  std::fill(ring_.begin(), ring_.end(), 0);
  ringSilent_ = true;
}

void TOggData::SeekRaw(double seconds) {
  if (!open_) return;
  pending_.clear();
  // pending_ is dropped even when no seek follows.
  if (!ov_seekable(&vf_) || !std::isfinite(seconds)) return;
  // By sample: a time seek to the very end of the stream is refused.
  const int64_t frame = std::clamp<int64_t>(std::llround(std::clamp(seconds, 0.0, 1e9) * rate_), 0, totalFrames_);
  ov_pcm_seek(&vf_, frame);
}

double TOggData::TellLocked() {
  if (!open_) return 0;
  const double t = ov_time_tell(&vf_);
  if (!std::isfinite(t) || t < 0) return 0;
  // Bytes in pending_ are decoded but not yet handed out, so the delivered position lies that much
  // before the decoder's.
  return std::max(0.0, t - static_cast<double>(pending_.size()) / kBytesPerSecond);
}

void TOggData::Seek(double seconds) {
  std::lock_guard guard(lock_);
  if (!open_ || !std::isfinite(seconds)) return;
  // With a total of 0, every seek goes to 0. Equal times skip the seek, which would also drop
  // pending_.
  seconds = std::clamp(seconds, 0.0, totalTime_);
  if (ov_seekable(&vf_) && seconds != TellLocked()) SeekRaw(seconds);
}

double TOggData::GetTime() {
  std::lock_guard guard(lock_);
  return TellLocked();
}

int TOggData::GetState() {
  std::lock_guard guard(lock_);
  if (!open_) return 0;
  // Returns 0 when closed, 1 when open but not playing, 2 when playing and 3 when playing with
  // loop.
  if (!playing_) return 1;
  return loop_ ? 3 : 2;
}

void TOggData::SetFade(double volume, double seconds) {
  std::lock_guard guard(lock_);
  if (!std::isfinite(volume)) return;
  volume = std::clamp(volume, 0.0, 2.0);
  fadeTarget_ = std::llround(volume * static_cast<double>(kFadeOne));
  const double frames = seconds * 44100.0;
  // The step is per output frame and truncated toward zero: a fall of kFadeOne over 1 s steps by
  // -kFadeOne / 44100. A step that truncates to 0, a time under 0.01 s, or a negative or
  // non-finite time sets the fade at once.
  const int64_t step = std::isfinite(seconds) && seconds >= 0.01
                           ? static_cast<int64_t>(static_cast<double>(fadeTarget_ - fadeCurrent_) / frames)
                           : 0;
  if (step == 0) {
    fadeCurrent_ = fadeTarget_;
    fadeStep_ = 0;
  } else {
    fadeStep_ = step;
  }
}

double TOggData::GetFadeCurrent() {
  std::lock_guard guard(lock_);
  return FadeToVolume(fadeCurrent_);
}

double TOggData::GetFadeTarget() {
  std::lock_guard guard(lock_);
  return FadeToVolume(fadeTarget_);
}

void TOggData::SetVolume1(double value) {
  std::lock_guard guard(lock_);
  // The range 0..1 becomes 0..255; ApplyVolume multiplies the two volumes.
  if (std::isfinite(value)) volume1_ = static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
}

void TOggData::SetVolume2(double value) {
  std::lock_guard guard(lock_);
  if (std::isfinite(value)) volume2_ = static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
}

double TOggData::GetLevel(int channel) {
  std::lock_guard guard(lock_);
  // Returns 0 before the first fill, and later once more than a ring's duration has passed since
  // the last fill.
  if (!filled_ || ring_.empty()) return 0;
  const double ringSeconds = static_cast<double>(ring_.size()) / kBytesPerSecond;
  const int64_t elapsed = std::max<int64_t>(0, SoundTickMs() - stamp_);
  if (static_cast<double>(elapsed) / 1000.0 > ringSeconds) return 0;
  // Milliseconds since the last fill become a byte offset, aligned to a frame, from the start of
  // the current half. Wrapping keeps the frame alignment because the ring is a multiple of 8
  // bytes.
  size_t offset = static_cast<size_t>(static_cast<double>(elapsed) * kBytesPerSecond / 1000.0);
  offset -= offset % 4;
  offset = (currentHalf_ + offset) % ring_.size();
  int64_t sumL = 0, sumR = 0;
  // Takes the mean absolute sample over 256 frames; channel 0 is left, 1 is right and any other
  // value averages both, each scaled by 32768.
  for (int i = 0; i < 256; ++i) {
    const uint8_t* p = ring_.data() + offset;
    sumL += std::abs(static_cast<int16_t>(LoadU16LE(p)));
    sumR += std::abs(static_cast<int16_t>(LoadU16LE(p + 2)));
    offset = (offset + 4) % ring_.size();
  }
  const double l = static_cast<double>(sumL) / 256.0, r = static_cast<double>(sumR) / 256.0;
  if (channel == 0) return l / 32768.0;
  if (channel == 1) return r / 32768.0;
  return (l + r) / 65536.0;
}

void TOggData::SkipSilence(int level) {
  std::lock_guard guard(lock_);
  if (!open_) return;
  double t = TellLocked();
  uint8_t block[256];
  // The total time comes from the last granule position, which a damaged or
  // hostile file may set to anything: the search goes on only while the
  // decoder yields frames where it was sent.
  while (t < totalTime_) {
    // Reads one 256-byte block (64 frames) at t and takes the mean absolute value of all its
    // samples, both channels. A mean above level ends the search; otherwise t moves on by 0.2 s.
    size_t got = 0;
    while (got < sizeof block) {
      const long n = DecodeBlock(block + got, sizeof block - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    if (got == 0) break;
    int64_t sum = 0;
    for (size_t i = 0; i + 1 < got; i += 2) sum += std::abs(static_cast<int16_t>(LoadU16LE(block + i)));
    const size_t samples = got / 2;
    if (samples > 0 && static_cast<double>(sum) / static_cast<double>(samples) > level) break;
    t += 0.2;
    if (t >= totalTime_) break;
    SeekRaw(t);
    // A seek that lands far from its target found no audio there.
    if (std::fabs(TellLocked() - t) > 1.0) break;
  }
  // The found point is backed off by 0.2 s so the onset is kept; if t reached the last 0.2 s, the
  // stream goes back to 0.
  const double back = t > totalTime_ - 0.2 ? 0.0 : std::max(0.0, t - 0.2);
  SeekRaw(back);
}

double TOggData::GetPosition() {
  std::lock_guard guard(lock_);
  if (!open_ || !filled_) return 0;
  const double b = static_cast<double>(ring_.size()) / kBytesPerSecond;
  const double e = std::clamp(static_cast<double>(SoundTickMs() - stamp_) / 1000.0, 0.0, b);
  const double t = TellLocked();
  // refillTime_ is the decoder position when the playing half was decoded. The estimate subtracts
  // half the ring's duration and adds the time since that fill, then keeps the result within t - b
  // and min(t, total). Example: refill 10.0, b 0.5 and 0.1 s elapsed give 9.85, which stands if t
  // is 10.25.
  double x = refillTime_ - b / 2 + e;
  x = std::min(x, totalTime_);
  x = std::min(x, t);
  x = std::max(x, t - b);
  return std::max(x, 0.0);
}

// The equaliser and AGC calls only forward under lock_, so they serialise with Read.
void TOggData::SetBandGain(int band, float gain) {
  std::lock_guard guard(lock_);
  eq_.SetBandGain(band, gain);
}

void TOggData::SetBandGainTimed(int band, float gain, double seconds) {
  std::lock_guard guard(lock_);
  eq_.SetBandGainTimed(band, gain, seconds);
}

float TOggData::GetBandGain(int band) {
  std::lock_guard guard(lock_);
  return eq_.GetBandGain(band);
}

float TOggData::GetBandTarget(int band) {
  std::lock_guard guard(lock_);
  return eq_.GetBandTarget(band);
}

void TOggData::SetEQ4(const double (&points)[4], double seconds) {
  std::lock_guard guard(lock_);
  eq_.SetEQ4(points, seconds);
}

void TOggData::SetEQ8(const double (&points)[8], double seconds) {
  std::lock_guard guard(lock_);
  eq_.SetEQ8(points, seconds);
}

bool TOggData::IsEQActive() {
  std::lock_guard guard(lock_);
  return eq_.IsEQActive();
}

void TOggData::ResetEQ() {
  std::lock_guard guard(lock_);
  eq_.Reset();
}

void TOggData::SetAGCParams(int limit, int floor, float maximumGain, float rate) {
  std::lock_guard guard(lock_);
  agc_.SetAGCParams(limit, floor, maximumGain, rate);
}

void TOggData::SetAGC(double level) {
  std::lock_guard guard(lock_);
  agc_.SetAGC(level);
}

void TOggData::AGCOff() {
  std::lock_guard guard(lock_);
  agc_.Off();
}

bool TOggData::FillHalf(size_t bytes, int64_t stamp) {
  size_t half;
  bool silent;
  {
    std::lock_guard guard(lock_);
    // bytes is trimmed to whole frames and to at most half the ring, and the second half starts at
    // that byte count. Example: a 1000-byte ring with bytes 600 gives 500, and currentHalf_ flips
    // from 0 to 500.
    bytes = std::min(bytes - bytes % 4, ring_.size() / 2);
    previousHalf_ = currentHalf_;
    currentHalf_ = currentHalf_ == 0 ? bytes : 0;
    half = currentHalf_;
    const auto& known = silentHalf_[half == 0 ? 0 : 1];
    // A half recorded as silent at the same offset with at least as many bytes is already zero, so
    // Read may skip its memset.
    silent = ringSilent_ || (known.first == half && known.second >= bytes);
  }
  // Only the mixer's thread fills, so the half cannot move under Read.
  const bool produced = Read(ring_.data() + half, bytes, stamp, silent);
  std::lock_guard guard(lock_);
  if (produced) ringSilent_ = false;
  // A produced half drops its silent record; a silent one records its offset and length.
  silentHalf_[half == 0 ? 0 : 1] = produced ? std::pair<size_t, size_t>{} : std::pair{half, bytes};
  return produced;
}

const int16_t* TOggData::CurrentHalf() const { return reinterpret_cast<const int16_t*>(ring_.data() + currentHalf_); }

void TOggData::AddCurrentHalf(int32_t* left, int32_t* right, size_t frames) {
  std::lock_guard guard(lock_);
  // The frame count is capped at the bytes from currentHalf_ to the end of ring_.
  frames = std::min(frames, (ring_.size() - currentHalf_) / 4);
  const int16_t* s = reinterpret_cast<const int16_t*>(ring_.data() + currentHalf_);
  for (size_t i = 0; i < frames; ++i) {
    left[i] += s[2 * i];
    right[i] += s[2 * i + 1];
  }
}

// Writes bytes of output at out. Returns false when only silence was written, or when out was left
// zero as it already was.
bool TOggData::Read(uint8_t* out, size_t bytes, int64_t stamp, bool outSilent) {
  std::lock_guard guard(lock_);
  // Fade values that are both under 1% of full count as faded out: playback pauses and the block
  // is silent.
  if (fadeCurrent_ < kFadeOne / 100 && fadeTarget_ < kFadeOne / 100) {
    PauseLocked();
    if (!outSilent) std::memset(out, 0, bytes);
    return false;
  }
  if (!open_ || !playing_) {
    if (!outSilent) std::memset(out, 0, bytes);
    return false;
  }
  stamp_ = stamp;
  const double t0 = TellLocked();
  // stamp_ and refillTime_ feed GetLevel and GetPosition.
  refillTime_ = t0;
  filled_ = true;
  const double d = static_cast<double>(bytes) / kBytesPerSecond;
  bool applied = false;
  for (int i = 0; i < kLoopSlots; ++i) {
    const TLoopSlot& slot = loops_[static_cast<size_t>(i)];
    int& counter = loopCounters_[static_cast<size_t>(i)];
    // Only the lowest slot ending in this block loops, so the block never
    // holds more than its bytes.
    if (!applied && (slot.count == -1 || slot.count > counter) && t0 <= slot.end && slot.end <= t0 + d) {
      applied = true;
      if (slot.count != -1) ++counter;
      const double exact = (slot.end - t0) * kBytesPerSecond;
      // The exact byte count is rounded, capped at the block and aligned down to a frame.
      size_t n = static_cast<size_t>(std::min(std::round(exact), static_cast<double>(bytes)));
      n -= n % 4;
      DecodeFull(out, n);
      // DecodeFull pauses at the end of the stream or on an error; the rest then stays silent
      // instead of jumping to the start.
      if (playing_) {
        SeekRaw(slot.start);
        DecodeFull(out + n, bytes - n);
      } else {
        std::memset(out + n, 0, bytes - n);
      }
    }
    // Once playback has passed a slot's end, its counter restarts, so a later pass repeats the
    // full count.
    if (slot.end < t0) counter = 0;
  }
  if (!applied) DecodeFull(out, bytes);

  auto* samples = reinterpret_cast<int16_t*>(out);
  const size_t frames = bytes / 4;
  if (eq_.IsEQActive()) eq_.Process(samples, frames);
  // The AGC takes a count of samples, two per frame.
  agc_.Process(samples, frames * 2);
  ApplyVolume(samples, frames);
  return true;
}

void TOggData::ApplyVolume(int16_t* s, size_t frames) {
  // volume1_ and volume2_ both at 255 give a factor of 254.
  const int64_t factor = (static_cast<int64_t>(volume1_) * volume2_) / 256;
  size_t i = 0;
  // While a fade runs, the gain is recomputed every frame, and the fade snaps to its target once
  // within one step.
  for (; i < frames && fadeStep_ != 0; ++i) {
    fadeCurrent_ += fadeStep_;
    if (std::llabs(fadeTarget_ - fadeCurrent_) < std::llabs(fadeStep_)) {
      fadeCurrent_ = fadeTarget_;
      fadeStep_ = 0;
    }
    ScaleFrame(s + 2 * i, ((fadeCurrent_ / 2822400) * factor) / 256);
  }
  // The rest of the block at a steady volume.
  const int32_t g = static_cast<int32_t>(((fadeCurrent_ / 2822400) * factor) / 256);
  if (g > 255) {
    for (; i < frames; ++i) ScaleFrame(s + 2 * i, g);
  } else {
    for (size_t k = 2 * i; k < 2 * frames; ++k) s[k] = static_cast<int16_t>(s[k] * g / 256);
  }
}

void TOggData::ScaleFrame(int16_t* frame, int64_t g) {
  // The 64-bit products cannot overflow, and clamping happens only when the gain boosts.
  int64_t l = (static_cast<int64_t>(frame[0]) * g) / 256;
  int64_t r = (static_cast<int64_t>(frame[1]) * g) / 256;
  if (g > 255) {
    l = std::clamp<int64_t>(l, -32766, 32766);
    r = std::clamp<int64_t>(r, -32766, 32766);
  }
  frame[0] = static_cast<int16_t>(l);
  frame[1] = static_cast<int16_t>(r);
}

void TOggData::DecodeFull(uint8_t* out, size_t bytes) {
  size_t done = 0;
  bool rewound = false;
  int holes = 0;
  while (done < bytes) {
    const long got = DecodeBlock(out + done, bytes - done);
    if (got > 0) {
      done += static_cast<size_t>(got);
      rewound = false;
      continue;
    }
    // Up to 64 holes per call are skipped in total; good data does not reset the count.
    if (got == OV_HOLE && ++holes < 64) continue;
    // At the end of a looping stream, rewind once. rewound is cleared by the next data, so a
    // stream that yields nothing after rewinding stops instead of spinning.
    if (got == 0 && playing_ && loop_ && !rewound) {
      SeekRaw(0);
      rewound = true;
      continue;
    }
    // The end of a stream played once, a read error, or a looping stream that
    // has nothing to give after rewinding: stop, silence for the rest.
    PauseLocked();
    // Only a true end rewinds; an error leaves the decoder where it is.
    if (got == 0) SeekRaw(0);
    std::memset(out + done, 0, bytes - done);
    return;
  }
}

long TOggData::DecodeBlock(uint8_t* out, size_t want) {
  // Only whole 16-bit samples are handed out.
  want -= want % 2;
  if (want == 0) return 0;
  // Leftover bytes always go out before new decoding, which keeps the order.
  if (!pending_.empty()) {
    const size_t n = std::min(want, pending_.size());
    std::memcpy(out, pending_.data(), n);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<ptrdiff_t>(n));
    return static_cast<long>(n);
  }
  if (!open_) return -1;
  const int dup = rate_ == 22050 ? 2 : 1;
  const size_t inFrameBytes = static_cast<size_t>(channels_) * 2;
  const size_t outFrames = (want + 3) / 4;
  size_t inFrames = (outFrames + dup - 1) / dup;
  // One ov_read takes at most 4096 source bytes and is always asked for at least one frame.
  inFrames = std::clamp<size_t>(inFrames, 1, 4096 / inFrameBytes);
  scratch_.resize(inFrames * inFrameBytes);
  int bitstream = 0;
  // The arguments ask for little-endian, 16-bit, signed samples.
  const long got =
      ov_read(&vf_, reinterpret_cast<char*>(scratch_.data()), static_cast<int>(scratch_.size()), 0, 2, 1, &bitstream);
  if (got <= 0) return got;
  vorbis_info* info = ov_info(&vf_, bitstream);
  // A chained link whose format differs is refused with OV_EBADLINK rather than converted.
  if (!info || info->channels != channels_ || static_cast<int>(info->rate) != rate_) return OV_EBADLINK;
  const size_t frames = static_cast<size_t>(got) / inFrameBytes;
  if (channels_ == 2 && dup == 1) {
    // Already the output format.
    const size_t n = std::min(want, frames * 4);
    std::memcpy(out, scratch_.data(), n);
    if (frames * 4 > n)
      pending_.assign(scratch_.begin() + static_cast<ptrdiff_t>(n),
                      scratch_.begin() + static_cast<ptrdiff_t>(frames * 4));
    return static_cast<long>(n);
  }
  // Mono is copied into both channels, and each frame at 22050 Hz is written twice. Example: 1000
  // bytes from 22050 Hz stereo needs 125 input frames, or 500 bytes, which become 1000.
  std::vector<uint8_t> converted(frames * 4 * static_cast<size_t>(dup));
  uint8_t* dst = converted.data();
  for (size_t i = 0; i < frames; ++i) {
    const uint8_t* src = scratch_.data() + i * inFrameBytes;
    uint8_t frame[4];
    std::memcpy(frame, src, 2);
    std::memcpy(frame + 2, channels_ == 2 ? src + 2 : src, 2);
    for (int k = 0; k < dup; ++k) {
      std::memcpy(dst, frame, 4);
      dst += 4;
    }
  }
  const size_t n = std::min(want, converted.size());
  std::memcpy(out, converted.data(), n);
  // Output beyond want, including part of a frame when want is not a multiple of 4, waits in
  // pending_.
  if (converted.size() > n) pending_.assign(converted.begin() + static_cast<ptrdiff_t>(n), converted.end());
  return static_cast<long>(n);
}

void TOggData::DecodeAll(uint8_t* out, size_t bytes) {
  std::lock_guard guard(lock_);
  if (!open_) {
    std::memset(out, 0, bytes);
    return;
  }
  // Decodes raw PCM from the start with no loop, equaliser or volume. Restoring the flags undoes
  // DecodeFull's pause at the end, and the decoder stays where decoding stopped, or at 0 if the
  // end was reached.
  SeekRaw(0);
  const bool wasPlaying = playing_, wasLoop = loop_;
  playing_ = true;
  loop_ = false;
  DecodeFull(out, bytes);
  playing_ = wasPlaying;
  loop_ = wasLoop;
}

}  // namespace vnrun
