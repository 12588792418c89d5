/*
 * Serialises the movie and Flash player records field by field through TStream. Both records carry
 * their name in a fixed 128-byte field: a length byte followed by up to 127 name bytes. The movie
 * record comes to 16 + 128 + 12 = 156 bytes. The Flash record ends in a zero block that is written
 * and then read back unused.
 */
#include "graphics/movie_records.h"

#include <algorithm>
#include <cstring>

#include "foundation/sjis.h"
#include "foundation/stream.h"

namespace vnrun {

namespace {

// This brings the Flash record to 2198 bytes: 1 state byte + 128 name bytes + 20 for five ints +
// 2049.
constexpr size_t kFlashPadding = 2049;

void WriteName(TStream& out, const std::string& name) {
  // Zero-filled, so the bytes past the name are written as zeros.
  uint8_t field[1 + kMovieNameBytes] = {};
  const std::string kept = MovieRecordName(name);
  field[0] = static_cast<uint8_t>(kept.size());
  std::memcpy(field + 1, kept.data(), kept.size());
  out.WriteBuffer(field, sizeof field);
}

std::string ReadName(TStream& in) {
  uint8_t field[1 + kMovieNameBytes];
  in.ReadBuffer(field, sizeof field);
  // A stored length above 127 is capped, and the name is cut again exactly as on writing.
  const size_t n = std::min<size_t>(field[0], kMovieNameBytes);
  return MovieRecordName(std::string_view(reinterpret_cast<const char*>(field + 1), n));
}

}  // namespace

std::string MovieRecordName(std::string_view name) {
  std::string kept(CutMBCSBytes(name, kMovieNameBytes));
  // A lead byte whose second byte is missing is no character.
  for (size_t i = 0; i < kept.size(); ++i) {
    // The scan steps over each lead byte together with its follower. A lead byte left in the last
    // place has lost its partner and is dropped, so the name ends on a whole character.
    if (!IsMBCSLeadByte(kept[i])) continue;
    if (i + 1 == kept.size()) kept.pop_back();
    ++i;
  }
  return kept;
}

void TMovieRecord::Write(TStream& out) const {
  out.WriteI32(Left);
  out.WriteI32(Top);
  out.WriteI32(Width);
  out.WriteI32(Height);
  WriteName(out, Name);
  out.WriteI32(State);
  out.WriteI32(Volume);
  out.WriteI32(PositionMs);
}

void TMovieRecord::Read(TStream& in) {
  Left = in.ReadI32();
  Top = in.ReadI32();
  Width = in.ReadI32();
  Height = in.ReadI32();
  Name = ReadName(in);
  State = in.ReadI32();
  Volume = in.ReadI32();
  PositionMs = in.ReadI32();
}

void TFlashRecord::Write(TStream& out) const {
  out.WriteU8(State);
  WriteName(out, Name);
  out.WriteI32(Left);
  out.WriteI32(Top);
  out.WriteI32(Width);
  out.WriteI32(Height);
  out.WriteI32(Frame);
  const uint8_t zeros[kFlashPadding] = {};
  out.WriteBuffer(zeros, sizeof zeros);
}

void TFlashRecord::Read(TStream& in) {
  State = in.ReadU8();
  Name = ReadName(in);
  Left = in.ReadI32();
  Top = in.ReadI32();
  Width = in.ReadI32();
  Height = in.ReadI32();
  Frame = in.ReadI32();
  uint8_t padding[kFlashPadding];
  in.ReadBuffer(padding, sizeof padding);
}

}  // namespace vnrun
