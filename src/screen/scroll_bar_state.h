// TScrollBarState: the scroll bar's part of a save game, a fixed 706-byte
// record laid out field by field (little-endian); bytes no field names are
// zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vnrun {

struct TScrollBarState {
  static constexpr size_t kSize = 706;
  static constexpr size_t kNameField = 127;

  int32_t X = 0, Y = 0, Z = 0;
  int32_t Alpha = 255;
  bool Vertical = false;
  std::string ThumbName, BarName;
  int32_t Value = 0;
  int32_t Maximum = 100;
  int32_t InputMask = 255, DrawMask = 255;
  int32_t ClickDelay = 0;  // frames
  int32_t MoveStartX = 0, MoveStartY = 0, MoveStartZ = 0;
  int32_t MoveTargetX = 0, MoveTargetY = 0, MoveTargetZ = 0;
  int32_t MoveRemaining = 0, MoveDuration = 0;  // ms
  int32_t AlphaStart = 0, AlphaTarget = 255;
  int32_t FadeRemaining = 0, FadeDuration = 0;  // ms
  uint8_t EaseKind = 1;
  bool Locked = false;

  // Exactly kSize bytes; names longer than their field are cut.
  void Encode(uint8_t* bytes) const;
  // Reads kSize bytes. A name's length byte beyond its field is taken as the
  // field's size; the maximum is raised to at least 1 and the value kept in
  // 0..maximum, so the thumb's placement never divides by zero; the click
  // delay stays in 0..4 frames.
  void Decode(const uint8_t* bytes);
};

}  // namespace vnrun
