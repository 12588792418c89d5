// The message window's save-game record: the image object's record, the
// 668-byte text state, then the text, the backlog text and the two
// line-break lists as u16-length strings. Loading replays the text in flush
// mode up to the saved read position, so the surface is drawn again.
#include <algorithm>
#include <vector>

#include "foundation/stream.h"
#include "foundation/stream_string.h"
#include "screen/message_lib.h"
#include "screen/message_text.h"

namespace vnrun {

void TMessageLib::SaveState(TStream& stream) {
  TImageLib::SaveState(stream);
  std::vector<uint8_t> bytes(TMessageTextState::kSize);
  ts_.Encode(bytes.data());
  stream.WriteBuffer(bytes.data(), bytes.size());
  WriteShortString(stream, text_);
  WriteShortString(stream, backlog_);
  WriteShortString(stream, hanging_);
  WriteShortString(stream, pushDown_);
}

void TMessageLib::Replay(size_t readPos, size_t insertPos) {
  // Every step takes an item or turns a line or a page; the bound only
  // matters for records whose metrics never let the pen move on.
  const size_t steps = 2 * (text_.size() + insert_.size()) + 8192;
  ts_.FlushMode = true;
  for (size_t i = 0; i < steps; ++i) {
    const bool textLeft = static_cast<size_t>(ts_.ReadPos) < readPos;
    const bool queueLeft = !textLeft && static_cast<size_t>(ts_.InsertPos) < std::min(insertPos, insert_.size());
    if (!textLeft && !queueLeft) break;
    ts_.WaitRemaining = 0;
    ProcessText(true, readPos);
  }
  ts_.FlushMode = false;
  ts_.Accumulator = 0;
}

bool TMessageLib::LoadState(TStream& stream) {
  TMessageTextState saved;
  std::string text, backlog, hanging, pushDown;
  try {
    if (!TImageLib::LoadState(stream)) return false;
    std::vector<uint8_t> bytes(TMessageTextState::kSize);
    stream.ReadBuffer(bytes.data(), bytes.size());
    saved.Decode(bytes.data());
    text = ReadShortString(stream);
    backlog = ReadShortString(stream);
    hanging = ReadShortString(stream);
    pushDown = ReadShortString(stream);
  } catch (const EStreamError&) {
    return false;
  }

  // A fresh text side, without fading a voice that may still be playing.
  ts_.KeepVoice = true;
  ClearText();
  ResetTextFields();
  ts_.Delay = saved.Delay;
  ts_.UseSettingsSpeed = saved.UseSettingsSpeed;
  ts_.Paging = saved.Paging;
  ts_.OpenOnAdd = saved.OpenOnAdd;
  ts_.IgnoreMask = saved.IgnoreMask & 0xFFFFFF;
  ts_.FadeRate = std::clamp(saved.FadeRate, 1, 1024000);
  ts_.BracketIndent = std::clamp(saved.BracketIndent, -4096, 4096);
  ts_.Brackets = saved.Brackets;
  ts_.Vertical = saved.Vertical;
  ts_.ActorName = saved.ActorName;
  ts_.VoiceVolume = std::clamp(saved.VoiceVolume, 0, 255);
  ts_.VoiceSeek = saved.VoiceSeek;
  ts_.VoiceSkipSilence = saved.VoiceSkipSilence;
  ts_.VoiceAGC = saved.VoiceAGC;
  ts_.AutoScroll = saved.AutoScroll;
  ts_.LineBreakOff = saved.LineBreakOff;
  ts_.KeepVoice = true;
  ts_.AreaX1 = ts_.AreaY1 = ts_.AreaX2 = ts_.AreaY2 = 0;
  SetTextArea(saved.AreaX1, saved.AreaY1, saved.AreaX2, saved.AreaY2);
  ResizeSurface();
  hanging_ = hanging;
  pushDown_ = pushDown;
  // The text starts with the settings that were current when it was
  // cleared; replaying it sets fonts, sizes and colours as they were.
  text_ = text;
  backlog_ = backlog;
  ts_.ReadPos = ts_.InsertPos = 0;
  ts_.TextState = 1;
  Replay(std::min<size_t>(std::max(saved.ReadPos, 0), text_.size()), static_cast<size_t>(std::max(saved.InsertPos, 0)));
  ts_.VoiceName = saved.VoiceName;
  ts_.KeepVoice = saved.KeepVoice;
  ts_.TextState = std::min<uint8_t>(saved.TextState, 2);
  ts_.PrevTextState = std::min<uint8_t>(saved.PrevTextState, 2);
  ts_.AutoPlay = saved.AutoPlay;
  ts_.Fade = std::clamp(saved.Fade, 0, 1024);
  ts_.FadeStep = std::clamp(saved.FadeStep, -1024000, 1024000);
  ts_.WaitRemaining = std::max(saved.WaitRemaining, 0);
  // Only a window made for instant text is saved with flush mode on (it
  // holds until its first flush); the replay above has turned it off.
  ts_.FlushMode = saved.FlushMode;
  return true;
}

}  // namespace vnrun
