/*
 * Converts a scroll bar's saved state to its fixed little-endian record and back. Encode zeroes
 * the whole record, then writes each int32 at a fixed offset and each name as one length byte
 * followed by up to 127 bytes. Decode reads the same offsets and holds the maximum, value, click
 * delay and remaining times to the ranges the header states.
 */
#include "screen/scroll_bar_state.h"

#include <algorithm>
#include <cstring>

#include "foundation/stream.h"

namespace vnrun {
namespace {

// Upper bound of the click delay read back, in frames.
constexpr int32_t kMaxClickDelay = 4;

void PutI32(uint8_t* bytes, size_t at, int32_t v) { StoreU32LE(bytes + at, static_cast<uint32_t>(v)); }
int32_t GetI32(const uint8_t* bytes, size_t at) { return static_cast<int32_t>(LoadU32LE(bytes + at)); }

// A name field is one length byte at `at`, then the bytes; the thumb name at 20 ends at 148 (20 +
// 1 + 127), where the bar name begins, which in turn ends at 276, where Value sits.
void PutName(uint8_t* bytes, size_t at, const std::string& name) {
  const size_t n = std::min(name.size(), TScrollBarState::kNameField);
  bytes[at] = static_cast<uint8_t>(n);
  std::memcpy(bytes + at + 1, name.data(), n);
}

// A length byte above the field, say 200, reads as 127, so the copy never leaves the field.
std::string GetName(const uint8_t* bytes, size_t at) {
  const size_t n = std::min<size_t>(bytes[at], TScrollBarState::kNameField);
  return std::string(reinterpret_cast<const char*>(bytes + at + 1), n);
}

}  // namespace

void TScrollBarState::Encode(uint8_t* bytes) const {
  // Zeroing first leaves the gaps no field names (284..567, byte 580, 631..705) and the unused
  // tail of each name field at zero.
  std::memset(bytes, 0, kSize);
  PutI32(bytes, 0, X);
  PutI32(bytes, 4, Y);
  PutI32(bytes, 8, Z);
  PutI32(bytes, 12, Alpha);
  PutI32(bytes, 16, Vertical ? 1 : 0);
  PutName(bytes, 20, ThumbName);
  PutName(bytes, 148, BarName);
  PutI32(bytes, 276, Value);
  PutI32(bytes, 280, Maximum);
  PutI32(bytes, 568, InputMask);
  PutI32(bytes, 572, DrawMask);
  PutI32(bytes, 576, ClickDelay);
  PutI32(bytes, 581, MoveStartX);
  PutI32(bytes, 585, MoveStartY);
  PutI32(bytes, 589, MoveStartZ);
  PutI32(bytes, 593, MoveTargetX);
  PutI32(bytes, 597, MoveTargetY);
  PutI32(bytes, 601, MoveTargetZ);
  PutI32(bytes, 605, MoveRemaining);
  PutI32(bytes, 609, MoveDuration);
  PutI32(bytes, 613, AlphaStart);
  PutI32(bytes, 617, AlphaTarget);
  PutI32(bytes, 621, FadeRemaining);
  PutI32(bytes, 625, FadeDuration);
  bytes[629] = EaseKind;
  bytes[630] = Locked ? 1 : 0;
}

void TScrollBarState::Decode(const uint8_t* bytes) {
  X = GetI32(bytes, 0);
  Y = GetI32(bytes, 4);
  Z = GetI32(bytes, 8);
  Alpha = GetI32(bytes, 12);
  Vertical = GetI32(bytes, 16) != 0;
  ThumbName = GetName(bytes, 20);
  BarName = GetName(bytes, 148);
  // Maximum is read before Value so the clamp uses the corrected bound: a stored maximum 0 becomes
  // 1, and a stored value 7 then becomes 1.
  Maximum = std::max(GetI32(bytes, 280), 1);
  Value = std::clamp(GetI32(bytes, 276), 0, Maximum);
  InputMask = GetI32(bytes, 568);
  DrawMask = GetI32(bytes, 572);
  ClickDelay = std::clamp(GetI32(bytes, 576), 0, kMaxClickDelay);
  MoveStartX = GetI32(bytes, 581);
  MoveStartY = GetI32(bytes, 585);
  MoveStartZ = GetI32(bytes, 589);
  MoveTargetX = GetI32(bytes, 593);
  MoveTargetY = GetI32(bytes, 597);
  MoveTargetZ = GetI32(bytes, 601);
  // A negative remaining time reads as 0; durations are taken as stored.
  MoveRemaining = std::max(GetI32(bytes, 605), 0);
  MoveDuration = GetI32(bytes, 609);
  AlphaStart = GetI32(bytes, 613);
  AlphaTarget = GetI32(bytes, 617);
  FadeRemaining = std::max(GetI32(bytes, 621), 0);
  FadeDuration = GetI32(bytes, 625);
  EaseKind = bytes[629];
  Locked = bytes[630] != 0;
}

}  // namespace vnrun
