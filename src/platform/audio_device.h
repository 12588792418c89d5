// The audio device: software sound buffers with play cursors, volume, pan and
// frequency, mixed into one 44100 Hz 16-bit stereo output. A backend pulls the
// mixed output: SDL's audio callback, a clock thread that throws the samples
// away (no device), or a test that steps it by hand.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vnrun {

constexpr int kAudioRate = 44100;

struct TAudioFormat {
  int rate = kAudioRate;
  int bits = 16;     // only 16 is mixed; other widths are refused
  int channels = 2;  // 1 or 2
  int BlockAlign() const { return channels * bits / 8; }
};

// Status bits as the sound component reads them.
constexpr uint32_t kAudioStatusPlaying = 1;
constexpr uint32_t kAudioStatusLooping = 4;

class TAudioDigest;
class TAudioMixer;

using TAudioClock = std::chrono::steady_clock;
using TAudioTime = TAudioClock::time_point;

// An event a thread sleeps on until the device signals it: the device pulls
// samples on its own schedule, so a writer that must keep ahead of the play
// cursor waits here instead of polling the cursor on a timer. Signals that
// come while nobody waits are kept (once).
class TAudioNotify {
 public:
  TAudioNotify();
  ~TAudioNotify();
  TAudioNotify(const TAudioNotify&) = delete;
  TAudioNotify& operator=(const TAudioNotify&) = delete;
  // Signalled now, or for a moment still to come (the cursor is known to
  // reach a position partway through a period the device has just taken):
  // the waiter then sleeps on until then. Each moment wakes the waiter once;
  // signals for the same moment are one.
  void Signal(TAudioTime due = {});
  // Sleeps until the earliest signal since the last wait is due; false once
  // closed.
  bool Wait();
  // Takes the earliest pending signal without sleeping; due gets the moment
  // it is due.
  bool TryWait(TAudioTime* due = nullptr);
  // Ends every wait, now and later.
  void Close();

 private:
  // Sets the timer the waiter sleeps on to the earliest pending moment (at
  // once for one gone by, or when closed).
  void Rearm();

  // A waiter that falls behind never makes this grow: the latest moments
  // give way, and a poll at an earlier one finds the cursors as they are.
  static constexpr size_t kMaxPending = 8;
  std::mutex lock_;
  std::mutex armLock_;
  // The waiter sleeps on a timer set to the earliest moment, so a signal
  // for a moment to come wakes it once, at that moment, rather than once
  // to learn of it and again when it comes. Without a timer (none could be
  // made) it sleeps on the condition.
  int timer_ = -1;
  std::condition_variable wake_;
  std::vector<TAudioTime> pending_;  // in order, earliest first
  bool closed_ = false;
};

// One playable buffer. Duplicates share the sample bytes but play with their
// own cursor, volume, pan and frequency. Every call is thread-safe.
class TAudioBuffer {
 public:
  ~TAudioBuffer();
  TAudioBuffer(const TAudioBuffer&) = delete;
  TAudioBuffer& operator=(const TAudioBuffer&) = delete;

  const TAudioFormat& Format() const { return format_; }
  size_t Size() const { return data_->size(); }

  // Copies size bytes in at offset, wrapping at the end of the buffer.
  // False when offset or size lie outside the buffer.
  bool Write(size_t offset, const void* data, size_t size);
  // Copies out (for tests and tools); wraps like Write.
  bool ReadBack(size_t offset, void* data, size_t size) const;

  void Play(bool loop);
  void Stop();
  void SetPosition(size_t bytes);
  // The write cursor runs ahead of the play cursor by the backend's latency:
  // the bytes from play to write are already on their way out.
  void GetPosition(size_t* play, size_t* write) const;
  uint32_t GetStatus() const;
  // Hundredths of a decibel, -10000..0.
  void SetVolume(int volume);
  int GetVolume() const;
  // -10000 (left only) .. 10000 (right only).
  void SetPan(int pan);
  // Samples per second the buffer plays at; 0 restores the format's rate.
  void SetFrequency(int hz);
  int GetFrequency() const;

  std::shared_ptr<TAudioBuffer> Duplicate();

  // The device signals notify whenever the play cursor reaches one of the
  // byte positions (it passes a wrap to reach position 0), and whenever the
  // buffer starts playing or is moved, so the waiter looks at the cursors
  // only when they have something new to say. Null stops the signals.
  void SetNotify(std::shared_ptr<TAudioNotify> notify, std::vector<size_t> positions);

 private:
  friend class TAudioMixer;
  TAudioBuffer(std::shared_ptr<TAudioMixer> mixer, TAudioFormat format, std::shared_ptr<std::vector<uint8_t>> data);
  void UpdateGains();
  // Under the mixer's lock: for each notify position the cursor reached
  // moving forward from frame `from` by `moved` frames, how far it went to
  // reach it (into aheads, at most one per position); the count.
  size_t NotifyAhead(size_t from, size_t moved, size_t* aheads, size_t room) const;
  // Under the mixer's lock: the play cursor in frames as the device shows it.
  size_t ShownFrame(TAudioTime now) const;

  std::shared_ptr<TAudioMixer> mixer_;
  TAudioFormat format_;
  std::shared_ptr<std::vector<uint8_t>> data_;
  // Guarded by the mixer's lock.
  size_t frame_ = 0;         // play cursor in frames
  uint32_t frac_ = 0;        // 16.16 fraction of the next frame
  uint32_t step_ = 0x10000;  // 16.16 frames per output frame
  bool playing_ = false;
  bool looping_ = false;
  int volume_ = 0;
  int pan_ = 0;
  int frequency_ = 0;
  int32_t gainL_ = 0x10000;  // 16.16
  int32_t gainR_ = 0x10000;
  std::shared_ptr<TAudioNotify> notify_;
  std::vector<size_t> notifyFrames_;
  // The frames the device took at its last period, for a mixer that shows
  // the play cursor moving through them (SetPeriodClock).
  size_t periodStart_ = 0;
  size_t periodMoved_ = 0;
};

// The shared state of the device: every live buffer and the lock they use.
class TAudioMixer : public std::enable_shared_from_this<TAudioMixer> {
 public:
  std::shared_ptr<TAudioBuffer> CreateBuffer(const TAudioFormat& format, size_t bytes);
  // Mixes frames stereo frames into out and advances every playing buffer.
  void Mix(int16_t* out, size_t frames);
  void SetLatencyFrames(size_t frames);
  size_t LatencyFrames() const;
  // For a device that takes a whole period at each call of Mix and plays it
  // over the period's time (a sound card's callback). Without a clock a
  // buffer's play cursor is where the mix left it, moving in whole periods.
  // With one, the cursor moves with the clock through the frames the last
  // period took (never past them), and a notify position inside them is
  // signalled for the moment the cursor reaches it: a large period then
  // looks to a poll like a card's cursor, which moves on steadily.
  void SetPeriodClock(std::function<TAudioTime()> now);
  // A muted device still advances its cursors but outputs silence.
  void SetMuted(bool muted);
  bool Muted() const;
  size_t PlayingCount() const;
  // Every output from now on also goes into the digest (null: none).
  void SetDigest(std::shared_ptr<TAudioDigest> digest);
  // For a backend that may rest while nothing can be heard: sleeps while no
  // buffer plays (a kept digest counts as playing: it records the silence
  // too), until one starts or StopWaiting is called. True when something
  // plays.
  bool WaitUntilAudible();
  // Whether a buffer plays (or a digest is kept).
  bool Audible() const;
  // Ends WaitUntilAudible and PlayOnClock, now and later.
  void StopWaiting();
  // For a device with no hardware behind it: plays periods of periodFrames
  // on the clock from now until nothing is audible or StopWaiting is
  // called. Nobody hears the output, so the periods are not mixed one by
  // one as they end: whoever looks at or changes a buffer first has every
  // period ended by then mixed, in order, as a card would have taken them,
  // and the calling thread sleeps until the end of the period in which a
  // notify position comes up (or half a second at most), so that the
  // waiter is woken when the cursor gets there. Cursors, notify order and
  // what is mixed stay those of a device that takes each period as it ends.
  void PlayOnClock(size_t periodFrames);

 private:
  friend class TAudioBuffer;
  // Signals the notifies that a mix reached, once the mixer's lock is let
  // go: a thread woken while the lock is still held would only sleep again
  // on it.
  class TSignals {
   public:
    void Add(const std::shared_ptr<TAudioNotify>& notify, TAudioTime due);
    void Send();

   private:
    std::array<std::pair<std::shared_ptr<TAudioNotify>, TAudioTime>, 8> items_;
    size_t count_ = 0;
  };
  // The mixer's lock for a buffer's call: the clock's periods ended by now
  // are mixed first, and what they signalled is sent after the lock.
  class TLock {
   public:
    explicit TLock(const TAudioMixer& mixer);
    ~TLock();
    TLock(const TLock&) = delete;
    TLock& operator=(const TLock&) = delete;

   private:
    std::unique_lock<std::mutex> guard_;
    TSignals signals_;
  };

  void Attach(TAudioBuffer* buffer);
  void Detach(TAudioBuffer* buffer);
  bool AudibleLocked() const;
  void MixLocked(int16_t* out, size_t frames, TAudioTime now, TSignals& signals);
  // Under the lock, while PlayOnClock runs: mixes every period ended by
  // now; the clock stops at the first one after which nothing is audible.
  void CatchUpLocked(TSignals& signals);
  // The end of the clock's period n (from 0).
  TAudioTime PeriodEndLocked(uint64_t n) const;
  // When the clock's thread next has something to do: the end of the period
  // that takes a cursor to a notify position, or half a second from now.
  TAudioTime NextWakeLocked() const;
  // A buffer's cursor, rate or notify changed: the clock's thread looks
  // again at when to wake.
  void ReplanLocked();

  mutable std::mutex lock_;
  std::vector<TAudioBuffer*> buffers_;  // every live buffer
  std::vector<int32_t> sum_;
  size_t latencyFrames_ = 0;
  // Read by the frame loop every frame: no trip through the mixer's lock.
  std::atomic<bool> muted_{false};
  std::shared_ptr<TAudioDigest> digest_;
  std::condition_variable audible_;
  bool stopWaiting_ = false;
  std::function<TAudioTime()> periodClock_;
  TAudioTime periodTime_{};  // when the last period was taken
  // PlayOnClock's state: periods of clockPeriod_ frames from clockStart_,
  // clockDone_ of them mixed so far.
  bool clocked_ = false;
  bool replan_ = false;
  size_t clockPeriod_ = 0;
  TAudioTime clockStart_{};
  uint64_t clockDone_ = 0;
  std::vector<int16_t> clockOut_;
};

// A device: the mixer plus the backend that consumes its output.
class TAudioDevice {
 public:
  explicit TAudioDevice(std::string name);
  virtual ~TAudioDevice();
  TAudioDevice(const TAudioDevice&) = delete;
  TAudioDevice& operator=(const TAudioDevice&) = delete;

  const std::string& Name() const { return name_; }
  TAudioMixer& Mixer() { return *mixer_; }
  std::shared_ptr<TAudioBuffer> CreateBuffer(const TAudioFormat& format, size_t bytes) {
    return mixer_->CreateBuffer(format, bytes);
  }
  // For tests: from the first call on, the device keeps a digest of what it
  // mixes (the same one on later calls). Without a call it keeps nothing.
  TAudioDigest& KeepDigest();
  // Null unless KeepDigest was called.
  const TAudioDigest* Digest() const { return digest_.get(); }

 protected:
  std::shared_ptr<TAudioMixer> mixer_;

 private:
  std::string name_;
  std::shared_ptr<TAudioDigest> digest_;
};

// Consumes samples in real time on its own thread and discards them, so cursors
// advance and waits on them end.
std::unique_ptr<TAudioDevice> CreateNullAudioDevice();
// SDL's default output device; when SDL has no audio device, a null device
// (with one line in the error log). A device lost later goes on muted on the
// same clock.
std::unique_ptr<TAudioDevice> CreateSDLAudioDevice();
// "sdl", "null"; anything else is sdl.
std::unique_ptr<TAudioDevice> CreateAudioDevice(const std::string& backend);

// A device that moves only when told: for tests.
class TSteppedAudioDevice : public TAudioDevice {
 public:
  TSteppedAudioDevice();
  // Mixes frames stereo frames and returns them (left, right interleaved).
  std::vector<int16_t> Advance(size_t frames);
  // How far the write cursor runs ahead of the play cursor.
  void SetLatencyFrames(size_t frames) { mixer_->SetLatencyFrames(frames); }
};

}  // namespace vnrun
