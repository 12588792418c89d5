// Writes motion movies (".m") for the tests; the engine itself only reads
// them. Records are laid out one after another in frame order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vnrun::test {

struct TMotionFrameSpec {
  uint32_t pictureId = 0;
  uint32_t type = 0;
  std::string data;    // the picture data (empty for a frame that shows another's picture)
  int pictureOf = -1;  // frame whose record holds this frame's picture; -1: its own
};

struct TMotionMovieSpec {
  uint32_t totalTime = 0;
  std::vector<TMotionFrameSpec> frames;
  int indexStep = 0;  // an index entry every indexStep frames (from frame 0); 0: no index entries
  std::string sound;
};

struct TMotionMovieFile {
  std::string bytes;
  std::vector<int32_t> offsets;  // record offset of each frame in the frame data
  size_t frameDataStart = 0;     // where the frame data begins in bytes
};

TMotionMovieFile WriteMotionMovie(const TMotionMovieSpec& spec);

// Picture data of the raw types: u32 width, u32 height, then the rows.
std::string MotionRawPicture(int width, int height, const std::string& rows);
// Picture data of type 2: the colour JPEG and the mask JPEG behind their lengths.
std::string MotionMaskedPicture(const std::string& colourJpeg, const std::string& maskJpeg);

}  // namespace vnrun::test
