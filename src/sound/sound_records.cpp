/*
 * Each record is packed into a fixed-size zeroed byte array at fixed offsets, with the
 * length-prefixed name first, and written in one piece. Read takes in the whole record before it
 * checks any field, then keeps either every field or none, falling back to the defaults. A
 * rejected record therefore still moves the stream past its full size, so the next record stays
 * aligned.
 */
#include "sound/sound_records.h"

#include <cmath>
#include <cstring>

namespace vnrun {

namespace {

// A length byte and up to 127 bytes in a 128-byte field; longer names are cut.
void WriteName(uint8_t* field, const std::string& name) {
  // Names longer than 127 bytes are cut. No terminator is written, and the rest of the field keeps
  // the zeroes the record started with.
  const size_t n = std::min(name.size(), kRecordNameMax);
  field[0] = static_cast<uint8_t>(n);
  std::memcpy(field + 1, name.data(), n);
}

bool ReadName(const uint8_t* field, std::string* name) {
  // A length byte above 127 can only come from corrupt data.
  if (field[0] > kRecordNameMax) return false;
  name->assign(reinterpret_cast<const char*>(field + 1), field[0]);
  return true;
}

// The bits are copied through memcpy to reinterpret the value without breaking the aliasing rules.
float LoadF32LE(const uint8_t* p) {
  const uint32_t bits = LoadU32LE(p);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

void StoreF32LE(uint8_t* p, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  StoreU32LE(p, bits);
}

int32_t LoadI32(const uint8_t* p) { return static_cast<int32_t>(LoadU32LE(p)); }
void StoreI32(uint8_t* p, int32_t v) { StoreU32LE(p, static_cast<uint32_t>(v)); }

bool InRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

}  // namespace

void TEffectRecord::Write(TStream& out) const {
  // The multi-byte fields sit at odd offsets (state is one byte at 132, so group starts at 133),
  // which is why they are stored byte by byte. Bytes 146 to 273 stay zero.
  uint8_t r[kEffectRecordSize] = {};
  WriteName(r, name);
  StoreI32(r + 128, volume);
  r[132] = state;
  StoreI32(r + 133, group);
  StoreI32(r + 137, option);
  r[141] = fromStream;
  StoreI32(r + 142, pan);
  out.WriteBuffer(r, sizeof r);
}

bool TEffectRecord::Read(TStream& in) {
  uint8_t r[kEffectRecordSize];
  // The full 274 bytes are consumed before validation, even when the record is then rejected.
  in.ReadBuffer(r, sizeof r);
  TEffectRecord x;
  bool ok = ReadName(r, &x.name);
  x.volume = LoadI32(r + 128);
  x.state = r[132];
  x.group = LoadI32(r + 133);
  x.option = LoadI32(r + 137);
  x.fromStream = r[141];
  x.pan = LoadI32(r + 142);
  ok = ok && InRange(x.volume, 0, 255) && x.state <= 3 && InRange(x.group, 0, 255) && x.fromStream <= 1 &&
       InRange(x.pan, -10000, 10000);
  *this = ok ? x : TEffectRecord{};
  return ok;
}

void TStreamRecord::Write(TStream& out) const {
  uint8_t r[kStreamRecordSize] = {};
  WriteName(r, name);
  StoreI32(r + 128, volume);
  StoreI32(r + 132, fadeTime);
  StoreI32(r + 136, skipSilence);
  StoreI32(r + 140, seekPosition);
  r[144] = state;
  // The 256 four-byte band gains fill offsets 145 to 1168, so group starts at 1169. After
  // agcFloor, bytes 1197 to 1312 stay zero.
  for (size_t i = 0; i < 256; ++i) StoreF32LE(r + 145 + 4 * i, bands[i]);
  StoreI32(r + 1169, group);
  StoreI32(r + 1173, option);
  StoreI32(r + 1177, agcLimit);
  StoreF32LE(r + 1181, decoderTime);
  StoreI32(r + 1185, agcTime);
  StoreI32(r + 1189, agcGain);
  StoreI32(r + 1193, agcFloor);
  out.WriteBuffer(r, sizeof r);
}

bool TStreamRecord::Read(TStream& in) {
  uint8_t r[kStreamRecordSize];
  in.ReadBuffer(r, sizeof r);
  TStreamRecord x;
  bool ok = ReadName(r, &x.name);
  x.volume = LoadI32(r + 128);
  x.fadeTime = LoadI32(r + 132);
  x.skipSilence = LoadI32(r + 136);
  x.seekPosition = LoadI32(r + 140);
  x.state = r[144];
  for (size_t i = 0; i < 256; ++i) {
    x.bands[i] = LoadF32LE(r + 145 + 4 * i);
    // A gain is a factor of 0 upwards; 16 is far beyond any curve.
    ok = ok && std::isfinite(x.bands[i]) && x.bands[i] >= 0 && x.bands[i] <= 16;
  }
  x.group = LoadI32(r + 1169);
  x.option = LoadI32(r + 1173);
  x.agcLimit = LoadI32(r + 1177);
  x.decoderTime = LoadF32LE(r + 1181);
  x.agcTime = LoadI32(r + 1185);
  x.agcGain = LoadI32(r + 1189);
  x.agcFloor = LoadI32(r + 1193);
  // decoderTime counts seconds and must be below 1e7. The AGC values and volume are bytes from 0
  // to 255.
  ok = ok && InRange(x.volume, 0, 255) && x.fadeTime >= 0 && x.skipSilence >= 0 && x.seekPosition >= 0 &&
       x.state <= 3 && InRange(x.group, 0, 255) && InRange(x.agcLimit, 0, 255) && std::isfinite(x.decoderTime) &&
       x.decoderTime >= 0 && x.decoderTime < 1e7f && x.agcTime >= 0 && InRange(x.agcGain, 0, 255) &&
       InRange(x.agcFloor, 0, 255);
  *this = ok ? x : TStreamRecord{};
  return ok;
}

}  // namespace vnrun
