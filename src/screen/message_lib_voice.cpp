// The message window's actor voice and its backlog entries.
#include <algorithm>

#include "foundation/sjis.h"
#include "foundation/system_data.h"
#include "screen/message_lib.h"
#include "screen/message_text.h"
#include "screen/ruk_log_data.h"

namespace vnrun {

// The name is normalised and cut so it fits the save record's name field and is saved as stored.
// An empty name returns true at once, and the playing voice is left alone. Otherwise the channel
// is stopped whether or not the new voice plays. The return value is whether playback was
// attempted, not whether the load succeeded.
bool TMessageLib::PlayVoice(std::string_view file, bool play) {
  ts_.VoiceName = CutName(NormalizeName(file), kMessageNameField);
  if (ts_.VoiceName.empty()) return true;
  const TSystemData& settings = Settings();
  const int group = TRukLogData::NameGroup(settings, ts_.ActorName);
  const int channel = State().StreamChannel;
  if (voice_) voice_->Stop(channel);
  // There is no attempt when the actor's group is muted (ActorMute of 1), when playback was not
  // asked for, or while skipping.
  const bool attempt = settings.ActorMute[static_cast<size_t>(group)] != 1 && play && !settings.Skipping;
  if (attempt && voice_ && voice_->Load(channel, ts_.VoiceName, group)) {
    // The product is taken in 64 bits and clamped to 0–255. For example, an ActorVolume of 200 and
    // a VoiceVolume of 128 give 200*128/255 = 100.
    const int64_t volume = int64_t{settings.ActorVolume[static_cast<size_t>(group)]} * ts_.VoiceVolume / 255;
    voice_->SetVolume(channel, static_cast<int>(std::clamp<int64_t>(volume, 0, 255)));
    if (ts_.VoiceSeek > 0) voice_->Seek(channel, ts_.VoiceSeek);
    if (ts_.VoiceSkipSilence > 0) voice_->SkipSilence(channel, ts_.VoiceSkipSilence);
    voice_->SetAGCLevel(channel, ts_.VoiceAGC);
    voice_->Play(channel);
  }
  return attempt;
}

// Returns true on any two-byte character, even one inside brackets, or on a single-byte character
// outside every bracket. "[c,1]" gives false and "[c]a" gives true. A stray ']' never pushes the
// depth below 0.
bool TMessageLib::HasLogText() const {
  int depth = 0;
  for (size_t i = 0; i < backlog_.size();) {
    const size_t n = CharLength(backlog_, i);
    if (n == 2) return true;
    const char c = backlog_[i];
    if (c == '[')
      ++depth;
    else if (c == ']')
      depth = std::max(depth - 1, 0);
    else if (depth == 0)
      return true;
    i += n;
  }
  return false;
}

void TMessageLib::WriteLog() {
  if (log_ && HasLogText())
    log_->Add(backlog_, ts_.ActorName, ts_.VoiceAGC, ts_.VoiceVolume, ts_.VoiceSkipSilence, ts_.VoiceSeek,
              ts_.VoiceName);
  // The backlog is emptied even when nothing was added, whether because there is no log store or
  // because it held only commands.
  backlog_.clear();
}

}  // namespace vnrun
