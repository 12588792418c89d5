/*
 * Serializes TImageState into its fixed save-record layout and back. Encode wraps the caller's
 * buffer in a TBlockWriter, which zero-fills all kSize bytes first, then stores each field at a
 * fixed offset; Decode reads the same offsets through a TBlockReader. Integers go through
 * StoreU32LE and LoadU32LE, booleans take one byte, and texts take a length byte followed by their
 * bytes. Encode and Decode must use identical offsets field by field, since neither side records
 * where a field lives.
 */
#include "screen/image_state.h"

#include <algorithm>
#include <cstring>

#include "foundation/stream.h"

namespace vnrun {
namespace {

// Where the eight image names live: 1 and 2 sit with the position fields,
// 3..5 and 6..8 were added in two later rounds.
constexpr std::array<size_t, kImageNameCount> kNameOffsets = {2082, 2210, 2728, 2856, 2984, 3186, 3314, 3442};
// Each user text takes 64 bytes (a length byte plus 63), so the four run from 2443 to 2698 and
// AlignX follows at 2699; the names likewise step by 128 (a length byte plus 127).
constexpr std::array<size_t, kImageUserCount> kUserTextOffsets = {2443, 2507, 2571, 2635};

class TBlockWriter {
 public:
  // Zero-filling the whole block means every byte no field writes is stored as zero, such as the
  // tail after offset 3570 and the bytes between LipSyncGain and VolumeType.
  explicit TBlockWriter(uint8_t* bytes) : bytes_(bytes) { std::memset(bytes_, 0, TImageState::kSize); }
  void U8(size_t at, uint8_t v) { bytes_[at] = v; }
  void I32(size_t at, int32_t v) { StoreU32LE(bytes_ + at, static_cast<uint32_t>(v)); }
  void Text(size_t at, size_t field, const std::string& text) {
    // A longer text is cut to the field: a 200-byte name stores length 127 and its first 127
    // bytes, and the bytes after a short text stay zero from the constructor.
    const size_t n = std::min(text.size(), field);
    bytes_[at] = static_cast<uint8_t>(n);
    std::memcpy(bytes_ + at + 1, text.data(), n);
  }

 private:
  uint8_t* bytes_;
};

class TBlockReader {
 public:
  explicit TBlockReader(const uint8_t* bytes) : bytes_(bytes) {}
  uint8_t U8(size_t at) const { return bytes_[at]; }
  int32_t I32(size_t at) const { return static_cast<int32_t>(LoadU32LE(bytes_ + at)); }
  std::string Text(size_t at, size_t field) const {
    const size_t n = std::min<size_t>(bytes_[at], field);
    return std::string(reinterpret_cast<const char*>(bytes_ + at + 1), n);
  }

 private:
  const uint8_t* bytes_;
};

}  // namespace

void TImageState::Encode(uint8_t* bytes) const {
  TBlockWriter w(bytes);
  w.U8(0, Visible ? 1 : 0);
  w.U8(1, Enabled ? 1 : 0);
  w.I32(2, Volume);
  w.I32(6, State);
  // 256 layers of 4 bytes each: clocks fill 10..1033 and waits fill 1034..2057, which is why X
  // starts at 2058.
  for (size_t i = 0; i < kImageLayerCount; ++i) {
    w.I32(10 + 4 * i, LayerClocks[i]);
    w.I32(1034 + 4 * i, LayerWaits[i]);
  }
  w.I32(2058, X);
  w.I32(2062, Y);
  w.I32(2066, Z);
  w.I32(2070, Alpha);
  w.I32(2074, StreamChannel);
  w.I32(2078, EffectChannel);
  // Names 1 and 2 sit at 2082 and 2210, right after EffectChannel; the other six are spread over
  // the later offsets in kNameOffsets.
  for (size_t i = 0; i < kImageNameCount; ++i) w.Text(kNameOffsets[i], kImageNameField, ImageNames[i]);
  w.I32(2338, HitX1);
  w.I32(2342, HitY1);
  w.I32(2346, HitX2);
  w.I32(2350, HitY2);
  w.I32(2354, MouseX);
  w.I32(2358, MouseY);
  w.I32(2362, MouseRectX1);
  w.I32(2366, MouseRectY1);
  w.I32(2370, MouseRectX2);
  w.I32(2374, MouseRectY2);
  w.I32(2378, MoveStartX);
  w.I32(2382, MoveStartY);
  w.I32(2386, MoveStartZ);
  w.I32(2390, MoveTargetX);
  w.I32(2394, MoveTargetY);
  w.I32(2398, MoveTargetZ);
  w.I32(2402, MoveRemaining);
  w.I32(2406, MoveDuration);
  w.I32(2410, AlphaStart);
  w.I32(2414, AlphaTarget);
  w.I32(2418, FadeRemaining);
  w.I32(2422, FadeDuration);
  w.U8(2426, EaseKind);
  // Values and texts share one loop but land in separate runs: values at 2427..2442, texts from
  // 2443 in 64-byte steps.
  for (size_t i = 0; i < kImageUserCount; ++i) {
    w.I32(2427 + 4 * i, UserValues[i]);
    w.Text(kUserTextOffsets[i], kImageUserTextField, UserTexts[i]);
  }
  w.I32(2699, AlignX);
  w.I32(2703, AlignY);
  w.I32(2707, InputMask);
  w.I32(2711, DrawMask);
  w.I32(2715, ClickX);
  w.I32(2719, ClickY);
  w.I32(2723, ReportedState);
  w.U8(2727, Paused ? 1 : 0);
  // One byte per memory slot at 3112..3119, directly after the fifth name's field (2984 + 128).
  for (size_t i = 0; i < kImageMemorySlots; ++i) w.U8(3112 + i, MemoryImagePresent[i]);
  w.I32(3120, Speed);
  w.U8(3124, SoundSync ? 1 : 0);
  w.I32(3125, SyncLoopLength);
  w.I32(3129, SyncLoopStart);
  w.I32(3133, LipSyncGain);
  w.I32(3142, VolumeType);
  w.I32(3146, ShakeStrength);
  w.I32(3150, ScaleX);
  w.I32(3154, ScaleXStart);
  w.I32(3158, ScaleXTarget);
  w.I32(3162, ScaleY);
  w.I32(3166, ScaleYStart);
  w.I32(3170, ScaleYTarget);
  w.I32(3174, Rotation);
  w.I32(3178, RotationStart);
  w.I32(3182, RotationTarget);
  // Extended lies directly past the eighth name's field (3442 + 128).
  w.U8(3570, Extended);
}

// Mirrors Encode. Every field is assigned from the block, so no value from before the call
// survives, and bytes Encode leaves zero are never read.
void TImageState::Decode(const uint8_t* bytes) {
  const TBlockReader r(bytes);
  Visible = r.U8(0) != 0;
  Enabled = r.U8(1) != 0;
  Volume = r.I32(2);
  State = r.I32(6);
  for (size_t i = 0; i < kImageLayerCount; ++i) {
    LayerClocks[i] = r.I32(10 + 4 * i);
    LayerWaits[i] = r.I32(1034 + 4 * i);
  }
  X = r.I32(2058);
  Y = r.I32(2062);
  Z = r.I32(2066);
  Alpha = r.I32(2070);
  StreamChannel = r.I32(2074);
  EffectChannel = r.I32(2078);
  for (size_t i = 0; i < kImageNameCount; ++i) ImageNames[i] = r.Text(kNameOffsets[i], kImageNameField);
  HitX1 = r.I32(2338);
  HitY1 = r.I32(2342);
  HitX2 = r.I32(2346);
  HitY2 = r.I32(2350);
  MouseX = r.I32(2354);
  MouseY = r.I32(2358);
  MouseRectX1 = r.I32(2362);
  MouseRectY1 = r.I32(2366);
  MouseRectX2 = r.I32(2370);
  MouseRectY2 = r.I32(2374);
  MoveStartX = r.I32(2378);
  MoveStartY = r.I32(2382);
  MoveStartZ = r.I32(2386);
  MoveTargetX = r.I32(2390);
  MoveTargetY = r.I32(2394);
  MoveTargetZ = r.I32(2398);
  MoveRemaining = r.I32(2402);
  MoveDuration = r.I32(2406);
  AlphaStart = r.I32(2410);
  AlphaTarget = r.I32(2414);
  FadeRemaining = r.I32(2418);
  FadeDuration = r.I32(2422);
  EaseKind = r.U8(2426);
  for (size_t i = 0; i < kImageUserCount; ++i) {
    UserValues[i] = r.I32(2427 + 4 * i);
    UserTexts[i] = r.Text(kUserTextOffsets[i], kImageUserTextField);
  }
  AlignX = r.I32(2699);
  AlignY = r.I32(2703);
  InputMask = r.I32(2707);
  DrawMask = r.I32(2711);
  ClickX = r.I32(2715);
  ClickY = r.I32(2719);
  ReportedState = r.I32(2723);
  // Any nonzero byte reads as true, not just 1.
  Paused = r.U8(2727) != 0;
  for (size_t i = 0; i < kImageMemorySlots; ++i) MemoryImagePresent[i] = r.U8(3112 + i);
  Speed = r.I32(3120);
  SoundSync = r.U8(3124) != 0;
  SyncLoopLength = r.I32(3125);
  SyncLoopStart = r.I32(3129);
  LipSyncGain = r.I32(3133);
  VolumeType = r.I32(3142);
  ShakeStrength = r.I32(3146);
  ScaleX = r.I32(3150);
  ScaleXStart = r.I32(3154);
  ScaleXTarget = r.I32(3158);
  ScaleY = r.I32(3162);
  ScaleYStart = r.I32(3166);
  ScaleYTarget = r.I32(3170);
  Rotation = r.I32(3174);
  RotationStart = r.I32(3178);
  RotationTarget = r.I32(3182);
  Extended = r.U8(3570);
}

}  // namespace vnrun
