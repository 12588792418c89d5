// TMessageTextState: the text state of a message window, the part a save game
// keeps besides the image block and the texts. It travels as a fixed 668-byte
// record laid out field by field (little-endian) by Encode and Decode, in the
// order of the fields below; the rest of the record is zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vnrun {

// Names in the record: a length byte and at most this many bytes.
inline constexpr size_t kMessageNameField = 127;

struct TMessageTextState {
  static constexpr size_t kSize = 668;

  int32_t Delay = 50;  // ms per character
  bool UseSettingsSpeed = false;
  int32_t SpeedOverride = -1;  // "spd"; -1 none
  bool Paging = true;
  bool FlushMode = false;
  bool OpenOnAdd = false;
  // The changed rectangle of the surface; empty is 1000, 1000, 0, 0.
  int32_t ChangedX1 = 1000, ChangedY1 = 1000, ChangedX2 = 0, ChangedY2 = 0;
  int32_t Accumulator = 0;  // ms
  int32_t CharsTotal = 0, CharsOnLine = 0;
  int32_t Hanging = 0;  // characters hung past the end of this line
  int32_t Limit = 0, LimitUsed = 0;
  int32_t Tallest = 0;    // of the current line
  uint8_t TextState = 0;  // 0 finished, 1 typing, 2 area full
  uint8_t PrevTextState = 0;
  bool Vertical = false;
  int32_t Font = 0, PrevFont = 0;
  int32_t AreaX1 = 0, AreaY1 = 0, AreaX2 = 0, AreaY2 = 0;
  int32_t PenX = 0, PenY = 0;
  int32_t Pitch = 0, Spacing = 0, PrevPitch = 0, PrevSpacing = 0;
  int32_t CharW = 32, CharH = 32, PrevCharW = 32, PrevCharH = 32;
  uint32_t Colour = 0xFFFFFFFF, PrevColour = 0xFFFFFFFF;
  int32_t ReadPos = 0, InsertPos = 0;
  int32_t RubyW = 12, RubyH = 12;
  uint32_t RubyColour = 0xFFFFFFFF, PrevRubyColour = 0xFFFFFFFF;
  int32_t RubyFont = 7;
  int32_t RubyPitchX = 0, RubyPitchY = 0;
  int32_t RubyOffsetX = 0, RubyOffsetY = -8;
  int32_t WaitRemaining = 0;
  std::string ActorName, VoiceName;
  int32_t VoiceVolume = 255, VoiceSkipSilence = 0, VoiceSeek = 0, VoiceAGC = 0;
  int32_t Fade = 0, FadeStep = 0, FadeRate = 1024000;
  int32_t BracketIndent = 0;
  std::string Brackets;
  bool LineBreakOff = false;
  bool AutoScroll = false, AutoPlay = false, KeepVoice = false;
  uint32_t IgnoreMask = 0;

  // Exactly kSize bytes; names longer than their field are cut.
  void Encode(uint8_t* bytes) const;
  // Reads kSize bytes; a length byte beyond its field counts as the field.
  void Decode(const uint8_t* bytes);
};

}  // namespace vnrun
