/*
 * Lays out a motion movie byte by byte: an MMFILE header, a SOUND block, a MOVIE block of frame
 * records and an INDEX block, with every number a little-endian u32. All record offsets are worked
 * out first, because each record stores distances to its neighbours and to the record whose
 * picture it shows.
 */
#include "support/motion_movie_writer.h"

namespace vnrun::test {

namespace {

void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

}  // namespace

TMotionMovieFile WriteMotionMovie(const TMotionMovieSpec& spec) {
  TMotionMovieFile file;
  const size_t n = spec.frames.size();
  int32_t at = 0;
  for (const auto& frame : spec.frames) {
    file.offsets.push_back(at);
    // Each record is a 28-byte head of seven u32 plus its data, so frames of 10 and 0 bytes sit at
    // offsets 0 and 38.
    at += 28 + static_cast<int32_t>(frame.data.size());
  }
  std::string frames;
  for (size_t i = 0; i < n; ++i) {
    const auto& frame = spec.frames[i];
    const int32_t self = file.offsets[i];
    // Distances are taken from this record and wrap as u32 when negative: the second frame above
    // stores 0 - 38, which is 0xFFFFFFDA, as its previous-record distance.
    Put32(frames, static_cast<uint32_t>(i + 1 < n ? file.offsets[i + 1] - self : 0));
    Put32(frames, static_cast<uint32_t>(i > 0 ? file.offsets[i - 1] - self : 0));
    Put32(frames, frame.pictureId);
    Put32(frames, 0);
    // Gives a distance of 0 when the frame holds its own picture; otherwise pictureOf must be the
    // index of an existing frame.
    Put32(frames, static_cast<uint32_t>(frame.pictureOf >= 0 ? file.offsets[frame.pictureOf] - self : 0));
    Put32(frames, static_cast<uint32_t>(frame.data.size()));
    Put32(frames, frame.type);
    frames += frame.data;
  }

  std::string& s = file.bytes;
  s += "MMFILE  ";
  Put32(s, 1);
  s += "SOUND   ";
  Put32(s, 0);
  Put32(s, static_cast<uint32_t>(spec.sound.size()));
  Put32(s, 0);
  s += spec.sound;
  s += "MOVIE   ";
  Put32(s, 0);
  Put32(s, spec.totalTime);
  Put32(s, static_cast<uint32_t>(n));
  Put32(s, 0);
  Put32(s, 0);
  Put32(s, static_cast<uint32_t>(frames.size()));
  // Recorded so that tests can find record i at frameDataStart + offsets[i].
  file.frameDataStart = s.size();
  s += frames;
  s += "INDEX   ";
  Put32(s, 0);
  std::string entries;
  uint32_t count = 0;
  // Entries go to frames 0, indexStep, 2 * indexStep and so on; with 5 frames and a step of 2 they
  // are 0, 2 and 4, and count is 3.
  if (spec.indexStep > 0)
    for (size_t i = 0; i < n; i += spec.indexStep, ++count) {
      Put32(entries, static_cast<uint32_t>(i));
      Put32(entries, static_cast<uint32_t>(file.offsets[i]));
    }
  Put32(s, count);
  s += entries;
  return file;
}

std::string MotionRawPicture(int width, int height, const std::string& rows) {
  std::string s;
  Put32(s, static_cast<uint32_t>(width));
  Put32(s, static_cast<uint32_t>(height));
  return s + rows;
}

std::string MotionMaskedPicture(const std::string& colourJpeg, const std::string& maskJpeg) {
  std::string s;
  Put32(s, static_cast<uint32_t>(colourJpeg.size()));
  s += colourJpeg;
  Put32(s, static_cast<uint32_t>(maskJpeg.size()));
  return s + maskJpeg;
}

}  // namespace vnrun::test
