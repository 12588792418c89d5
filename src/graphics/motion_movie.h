// Motion movies (".m"): timed still frames used as an image source inside
// layered animations. TMotionMovie reads the container, seeks by frame or
// time and decodes one frame into a 32-bit picture; TARGB8888Movie lends
// that picture to a TARGB8888 through the image's frame and transparency
// hooks.
//
// File layout (little-endian; 8-byte chunk tags are skipped, not compared):
//   file header   tag, u32
//   sound         tag, u32, i32 length, u32, length bytes
//   movie header  tag, u32, u32 total ms, u32 frame count, u32, u32,
//                 u32 frame-data length
//   frame data    records (offsets count from the first one)
//   index         tag, u32, u32 count, count x (i32 frame, i32 offset)
// Frame record: i32 next delta, i32 previous delta, u32 picture id, u32,
// i32 picture back delta (0: the data is here), i32 data length, u32 type,
// data. Picture types: 0 JPEG, 1 grey JPEG, 2 JPEG + grey JPEG mask (each
// behind a u32 length), 16 BGR, 17 ARGB, 18 5-6-5, 19 4-4-4-4 (raw types
// start with u32 width, u32 height; rows top first, no padding).
//
// A damaged file never makes the reader read outside the stream, allocate
// more than its data describes or loop: walks that leave the frame data or
// run longer than the records there could be stop, and nothing is decoded.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/argb8888.h"
#include "graphics/jpeg_loader.h"

namespace vnrun {

class TStream;

enum class TMotionPictureType : uint32_t {
  Jpeg = 0,
  JpegGrey = 1,
  JpegMasked = 2,
  Bgr = 16,
  Argb = 17,
  Rgb565 = 18,
  Argb4444 = 19,
};

constexpr int kMotionRecordHeaderSize = 28;

struct TMotionMovieFileHeadder {
  uint32_t Value = 0;
};
struct TMotionMovieSound {
  uint32_t Value1 = 0;
  int32_t Length = 0;
  uint32_t Value2 = 0;
  std::vector<uint8_t> Data;
};
struct TMotionMovieMovie {
  uint32_t Value = 0;
  uint32_t TotalTime = 0;
  uint32_t FrameCount = 0;
  uint32_t Value2 = 0;
  uint32_t Value3 = 0;
  uint32_t FrameDataLength = 0;
};
struct TMotionMovieIndex {
  uint32_t Value = 0;
  struct TEntry {
    int32_t Frame = 0;
    int32_t Offset = 0;
  };
  std::vector<TEntry> Entries;
};

struct TMotionFrameRecord {
  int32_t NextDelta = 0;
  int32_t PreviousDelta = 0;
  uint32_t PictureId = 0;
  uint32_t Unused = 0;
  int32_t BackDelta = 0;
  int32_t DataLength = 0;
  uint32_t Type = 0;
};

class TMotionMovie {
 public:
  TMotionMovie();
  ~TMotionMovie();
  TMotionMovie(const TMotionMovie&) = delete;
  TMotionMovie& operator=(const TMotionMovie&) = delete;

  // Takes the stream; reads the headers and the index. Always true: a stream
  // that ends early keeps what was read.
  bool LoadFromStream(std::unique_ptr<TStream> stream);
  void Clear();

  int FrameCount() const { return static_cast<int>(std::min<uint32_t>(movie_.FrameCount, INT32_MAX)); }
  int TotalTime() const { return static_cast<int>(std::min<uint32_t>(movie_.TotalTime, INT32_MAX)); }
  int CurrentFrame() const { return currentFrame_; }

  void SeekFrame(int frame);
  void SeekTime(int milliseconds);
  // The frame picture, decoding the current frame's picture when it is not
  // in it yet; nullptr when the movie has no frames.
  TARGBBitmap* DecodeCurrentFrame();

  TARGBBitmap* Bitmap() { return bitmap_.get(); }
  bool Alpha() const { return alpha_; }
  int32_t PictureId() const { return pictureId_; }
  // Pictures decoded so far (for tests and statistics).
  int DecodeCount() const { return decodeCount_; }

  const TMotionMovieSound& Sound() const { return sound_; }
  const TMotionMovieIndex& Index() const { return index_; }

 private:
  bool ReadRecordHeader(int64_t offset, TMotionFrameRecord& record);
  // The index entry to start a walk to frame from; false: walk from frame 0.
  bool LookupIndex(int frame, int& entryFrame, int64_t& entryOffset) const;
  // Most records a walk may visit before it is taken as a cycle.
  int64_t WalkLimit() const;
  void DecodePicture(const TMotionFrameRecord& record, int64_t offset);
  void DecodeJpeg(const uint8_t* data, size_t size, bool mask);
  void DecodeRaw(TMotionPictureType type, const uint8_t* data, size_t size);
  void SetBitmapSize(int width, int height);

  std::unique_ptr<TARGBBitmap> bitmap_;
  int32_t pictureId_ = -1;
  int lastDecoded_ = -1;
  int currentFrame_ = 0;
  int64_t currentOffset_ = 0;
  bool positionValid_ = true;
  bool alpha_ = false;
  TJpegLoader jpeg_;
  std::vector<uint8_t> scratch_;
  int64_t frameDataStart_ = 0;
  std::unique_ptr<TStream> source_;
  TMotionMovieFileHeadder fileHeader_;
  TMotionMovieSound sound_;
  TMotionMovieMovie movie_;
  TMotionMovieIndex index_;
  int decodeCount_ = 0;
};

// A movie seen as an image: the compositor's frame hook seeks and decodes,
// and the image's serial moves exactly when the shown picture changes.
class TARGB8888Movie {
 public:
  TARGB8888Movie();
  ~TARGB8888Movie();
  TARGB8888Movie(const TARGB8888Movie&) = delete;
  TARGB8888Movie& operator=(const TARGB8888Movie&) = delete;

  // Takes the stream; false for a null one. Shows frame 0.
  bool LoadFromStream(std::unique_ptr<TStream> stream);
  // Copies size bytes of stream from its position (all the rest when size
  // is 0) and loads the copy.
  bool LoadFromStreamCopy(TStream* stream, int64_t size);
  void SetTime(int milliseconds);
  int TotalTime() const { return movie_->TotalTime(); }

  TARGB8888* Image() { return image_.get(); }
  TMotionMovie* Movie() { return movie_.get(); }

 private:
  std::unique_ptr<TARGB8888> image_;
  std::unique_ptr<TMotionMovie> movie_;
  uint32_t baseSerial_ = 0;
};

}  // namespace vnrun
