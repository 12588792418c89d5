/*
 * Puts a sound component over the audio device. TDDSD7 owns a fixed set of channels, TDDSDWaveData
 * holds a device buffer that channels bind to, and a streamed wave splits its buffer into two
 * halves. Poll refills one half through the fill event each time the play cursor crosses into the
 * other, called from the wave's notify thread or from PollStreams. Failures go through Report,
 * which writes "ddsd.debug", mutes every registered component or throws, according to the
 * process-wide option. That option and the component list share one mutex.
 */
#include "sound/ddsd.h"
#include "sound/sound_messages.h"

#include <algorithm>
#include <cstdio>

#include "foundation/thread_name.h"
#include "foundation/written_files.h"

namespace vnrun {

bool GDuplicateSoundBuffers = true;

namespace {

using namespace sound_msg;

// Shared by every component: the option bits, the running report number, whether the log is still
// to be started, and the components that a halting report mutes.
struct TDebugState {
  std::mutex lock;
  int option = 1;
  int number = 0;
  bool firstWrite = true;
  std::string folder;
  std::vector<TDDSD7*> components;
};

// A function-local static, so the state is built on first use whatever the order of static
// initialisation.
TDebugState& Debug() {
  static TDebugState state;
  return state;
}

}  // namespace

void SetDDSDDebugFolder(const std::string& folder) {
  std::lock_guard guard(Debug().lock);
  Debug().folder = folder;
}

namespace {

// A report: written down with the log bit, raised with the raise bit. Only a
// failed call (halting) stops the sound; it is always written down, since the
// game goes on without sound.
void Report(const std::string& text, bool halting) {
  TDebugState& d = Debug();
  int option;
  std::vector<TDDSD7*> mute;
  {
    std::lock_guard guard(d.lock);
    option = d.option;
    // A failed call only halts when the halt bit is set; a halting report is written even without
    // the log bit.
    halting = halting && (option & kDDSDDebugHalt) != 0;
    if ((option & kDDSDDebugLog) || halting) {
      ++d.number;
      std::string path = d.folder.empty() ? "ddsd.debug" : d.folder + "/ddsd.debug";
      char head[32];
      // The number is zero-padded to five digits, so report 7 is headed "debug#00007 ... ".
      std::snprintf(head, sizeof head, "debug#%.5d ... ", d.number);
      WriteLogFile(path, head + text + "\r\n", d.firstWrite);
      d.firstWrite = false;
    }
    // The list is copied so that the components are muted after the lock is released.
    if (halting) mute = d.components;
  }
  for (TDDSD7* c : mute) c->Mute();
  // The throw comes after the write and any mute, so a caught EDDSD still leaves its report in the
  // log.
  if (option & kDDSDDebugRaise) throw EDDSD(text);
}

}  // namespace

void DDSDDebugLog(const std::string& text) { Report(text, false); }

bool DDSDCheck(bool ok, const std::string& message, uint32_t code) {
  if (ok) return true;
  char suffix[40];
  // With the default code the message ends in "(Error Code(80004005))".
  std::snprintf(suffix, sizeof suffix, "(Error Code(%x))", code);
  Report(message + suffix, true);
  return false;
}

// ---------------------------------------------------------------------------

TDDSDWaveData::TDDSDWaveData(TDDSD7& owner, int rate, int bits, bool stereo, size_t size, bool streamed)
    : owner_(owner), streamed_(streamed) {
  format_.rate = rate;
  format_.bits = bits;
  format_.channels = stereo ? 2 : 1;
  // Without an initialised component only the format is kept; buffer_ stays null and Valid is
  // false.
  if (!owner.Initialized()) return;
  if (streamed) {
    // Halves must hold whole frames of a stereo 16-bit stream.
    size -= size % 8;
  }
  buffer_ = owner.Device()->CreateBuffer(format_, size);
  if (!DDSDCheck(buffer_ != nullptr, kMsgCreateBuffer)) return;
  // Sizes are taken from the created buffer, not from the request.
  size_ = buffer_->Size();
  buffer_->SetFrequency(rate);
  if (streamed) {
    halfSize_ = size_ / 2;
    {
      // Registered under the lock that PollStreams holds, so a poll never sees a half-added list.
      std::lock_guard guard(owner.streamsLock_);
      owner.streams_.push_back(this);
    }
    if (owner.NotifyThreads) {
      // The device wakes the thread when the play cursor enters a half (it
      // wraps to 0, or passes the middle as the poll counts it) and when the
      // buffer starts; a stopped buffer wakes nobody.
      wake_ = std::make_shared<TAudioNotify>();
      const size_t align = static_cast<size_t>(format_.BlockAlign());
      buffer_->SetNotify(wake_, {0, halfSize_ + align});
      // The thread uses this; the destructor closes wake_ and joins the thread before any member
      // goes.
      notify_ = std::thread([this] {
        NameThisThread("vnrun-refill");
        NotifyLoop();
      });
    }
  }
}

TDDSDWaveData::~TDDSDWaveData() {
  // Order matters: flag the end, close the notify so Wait returns false, join, then detach the
  // notify, unregister the stream and unbind the channels.
  terminated_ = true;
  if (wake_) wake_->Close();
  if (notify_.joinable()) notify_.join();
  if (buffer_ && wake_) buffer_->SetNotify(nullptr, {});
  if (streamed_ && buffer_) {
    std::lock_guard guard(owner_.streamsLock_);
    std::erase(owner_.streams_, this);
  }
  // Iterates over a copy because Unbind erases the channel from boundTo_.
  for (TDDSDChannel* c : std::vector<TDDSDChannel*>(boundTo_)) c->Unbind();
}

bool TDDSDWaveData::Write(const void* data, size_t size, size_t offset) {
  if (!buffer_) return false;
  return DDSDCheck(buffer_->Write(offset, data, size), kMsgLock);
}

void TDDSDWaveData::SetOnFill(TDDSDFillEvent event, void* user) {
  std::lock_guard guard(fillLock_);
  onFill_ = std::move(event);
  user_ = user;
}

void TDDSDWaveData::NotifyLoop() {
  while (wake_->Wait() && !terminated_) Poll();
}

void TDDSDWaveData::Poll() {
  if (!buffer_ || !streamed_) return;
  size_t play = 0, write = 0;
  buffer_->GetPosition(&play, &write);
  // Both cursors at 0 are taken as a buffer that has not moved, so no half is refilled.
  if (play == 0 && write == 0) return;
  const bool playing = (buffer_->GetStatus() & kAudioStatusPlaying) != 0;
  std::lock_guard guard(fillLock_);
  // Two states: in state 0 both cursors in the first half refill the second half; in state 1 both
  // past the middle refill the first. Example: with a buffer of 8000 bytes and halves of 4000,
  // cursors at 1000 in state 0 fire onFill with offset 4000 and count 4000.
  if (halfState_ == 0 && play < halfSize_ && write < halfSize_) {
    activeHalf_ = true;
    // A stopped buffer still advances the state but fires no fill.
    if (playing && onFill_) onFill_(*this, user_, halfSize_, size_ - halfSize_);
    halfState_ = 1;
  } else if (halfState_ == 1 && play > halfSize_ && write > halfSize_) {
    activeHalf_ = false;
    if (playing && onFill_) onFill_(*this, user_, 0, halfSize_);
    halfState_ = 0;
  }
}

// ---------------------------------------------------------------------------

TDDSDChannel::~TDDSDChannel() { SetWaveData(nullptr); }

void TDDSDChannel::Unbind() {
  Stop();
  if (wave_) {
    std::erase(wave_->boundTo_, this);
    if (wave_->channel_ == this) wave_->channel_ = nullptr;
  }
  buffer_.reset();
  wave_ = nullptr;
  streamed_ = false;
}

void TDDSDChannel::SetWaveData(TDDSDWaveData* wave) {
  // Binding the same wave again returns early, so playback is not stopped.
  if (wave == wave_) return;
  Unbind();
  if (!wave || !wave->buffer_) return;
  if (wave->streamed_) {
    // A streamed wave's one buffer is shared, and channel_ records the channel that last bound it.
    buffer_ = wave->buffer_;
    wave->channel_ = this;
  } else if (GDuplicateSoundBuffers) {
    buffer_ = wave->buffer_->Duplicate();
    // On failure the channel stays unbound, since Unbind already ran.
    if (!DDSDCheck(buffer_ != nullptr, kMsgDuplicate)) return;
  } else {
    buffer_ = wave->buffer_;
  }
  wave_ = wave;
  wave->boundTo_.push_back(this);
  streamed_ = wave->streamed_;
  frequency_ = wave->format_.rate;
}

void TDDSDChannel::Stop() {
  // Stop is only sent to a buffer whose status is nonzero.
  if (buffer_ && buffer_->GetStatus() != 0) buffer_->Stop();
}

void TDDSDChannel::PlayLoop() { PlayLoopAt(0); }

void TDDSDChannel::PlayAt(size_t position) {
  if (!buffer_) return;
  buffer_->SetPosition(position);
  buffer_->Play(false);
}

void TDDSDChannel::PlayLoopAt(size_t position) {
  if (!buffer_) return;
  buffer_->SetPosition(position);
  buffer_->Play(true);
}

void TDDSDChannel::SetVolume(int volume) {
  volume_ = volume;
  if (buffer_) buffer_->SetVolume(volume);
}

void TDDSDChannel::SetPan(int pan) {
  pan_ = pan;
  if (buffer_) buffer_->SetPan(pan);
}

uint32_t TDDSDChannel::GetStatus() const { return buffer_ ? buffer_->GetStatus() : 0; }

// ---------------------------------------------------------------------------

TDDSD7::TDDSD7(TAudioDevice* device) : device_(device) {
  // Registered so that a halting report can mute this component.
  std::lock_guard guard(Debug().lock);
  Debug().components.push_back(this);
}

TDDSD7::~TDDSD7() {
  if (initialized_) {
    // Only an initialised component has primary state and channels to release here.
    StopPrimary();
    FreeChannels();
  }
  std::lock_guard guard(Debug().lock);
  std::erase(Debug().components, this);
}

void TDDSD7::SetDebugOption(int option) {
  std::lock_guard guard(Debug().lock);
  Debug().option = option;
}

int TDDSD7::DebugOption() const {
  std::lock_guard guard(Debug().lock);
  return Debug().option;
}

void TDDSD7::FreeChannels() { channels_.clear(); }

void TDDSD7::PollStreams() {
  // Held through the polls so that no wave goes while it is polled.
  std::lock_guard guard(streamsLock_);
  for (TDDSDWaveData* wave : streams_) wave->Poll();
}

bool TDDSD7::Initialize() {
  FreeChannels();
  // Channels are made even without a device, so GetChannel still works; a negative ChannelCount
  // makes none.
  for (int i = 0; i < std::max(ChannelCount, 0); ++i) channels_.push_back(std::make_unique<TDDSDChannel>(*this));
  if (!device_) {
    initialized_ = false;
    return false;
  }
  initialized_ = true;
  // These values pass the format check, so no report is made.
  SetPrimaryFormat(kAudioRate, 16, true);
  return true;
}

TDDSDChannel* TDDSD7::GetChannel(int index) {
  if (index < 0 || index >= static_cast<int>(channels_.size())) {
    char text[256];
    // A bad index is only logged; it never halts.
    std::snprintf(text, sizeof text, kMsgBadChannel, index, 0, ChannelCount - 1);
    DDSDDebugLog(text);
    return nullptr;
  }
  return channels_[static_cast<size_t>(index)].get();
}

void TDDSD7::SetPrimaryFormat(int rate, int bits, bool stereo) {
  // The device always mixes at 44100 Hz, 16-bit stereo; other formats are refused.
  DDSDCheck(rate == kAudioRate && bits == 16 && stereo, kMsgPrimaryFormat);
}

void TDDSD7::PlayPrimary() { primaryPlaying_ = true; }
void TDDSD7::StopPrimary() { primaryPlaying_ = false; }

void TDDSD7::Mute() {
  if (device_) device_->Mixer().SetMuted(true);
}

}  // namespace vnrun
