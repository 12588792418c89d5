#include "platform/audio_device.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/audio_digest.h"

namespace vnrun {

namespace {

int32_t DecibelGain(int hundredths) {
  if (hundredths >= 0) return 0x10000;
  if (hundredths <= -10000) return 0;
  return static_cast<int32_t>(std::lround(std::pow(10.0, hundredths / 2000.0) * 65536.0));
}

int16_t Clamp16(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, -32768, 32767)); }

int32_t Sample(const uint8_t* p) {
  int16_t v;
  std::memcpy(&v, p, 2);  // little-endian, as the host
  return v;
}

// Adds frames 16-bit frames (mono or stereo) scaled by 16.16 gains of at
// most 1.0 into the stereo sums. Such a gain times a sample fits 32 bits, so
// the loop is a few vector steps per block of frames.
void AddRun(int32_t* sum, const uint8_t* src, size_t frames, size_t channels, int32_t gainL, int32_t gainR) {
  if (channels == 2) {
    for (size_t i = 0; i < frames; ++i) {
      sum[2 * i] += (Sample(src + 4 * i) * gainL) >> 16;
      sum[2 * i + 1] += (Sample(src + 4 * i + 2) * gainR) >> 16;
    }
  } else {
    for (size_t i = 0; i < frames; ++i) {
      const int32_t v = Sample(src + 2 * i);
      sum[2 * i] += (v * gainL) >> 16;
      sum[2 * i + 1] += (v * gainR) >> 16;
    }
  }
}

constexpr uint64_t kNanos = 1000000000;

// Output frames played in `nanos`, rounded down; split at whole seconds so
// that a device left paused for days does not overflow.
uint64_t NanosToFrames(uint64_t nanos) { return nanos / kNanos * kAudioRate + nanos % kNanos * kAudioRate / kNanos; }

// The time it takes to play `frames` output frames, rounded up, so that a
// cursor read at that moment has reached them.
uint64_t FramesToNanos(uint64_t frames) {
  return frames / kAudioRate * kNanos + (frames % kAudioRate * kNanos + kAudioRate - 1) / kAudioRate;
}

}  // namespace

TAudioNotify::TAudioNotify() : timer_(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC)) {}

TAudioNotify::~TAudioNotify() {
  if (timer_ >= 0) close(timer_);
}

void TAudioNotify::Rearm() {
  // Outside the list's lock: the waiter the timer wakes takes that lock at
  // once, and finding it held would cost it a second sleep. Rearms follow
  // one another, each setting the earliest moment as it stands then.
  std::lock_guard arming(armLock_);
  TAudioTime due{};
  {
    std::lock_guard guard(lock_);
    if (!closed_) {
      if (pending_.empty()) return;
      due = pending_.front();
    }
  }
  // The audio clock is steady_clock, which is CLOCK_MONOTONIC; a zero time
  // would disarm the timer, so a moment gone by is set as 1 ns.
  const int64_t nanos =
      std::max<int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(due.time_since_epoch()).count(), 1);
  itimerspec at{};
  at.it_value.tv_sec = static_cast<time_t>(nanos / 1000000000);
  at.it_value.tv_nsec = static_cast<long>(nanos % 1000000000);
  timerfd_settime(timer_, TFD_TIMER_ABSTIME, &at, nullptr);
}

void TAudioNotify::Signal(TAudioTime due) {
  {
    std::lock_guard guard(lock_);
    auto at = std::lower_bound(pending_.begin(), pending_.end(), due);
    if (at != pending_.end() && *at == due) return;
    if (pending_.size() >= kMaxPending) {
      if (at == pending_.end()) return;
      pending_.pop_back();
    }
    const bool earliest = at == pending_.begin();
    pending_.insert(at, due);
    // A signal behind the earliest pending one changes nothing for the
    // waiter now: waking it would only put it to sleep again.
    if (!earliest) return;
  }
  if (timer_ >= 0)
    Rearm();
  else
    wake_.notify_one();
}

bool TAudioNotify::Wait() {
  if (timer_ < 0) {
    std::unique_lock lock(lock_);
    for (;;) {
      wake_.wait(lock, [this] { return !pending_.empty() || closed_; });
      if (closed_) return false;
      // A copy: a signal that comes during the sleep may move the list.
      const TAudioTime due = pending_.front();
      if (TAudioClock::now() >= due) break;
      wake_.wait_until(lock, due);
    }
    pending_.erase(pending_.begin());
    return true;
  }
  for (;;) {
    bool more = false;
    {
      std::lock_guard guard(lock_);
      if (closed_) return false;
      if (!pending_.empty() && TAudioClock::now() >= pending_.front()) {
        pending_.erase(pending_.begin());
        more = !pending_.empty();
        if (!more) return true;
      }
    }
    if (more) {
      Rearm();
      return true;
    }
    // The timer stands at the earliest moment (or fired already for one
    // taken since: the loop then only looks again).
    uint64_t expirations = 0;
    if (read(timer_, &expirations, sizeof expirations) < 0 && errno != EINTR) {
      // A timer that cannot be read: look again a little later.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

bool TAudioNotify::TryWait(TAudioTime* due) {
  bool more = false;
  {
    std::lock_guard guard(lock_);
    if (pending_.empty()) return false;
    if (due) *due = pending_.front();
    pending_.erase(pending_.begin());
    more = !pending_.empty();
  }
  if (more && timer_ >= 0) Rearm();
  return true;
}

void TAudioNotify::Close() {
  {
    std::lock_guard guard(lock_);
    closed_ = true;
  }
  if (timer_ >= 0) Rearm();
  wake_.notify_all();
}

TAudioBuffer::TAudioBuffer(std::shared_ptr<TAudioMixer> mixer, TAudioFormat format,
                           std::shared_ptr<std::vector<uint8_t>> data)
    : mixer_(std::move(mixer)), format_(format), data_(std::move(data)) {
  frequency_ = format_.rate;
  step_ = static_cast<uint32_t>((static_cast<uint64_t>(format_.rate) << 16) / kAudioRate);
  mixer_->Attach(this);
}

TAudioBuffer::~TAudioBuffer() { mixer_->Detach(this); }

bool TAudioBuffer::Write(size_t offset, const void* data, size_t size) {
  TAudioMixer::TLock guard(*mixer_);
  const size_t total = data_->size();
  if (offset >= total || size > total) return false;
  const size_t first = std::min(size, total - offset);
  std::memcpy(data_->data() + offset, data, first);
  if (size > first) std::memcpy(data_->data(), static_cast<const uint8_t*>(data) + first, size - first);
  return true;
}

bool TAudioBuffer::ReadBack(size_t offset, void* data, size_t size) const {
  std::lock_guard guard(mixer_->lock_);
  const size_t total = data_->size();
  if (offset >= total || size > total) return false;
  const size_t first = std::min(size, total - offset);
  std::memcpy(data, data_->data() + offset, first);
  if (size > first) std::memcpy(static_cast<uint8_t*>(data) + first, data_->data(), size - first);
  return true;
}

void TAudioBuffer::Play(bool loop) {
  std::shared_ptr<TAudioNotify> notify;
  {
    TAudioMixer::TLock guard(*mixer_);
    playing_ = true;
    looping_ = loop;
    periodStart_ = frame_;
    periodMoved_ = 0;
    notify = notify_;
    mixer_->ReplanLocked();
  }
  // Outside the lock: the woken thread reads the cursors at once.
  if (notify) notify->Signal();
}

void TAudioBuffer::Stop() {
  TAudioMixer::TLock guard(*mixer_);
  playing_ = false;
}

void TAudioBuffer::SetPosition(size_t bytes) {
  std::shared_ptr<TAudioNotify> notify;
  {
    TAudioMixer::TLock guard(*mixer_);
    const size_t frames = data_->size() / format_.BlockAlign();
    frame_ = frames ? std::min(bytes / format_.BlockAlign(), frames - 1) : 0;
    frac_ = 0;
    periodStart_ = frame_;
    periodMoved_ = 0;
    notify = notify_;
    mixer_->ReplanLocked();
  }
  if (notify) notify->Signal();
}

void TAudioBuffer::GetPosition(size_t* play, size_t* write) const {
  TAudioMixer::TLock guard(*mixer_);
  const size_t align = format_.BlockAlign();
  const size_t total = data_->size();
  const size_t p = ShownFrame(mixer_->periodClock_ ? mixer_->periodClock_() : TAudioTime{}) * align;
  if (play) *play = p;
  if (write) {
    size_t ahead = playing_ ? mixer_->latencyFrames_ * align : 0;
    *write = total ? (p + ahead) % total : 0;
  }
}

uint32_t TAudioBuffer::GetStatus() const {
  TAudioMixer::TLock guard(*mixer_);
  if (!playing_) return 0;
  return kAudioStatusPlaying | (looping_ ? kAudioStatusLooping : 0);
}

void TAudioBuffer::SetVolume(int volume) {
  TAudioMixer::TLock guard(*mixer_);
  volume_ = std::clamp(volume, -10000, 0);
  UpdateGains();
}

int TAudioBuffer::GetVolume() const {
  std::lock_guard guard(mixer_->lock_);
  return volume_;
}

void TAudioBuffer::SetPan(int pan) {
  TAudioMixer::TLock guard(*mixer_);
  pan_ = std::clamp(pan, -10000, 10000);
  UpdateGains();
}

void TAudioBuffer::SetFrequency(int hz) {
  TAudioMixer::TLock guard(*mixer_);
  if (hz <= 0) hz = format_.rate;
  hz = std::clamp(hz, 100, 200000);
  frequency_ = hz;
  step_ = static_cast<uint32_t>((static_cast<uint64_t>(hz) << 16) / kAudioRate);
  mixer_->ReplanLocked();
}

int TAudioBuffer::GetFrequency() const {
  std::lock_guard guard(mixer_->lock_);
  return frequency_;
}

void TAudioBuffer::UpdateGains() {
  const int32_t g = DecibelGain(volume_);
  gainL_ = g;
  gainR_ = g;
  if (pan_ > 0) gainL_ = static_cast<int32_t>((static_cast<int64_t>(g) * DecibelGain(-pan_)) >> 16);
  if (pan_ < 0) gainR_ = static_cast<int32_t>((static_cast<int64_t>(g) * DecibelGain(pan_)) >> 16);
}

void TAudioBuffer::SetNotify(std::shared_ptr<TAudioNotify> notify, std::vector<size_t> positions) {
  TAudioMixer::TLock guard(*mixer_);
  const size_t align = static_cast<size_t>(format_.BlockAlign());
  const size_t frames = data_->size() / align;
  notifyFrames_.clear();
  for (size_t p : positions)
    if (frames) notifyFrames_.push_back(std::min(p / align, frames - 1));
  notify_ = std::move(notify);
  mixer_->ReplanLocked();
}

size_t TAudioBuffer::NotifyAhead(size_t from, size_t moved, size_t* aheads, size_t room) const {
  if (!notify_ || moved == 0) return 0;
  const size_t frames = data_->size() / format_.BlockAlign();
  size_t n = 0;
  for (size_t p : notifyFrames_) {
    // How far ahead of the cursor the position lay: a position it already
    // stood on is new only after a whole lap.
    size_t ahead = (p + frames - from) % frames;
    if (ahead == 0) ahead = frames;
    if (ahead <= moved && n < room) aheads[n++] = ahead;
  }
  return n;
}

size_t TAudioBuffer::ShownFrame(TAudioTime now) const {
  if (!mixer_->periodClock_ || !playing_ || periodMoved_ == 0) return frame_;
  const size_t frames = data_->size() / format_.BlockAlign();
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - mixer_->periodTime_).count();
  const uint64_t out =
      std::min<uint64_t>(NanosToFrames(static_cast<uint64_t>(std::max<int64_t>(elapsed, 0))), uint64_t{1} << 32);
  const uint64_t moved = std::min<uint64_t>((out * step_) >> 16, periodMoved_);
  return (periodStart_ + static_cast<size_t>(moved)) % frames;
}

std::shared_ptr<TAudioBuffer> TAudioBuffer::Duplicate() {
  std::shared_ptr<TAudioBuffer> copy(new TAudioBuffer(mixer_, format_, data_));
  std::lock_guard guard(mixer_->lock_);
  copy->volume_ = volume_;
  copy->pan_ = pan_;
  copy->frequency_ = frequency_;
  copy->step_ = step_;
  copy->UpdateGains();
  return copy;
}

std::shared_ptr<TAudioBuffer> TAudioMixer::CreateBuffer(const TAudioFormat& format, size_t bytes) {
  if (format.bits != 16 || (format.channels != 1 && format.channels != 2)) return nullptr;
  if (format.rate < 100 || format.rate > 200000) return nullptr;
  const size_t align = static_cast<size_t>(format.BlockAlign());
  if (bytes < align || bytes > (size_t{1} << 31)) return nullptr;
  bytes -= bytes % align;
  auto data = std::make_shared<std::vector<uint8_t>>(bytes, 0);
  return std::shared_ptr<TAudioBuffer>(new TAudioBuffer(shared_from_this(), format, std::move(data)));
}

void TAudioMixer::Attach(TAudioBuffer* buffer) {
  std::lock_guard guard(lock_);
  buffers_.push_back(buffer);
}

void TAudioMixer::Detach(TAudioBuffer* buffer) {
  // What the buffer played until now is still mixed with it.
  TLock guard(*this);
  std::erase(buffers_, buffer);
}

void TAudioMixer::SetLatencyFrames(size_t frames) {
  std::lock_guard guard(lock_);
  latencyFrames_ = frames;
}

size_t TAudioMixer::LatencyFrames() const {
  std::lock_guard guard(lock_);
  return latencyFrames_;
}

void TAudioMixer::SetPeriodClock(std::function<TAudioTime()> now) {
  std::lock_guard guard(lock_);
  periodClock_ = std::move(now);
  periodTime_ = periodClock_ ? periodClock_() : TAudioTime{};
}

void TAudioMixer::SetMuted(bool muted) {
  // The periods played before are mixed as they were.
  TLock guard(*this);
  muted_.store(muted);
}

bool TAudioMixer::Muted() const { return muted_.load(); }

size_t TAudioMixer::PlayingCount() const {
  TLock guard(*this);
  size_t n = 0;
  for (auto* b : buffers_) n += b->playing_ ? 1 : 0;
  return n;
}

void TAudioMixer::TSignals::Add(const std::shared_ptr<TAudioNotify>& notify, TAudioTime due) {
  if (count_ < items_.size())
    items_[count_++] = {notify, due};
  else
    notify->Signal(due);  // too many to keep: at once, under the lock
}

void TAudioMixer::TSignals::Send() {
  for (size_t i = 0; i < count_; ++i) {
    items_[i].first->Signal(items_[i].second);
    items_[i].first.reset();
  }
  count_ = 0;
}

// Const for the readers' sake: bringing the mix up to the clock changes
// nothing a caller could tell from a device that took each period on time.
TAudioMixer::TLock::TLock(const TAudioMixer& mixer) : guard_(mixer.lock_) {
  const_cast<TAudioMixer&>(mixer).CatchUpLocked(signals_);
}

TAudioMixer::TLock::~TLock() {
  guard_.unlock();
  signals_.Send();
}

void TAudioMixer::Mix(int16_t* out, size_t frames) {
  TSignals signals;
  {
    std::lock_guard guard(lock_);
    MixLocked(out, frames, periodClock_ ? periodClock_() : TAudioTime{}, signals);
  }
  signals.Send();
}

void TAudioMixer::MixLocked(int16_t* out, size_t frames, TAudioTime now, TSignals& signals) {
  sum_.assign(frames * 2, 0);
  for (TAudioBuffer* b : buffers_) {
    if (!b->playing_) continue;
    const uint8_t* data = b->data_->data();
    const size_t channels = static_cast<size_t>(b->format_.channels);
    const size_t count = b->data_->size() / (channels * 2);
    if (count == 0) {
      b->playing_ = false;
      continue;
    }
    const int64_t gl = b->gainL_, gr = b->gainR_;
    const size_t from = b->frame_;
    // Where the cursor showed until now: the mix moves it on to `from`
    // at once (the device took its period early) and from there with the
    // clock.
    const size_t shown = b->ShownFrame(now);
    const size_t jumped = (from + count - shown) % count;
    size_t moved = 0;
    if (b->step_ == 0x10000) {
      // At the device's rate the cursor moves one frame per output frame:
      // the frames up to the buffer's end are summed in one run, the same
      // sums as the stepping loop below.
      for (size_t i = 0; i < frames;) {
        const size_t run = std::min(frames - i, count - b->frame_);
        AddRun(sum_.data() + 2 * i, data + b->frame_ * channels * 2, run, channels, b->gainL_, b->gainR_);
        i += run;
        b->frame_ += run;
        moved += run;
        if (b->frame_ < count) continue;
        b->frame_ = 0;
        if (!b->looping_) {
          b->frac_ = 0;
          b->playing_ = false;
          break;
        }
      }
    }
    for (size_t i = 0; i < frames && b->step_ != 0x10000; ++i) {
      const uint8_t* p = data + b->frame_ * channels * 2;
      const int32_t l = static_cast<int16_t>(p[0] | (p[1] << 8));
      const int32_t r = channels == 2 ? static_cast<int16_t>(p[2] | (p[3] << 8)) : l;
      sum_[2 * i] += static_cast<int32_t>((l * gl) >> 16);
      sum_[2 * i + 1] += static_cast<int32_t>((r * gr) >> 16);
      b->frac_ += b->step_;
      b->frame_ += b->frac_ >> 16;
      moved += b->frac_ >> 16;
      b->frac_ &= 0xFFFF;
      if (b->frame_ >= count) {
        if (b->looping_) {
          b->frame_ %= count;
        } else {
          b->frame_ = 0;
          b->frac_ = 0;
          b->playing_ = false;
          break;
        }
      }
    }
    b->periodStart_ = from;
    b->periodMoved_ = moved;
    std::array<size_t, 4> aheads;
    const size_t reached = b->NotifyAhead(shown, jumped + moved, aheads.data(), aheads.size());
    for (size_t i = 0; i < reached; ++i) {
      // Each position reached is a poll of its own: a large period can carry
      // the cursor past both halves' positions.
      TAudioTime when{};
      if (periodClock_ && aheads[i] > jumped) {
        const uint64_t out = ((static_cast<uint64_t>(aheads[i] - jumped) << 16) + b->step_ - 1) / b->step_;
        when = now + std::chrono::nanoseconds(FramesToNanos(out));
      }
      signals.Add(b->notify_, when);
    }
  }
  periodTime_ = now;
  if (muted_.load()) {
    std::memset(out, 0, frames * 4);
  } else {
    for (size_t i = 0; i < frames * 2; ++i) out[i] = Clamp16(sum_[i]);
  }
  if (digest_) digest_->Add(out, frames);
}

void TAudioMixer::SetDigest(std::shared_ptr<TAudioDigest> digest) {
  TLock guard(*this);
  digest_ = std::move(digest);
  ReplanLocked();
}

bool TAudioMixer::AudibleLocked() const {
  if (digest_) return true;
  return std::any_of(buffers_.begin(), buffers_.end(), [](const TAudioBuffer* b) { return b->playing_; });
}

bool TAudioMixer::Audible() const {
  TLock guard(*this);
  return AudibleLocked();
}

bool TAudioMixer::WaitUntilAudible() {
  std::unique_lock lock(lock_);
  audible_.wait(lock, [this] { return stopWaiting_ || AudibleLocked(); });
  return !stopWaiting_;
}

void TAudioMixer::ReplanLocked() {
  replan_ = true;
  audible_.notify_all();
}

TAudioTime TAudioMixer::PeriodEndLocked(uint64_t n) const {
  return clockStart_ + std::chrono::nanoseconds(FramesToNanos((n + 1) * clockPeriod_));
}

void TAudioMixer::CatchUpLocked(TSignals& signals) {
  if (!clocked_) return;
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(TAudioClock::now() - clockStart_).count();
  const uint64_t due = NanosToFrames(static_cast<uint64_t>(std::max<int64_t>(elapsed, 0))) / clockPeriod_;
  // After a long stall (a suspended process) skip ahead rather than racing:
  // the clock's thread looks at least every half second, so only a stall
  // leaves more than a second unmixed.
  const uint64_t perSecond = kAudioRate / clockPeriod_ + 1;
  if (due > clockDone_ + perSecond) clockDone_ = due - perSecond;
  for (; clockDone_ < due; ++clockDone_) {
    // Each period as it ended, as a card's interrupt takes it.
    MixLocked(clockOut_.data(), clockPeriod_, periodClock_ ? PeriodEndLocked(clockDone_) : TAudioTime{}, signals);
    if (!AudibleLocked()) {
      clocked_ = false;
      ++clockDone_;
      break;
    }
  }
}

TAudioTime TAudioMixer::NextWakeLocked() const {
  // A cursor shown moving with a period clock has to be taken every period.
  if (periodClock_) return PeriodEndLocked(clockDone_);
  constexpr uint64_t kMaxSleepNanos = 500000000;
  uint64_t periods = std::max<uint64_t>(NanosToFrames(kMaxSleepNanos) / clockPeriod_, 1);
  for (const TAudioBuffer* b : buffers_) {
    if (!b->playing_ || !b->notify_ || b->notifyFrames_.empty()) continue;
    const size_t count = b->data_->size() / b->format_.BlockAlign();
    if (count == 0 || b->step_ == 0) {
      periods = 1;
      continue;
    }
    // The nearest position ahead of the cursor, as the mix finds it: one
    // the cursor stands on is a whole lap away.
    uint64_t nearest = count;
    for (size_t p : b->notifyFrames_) {
      const size_t ahead = (p + count - b->frame_) % count;
      if (ahead != 0) nearest = std::min<uint64_t>(nearest, ahead);
    }
    // The output frames it takes to move that far, and the period that
    // holds the last of them: the mix of that period signals it.
    const uint64_t out = ((nearest << 16) - b->frac_ + b->step_ - 1) / b->step_;
    periods = std::min<uint64_t>(periods, (out + clockPeriod_ - 1) / clockPeriod_);
  }
  return PeriodEndLocked(clockDone_ + std::max<uint64_t>(periods, 1) - 1);
}

void TAudioMixer::PlayOnClock(size_t periodFrames) {
  TSignals signals;
  std::unique_lock lock(lock_);
  if (stopWaiting_ || periodFrames == 0) return;
  clocked_ = true;
  clockPeriod_ = periodFrames;
  clockStart_ = TAudioClock::now();
  clockDone_ = 0;
  clockOut_.assign(periodFrames * 2, 0);
  while (clocked_ && !stopWaiting_) {
    replan_ = false;
    CatchUpLocked(signals);
    if (!clocked_) break;
    const TAudioTime wake = NextWakeLocked();
    lock.unlock();
    signals.Send();
    lock.lock();
    // A cursor moved, a rate changed or a buffer started since: plan again.
    audible_.wait_until(lock, wake, [this] { return replan_ || stopWaiting_ || !clocked_; });
  }
  clocked_ = false;
  lock.unlock();
  signals.Send();
}

void TAudioMixer::StopWaiting() {
  {
    std::lock_guard guard(lock_);
    stopWaiting_ = true;
  }
  audible_.notify_all();
}

TAudioDevice::TAudioDevice(std::string name) : mixer_(std::make_shared<TAudioMixer>()), name_(std::move(name)) {}

TAudioDevice::~TAudioDevice() = default;

TAudioDigest& TAudioDevice::KeepDigest() {
  if (!digest_) {
    digest_ = std::make_shared<TAudioDigest>();
    mixer_->SetDigest(digest_);
  }
  return *digest_;
}

TSteppedAudioDevice::TSteppedAudioDevice() : TAudioDevice("stepped") {}

std::vector<int16_t> TSteppedAudioDevice::Advance(size_t frames) {
  std::vector<int16_t> out(frames * 2);
  mixer_->Mix(out.data(), frames);
  return out;
}

std::unique_ptr<TAudioDevice> CreateAudioDevice(const std::string& backend) {
  if (backend == "null") return CreateNullAudioDevice();
  return CreateSDLAudioDevice();
}

}  // namespace vnrun
