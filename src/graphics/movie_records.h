// The saved records of the two movie players, written field by field in
// little-endian: the movie player's 156 bytes and the Flash player's 2198.
// Reading checks nothing but the length; the players confine what they read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vnrun {

class TStream;

inline constexpr size_t kMovieRecordSize = 156;
inline constexpr size_t kFlashRecordSize = 2198;
// The names the records hold: a length byte and up to 127 bytes.
inline constexpr size_t kMovieNameBytes = 127;

struct TMovieRecord {
  int32_t Left = 0;  // game-screen coordinates
  int32_t Top = 0;
  int32_t Width = 200;
  int32_t Height = 200;
  std::string Name;   // as the script gave it
  int32_t State = 0;  // 0 stopped, 1 paused, 2 running
  int32_t Volume = 255;
  int32_t PositionMs = 0;

  void Write(TStream& out) const;
  // Throws EStreamError when the stream ends first.
  void Read(TStream& in);
};

struct TFlashRecord {
  uint8_t State = 0;  // 0 no movie, 1 loaded, 2 playing
  std::string Name;
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Frame = 0;

  void Write(TStream& out) const;
  void Read(TStream& in);
};

// A name as the records keep it: cut at the last whole Shift-JIS character
// within 127 bytes.
std::string MovieRecordName(std::string_view name);

}  // namespace vnrun
