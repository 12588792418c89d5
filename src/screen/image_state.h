// TImageState: the state block of an image object, the part of it that a
// save game stores. The block travels as a fixed 4776-byte record whose byte
// layout older saves depend on; Encode and Decode lay it out field by field
// (little-endian), never as a copy of this struct.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vnrun {

inline constexpr int kImageNameCount = 8;
inline constexpr int kImageLayerCount = 256;
inline constexpr int kImageUserCount = 4;
inline constexpr int kImageMemorySlots = 8;
// Texts in the block: a length byte and at most this many bytes.
inline constexpr size_t kImageNameField = 127;
inline constexpr size_t kImageUserTextField = 63;

struct TImageState {
  static constexpr size_t kSize = 4776;

  bool Visible = false;
  bool Enabled = false;
  int32_t Volume = 255;  // of the animation's key-frame sounds
  int32_t State = 0;     // the current motion index
  std::array<int32_t, kImageLayerCount> LayerClocks{};
  std::array<int32_t, kImageLayerCount> LayerWaits{};
  int32_t X = 0, Y = 0, Z = 0;
  int32_t Alpha = 0;
  int32_t StreamChannel = 0;
  int32_t EffectChannel = 0;
  // Name 1 is the main image; names 2..8 fill image-bank entries 0..6.
  std::array<std::string, kImageNameCount> ImageNames;
  int32_t HitX1 = 0, HitY1 = 0, HitX2 = 0, HitY2 = 0;
  int32_t MouseX = 0, MouseY = 0;
  int32_t MouseRectX1 = 0, MouseRectY1 = 0, MouseRectX2 = 0, MouseRectY2 = 0;
  int32_t MoveStartX = 0, MoveStartY = 0, MoveStartZ = 0;
  int32_t MoveTargetX = 0, MoveTargetY = 0, MoveTargetZ = 0;
  int32_t MoveRemaining = 0, MoveDuration = 0;  // ms
  int32_t AlphaStart = 0, AlphaTarget = 0;
  int32_t FadeRemaining = 0, FadeDuration = 0;  // ms
  uint8_t EaseKind = 1;
  std::array<int32_t, kImageUserCount> UserValues{};
  std::array<std::string, kImageUserCount> UserTexts;
  int32_t AlignX = 0, AlignY = 0;  // 0 left or top, 1 centre, 2 right or bottom
  int32_t InputMask = 0, DrawMask = 0;
  int32_t ClickX = 0, ClickY = 0;
  int32_t ReportedState = 0;  // last motion index the state-changed callback saw
  bool Paused = false;
  std::array<uint8_t, kImageMemorySlots> MemoryImagePresent{};
  int32_t Speed = 100;  // percent
  bool SoundSync = false;
  int32_t SyncLoopLength = 0, SyncLoopStart = 0;  // ms
  int32_t LipSyncGain = 100;                      // percent
  int32_t VolumeType = 2;
  int32_t ShakeStrength = 0;  // 0..200
  // Scales: 2000 is 100 %; rotation: 2000 is one full turn.
  int32_t ScaleX = 2000, ScaleXStart = 2000, ScaleXTarget = 2000;
  int32_t ScaleY = 2000, ScaleYStart = 2000, ScaleYTarget = 2000;
  int32_t Rotation = 0, RotationStart = 0, RotationTarget = 0;
  uint8_t Extended = 0;

  // Exactly kSize bytes; texts longer than their field are cut.
  void Encode(uint8_t* bytes) const;
  // Reads kSize bytes. A length byte beyond its field is taken as the field's
  // size, so a damaged record never reads into the next field.
  void Decode(const uint8_t* bytes);
};

}  // namespace vnrun
