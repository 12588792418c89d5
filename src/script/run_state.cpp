/*
 * Packs the saved settings fields of a TScriptRunState, plus the interpreter's object-lookup
 * value, into the fixed settings block and unpacks them again. Both functions use the same
 * hard-coded offsets, so a field moved in one must move in the other. Integers are little-endian;
 * texts are a length byte and then characters.
 */
#include "script/run_state.h"

#include <algorithm>
#include <cstring>

namespace vnrun {

namespace {

// Writes the low byte first, so 0x01020304 becomes bytes 04 03 02 01 whatever the host byte order.
void PutI32(uint8_t* p, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

int32_t GetI32(const uint8_t* p) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= uint32_t{p[i]} << (8 * i);
  return static_cast<int32_t>(u);
}

// A length byte and up to size - 1 characters in a field of size bytes.
void PutShort(uint8_t* p, size_t size, const std::string& text) {
  // A text longer than the field is cut: in a 64-byte header at most 63 characters fit after the
  // length byte.
  const size_t n = std::min(text.size(), size - 1);
  p[0] = static_cast<uint8_t>(n);
  std::memcpy(p + 1, text.data(), n);
}

std::string GetShort(const uint8_t* p, size_t size) {
  // Clamping the stored length keeps a damaged length byte from reading past the field.
  const size_t n = std::min<size_t>(p[0], size - 1);
  return std::string(reinterpret_cast<const char*>(p + 1), n);
}

// Four 64-byte headers from offset 21 end at 277; four 128-byte screen scripts from 285 end at
// 797. The integer and label offsets below fit between and after these.
constexpr size_t kHeaders = 21, kHeaderSize = 64;
constexpr size_t kScreens = 285, kScreenSize = 128;

}  // namespace

void WriteSettingsBlock(const TScriptRunState& s, int32_t objectLookup, uint8_t (&b)[kSettingsBlockSize]) {
  // Zeroing first pads the short texts and leaves bytes 945 to 1198 as zeros.
  std::memset(b, 0, sizeof b);
  PutI32(b + 0, s.PlayTime);
  PutI32(b + 4, s.LockWord);
  PutI32(b + 8, s.CustomLockWord);
  PutI32(b + 12, s.CustomCheckWord);
  b[16] = static_cast<uint8_t>(s.PlayMode);
  PutI32(b + 17, s.CommandBudget);
  for (size_t i = 0; i < 4; ++i) PutShort(b + kHeaders + i * kHeaderSize, kHeaderSize, s.SaveHeaders[i]);
  PutI32(b + 277, s.InputKindMask);
  PutI32(b + 281, s.DrawMask);
  for (size_t i = 0; i < 4; ++i) PutShort(b + kScreens + i * kScreenSize, kScreenSize, s.ScreenScripts[i]);
  PutShort(b + 797, 128, s.SceneReturnLabel);
  b[925] = s.SceneSkipAllowed;
  b[926] = s.CursorVisible;
  PutI32(b + 927, s.CursorHideTime);
  PutI32(b + 931, s.FocusWeightAlong);
  PutI32(b + 935, s.FocusWeightAcross);
  PutI32(b + 939, objectLookup);
  b[943] = s.FrameEventFlag;
  b[944] = s.FlashFlag;
}

void ReadSettingsBlock(const uint8_t (&b)[kSettingsBlockSize], TScriptRunState& s, int32_t& objectLookup) {
  s.PlayTime = GetI32(b + 0);
  s.LockWord = GetI32(b + 4);
  s.CustomLockWord = GetI32(b + 8);
  s.CustomCheckWord = GetI32(b + 12);
  // A mode byte above SkipReadOnly (4) reads as Normal rather than an undefined enum value.
  s.PlayMode =
      b[16] <= static_cast<uint8_t>(TPlayMode::SkipReadOnly) ? static_cast<TPlayMode>(b[16]) : TPlayMode::Normal;
  s.CommandBudget = GetI32(b + 17);
  for (size_t i = 0; i < 4; ++i) s.SaveHeaders[i] = GetShort(b + kHeaders + i * kHeaderSize, kHeaderSize);
  s.InputKindMask = GetI32(b + 277);
  s.DrawMask = GetI32(b + 281);
  for (size_t i = 0; i < 4; ++i) s.ScreenScripts[i] = GetShort(b + kScreens + i * kScreenSize, kScreenSize);
  s.SceneReturnLabel = GetShort(b + 797, 128);
  s.SceneSkipAllowed = b[925];
  s.CursorVisible = b[926];
  s.CursorHideTime = GetI32(b + 927);
  s.FocusWeightAlong = GetI32(b + 931);
  s.FocusWeightAcross = GetI32(b + 935);
  objectLookup = GetI32(b + 939);
  s.FrameEventFlag = b[943];
  s.FlashFlag = b[944];
}

}  // namespace vnrun
