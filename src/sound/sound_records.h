// The fixed-size channel records the sound layer writes into save data:
// 274 bytes per effect channel, 1313 per stream channel, little-endian.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "foundation/stream.h"

namespace vnrun {

constexpr size_t kEffectRecordSize = 274;
constexpr size_t kStreamRecordSize = 1313;
constexpr size_t kRecordNameMax = 127;

struct TEffectRecord {
  std::string name;
  int32_t volume = 255;
  uint8_t state = 0;  // 0 empty, 1 loaded, 2 playing once, 3 playing looped
  int32_t group = 0;
  int32_t option = 0;
  uint8_t fromStream = 0;
  int32_t pan = 0;

  void Write(TStream& out) const;
  // Reads one record (throws EStreamError when truncated); false when a field
  // is out of range, and the record is then reset to empty.
  bool Read(TStream& in);
};

struct TStreamRecord {
  std::string name;
  int32_t volume = 255;
  int32_t fadeTime = 0;
  int32_t skipSilence = 0;
  int32_t seekPosition = 0;
  uint8_t state = 0;
  std::array<float, 256> bands;
  int32_t group = 0;
  int32_t option = 0;
  int32_t agcLimit = 0;
  float decoderTime = 0;
  int32_t agcTime = 0;
  int32_t agcGain = 0;
  int32_t agcFloor = 0;

  TStreamRecord() { bands.fill(1.0f); }
  void Write(TStream& out) const;
  bool Read(TStream& in);
};

}  // namespace vnrun
