/*
 * Parses a motion movie and decodes its frames into one reused bitmap. LoadFromStream reads the
 * tagged header, sound, movie and index chunks and notes where the frame data begins. Frames are
 * records inside the frame data, linked by signed offset deltas. SeekFrame walks
 * NextDelta/PreviousDelta from the nearest index entry or the current frame. DecodeCurrentFrame
 * follows BackDelta to the record that carries a picture and decodes it, from JPEG through
 * TJpegLoader callbacks or from raw pixels. TARGB8888Movie shows that bitmap as a TARGB8888 whose
 * frame hook calls SetTime and whose serial follows the picture id.
 */
#include "graphics/motion_movie.h"

#include <cstdlib>
#include <cstring>

#include "foundation/stream.h"
#include "graphics/image_loading.h"
#include "graphics/pixel_rows.h"

namespace vnrun {

namespace {

// Each chunk opens with an 8-byte tag that is read and discarded unchecked.
constexpr size_t kTagSize = 8;

void SkipTag(TStream& stream) {
  uint8_t tag[kTagSize];
  stream.ReadBuffer(tag, sizeof tag);
}

}  // namespace

// ---------------------------------------------------------------- TMotionMovie

TMotionMovie::TMotionMovie() : bitmap_(std::make_unique<TARGBBitmap>()) {}
TMotionMovie::~TMotionMovie() = default;

// Frame 0 is taken to sit at offset 0 of the frame data, so the position starts valid.
// lastDecoded_ and pictureId_ at -1 force the next decode.
void TMotionMovie::Clear() {
  source_.reset();
  fileHeader_ = {};
  sound_ = {};
  movie_ = {};
  index_ = {};
  pictureId_ = -1;
  lastDecoded_ = -1;
  currentFrame_ = 0;
  currentOffset_ = 0;
  positionValid_ = true;
  alpha_ = false;
  frameDataStart_ = 0;
  *bitmap_ = TARGBBitmap();
}

bool TMotionMovie::LoadFromStream(std::unique_ptr<TStream> stream) {
  Clear();
  source_ = std::move(stream);
  // A null stream leaves an empty movie and still answers true.
  if (!source_) return true;
  TStream& s = *source_;
  try {
    s.SetPosition(0);
    SkipTag(s);
    fileHeader_.Value = s.ReadU32();
    SkipTag(s);
    sound_.Value1 = s.ReadU32();
    sound_.Length = s.ReadI32();
    sound_.Value2 = s.ReadU32();
    // The length is checked against the bytes left before resizing, so a damaged length cannot
    // allocate more than the file holds.
    if (sound_.Length > 0) {
      if (sound_.Length > s.Remaining()) throw EStreamError("sound chunk");
      sound_.Data.resize(static_cast<size_t>(sound_.Length));
      s.ReadBuffer(sound_.Data.data(), sound_.Data.size());
    }
    SkipTag(s);
    movie_.Value = s.ReadU32();
    movie_.TotalTime = s.ReadU32();
    movie_.FrameCount = s.ReadU32();
    movie_.Value2 = s.ReadU32();
    movie_.Value3 = s.ReadU32();
    movie_.FrameDataLength = s.ReadU32();
    // Record offsets count from frameDataStart_. While it is 0, ReadRecordHeader refuses every
    // record.
    frameDataStart_ = s.Position();
    if (static_cast<int64_t>(movie_.FrameDataLength) > s.Remaining()) throw EStreamError("frame data");
    s.Seek(movie_.FrameDataLength, TSeekOrigin::Current);
    SkipTag(s);
    index_.Value = s.ReadU32();
    const uint32_t count = s.ReadU32();
    // Each index entry is two 32-bit values, 8 bytes.
    if (static_cast<int64_t>(count) * 8 > s.Remaining()) throw EStreamError("index");
    index_.Entries.resize(count);
    for (auto& entry : index_.Entries) {
      entry.Frame = s.ReadI32();
      entry.Offset = s.ReadI32();
    }
  } catch (const EStreamError&) {
    // A stream that ends early keeps what was read.
  }
  // Leaves the stream at the start of the frame data, if that was reached.
  if (frameDataStart_ > 0) s.SetPosition(frameDataStart_);
  return true;
}

int64_t TMotionMovie::WalkLimit() const {
  // A walk that visits more records than the frame data present can hold
  // goes round in a circle.
  int64_t bytes = movie_.FrameDataLength;
  // In a truncated file, fewer bytes than FrameDataLength may be present.
  if (source_) bytes = std::min<int64_t>(bytes, source_->Size() - frameDataStart_);
  // For example, with FrameCount 10 and bytes for only 3 records, the limit is 4.
  const int64_t records = std::max<int64_t>(bytes, 0) / kMotionRecordHeaderSize + 1;
  return std::min<int64_t>(records, FrameCount());
}

bool TMotionMovie::ReadRecordHeader(int64_t offset, TMotionFrameRecord& record) {
  // The whole header must lie inside the declared frame data. A short read also fails.
  if (!source_ || frameDataStart_ == 0 || offset < 0 ||
      offset + kMotionRecordHeaderSize > static_cast<int64_t>(movie_.FrameDataLength))
    return false;
  uint8_t raw[kMotionRecordHeaderSize];
  source_->SetPosition(frameDataStart_ + offset);
  if (source_->Read(raw, sizeof raw) != sizeof raw) return false;
  // The deltas are signed, which lets a walk go backwards.
  record.NextDelta = static_cast<int32_t>(LoadU32LE(raw));
  record.PreviousDelta = static_cast<int32_t>(LoadU32LE(raw + 4));
  record.PictureId = LoadU32LE(raw + 8);
  record.Unused = LoadU32LE(raw + 12);
  record.BackDelta = static_cast<int32_t>(LoadU32LE(raw + 16));
  record.DataLength = static_cast<int32_t>(LoadU32LE(raw + 20));
  record.Type = LoadU32LE(raw + 24);
  return true;
}

bool TMotionMovie::LookupIndex(int frame, int& entryFrame, int64_t& entryOffset) const {
  const auto& e = index_.Entries;
  const int count = static_cast<int>(std::min<size_t>(e.size(), INT32_MAX));
  if (count < 2) return false;
  // Entries are taken to be evenly spaced by the gap between the first two. The guess starts one
  // entry early, and the scan moves forward.
  const int64_t step = std::llabs(static_cast<int64_t>(e[1].Frame) - e[0].Frame);
  if (step == 0) return false;  // not a usable index: walk the records
  int64_t i = std::clamp<int64_t>(frame / step - 1, 0, count - 1);
  while (i < count && e[i].Frame <= frame) ++i;
  if (i >= count) {
    i = count - 1;
  } else {
    const int64_t before = std::max<int64_t>(i - 1, 0);
    // Example: entries at frames 0, 10, 20, 30 and frame 23 give a guess of i = 1. The scan stops
    // at 30, then picks 20 because |20-23| < |30-23|.
    if (std::llabs(static_cast<int64_t>(e[before].Frame) - frame) <
        std::llabs(static_cast<int64_t>(e[i].Frame) - frame))
      i = before;
  }
  entryFrame = e[i].Frame;
  entryOffset = e[i].Offset;
  return true;
}

void TMotionMovie::SeekFrame(int frame) {
  const int count = FrameCount();
  // An empty movie clamps every request to frame 0.
  frame = std::clamp(frame, 0, std::max(count - 1, 0));
  if (frame == currentFrame_ && positionValid_) return;
  int walkFrame = 0;
  int64_t offset = 0;
  if (!LookupIndex(frame, walkFrame, offset)) walkFrame = 0, offset = 0;
  // The current position wins when it is nearer. Going from frame 21 to 23 with an index entry at
  // 20, the walk starts at 21.
  if (positionValid_ &&
      std::llabs(static_cast<int64_t>(currentFrame_) - frame) < std::llabs(static_cast<int64_t>(walkFrame) - frame)) {
    walkFrame = currentFrame_;
    offset = currentOffset_;
  }
  currentFrame_ = frame;
  // If the walk fails, currentFrame_ holds the target while positionValid_ stays false.
  // DecodeCurrentFrame then keeps the old picture, and the next seek cannot start from here.
  positionValid_ = false;
  const int64_t limit = WalkLimit();
  TMotionFrameRecord record;
  // The WalkLimit cap ends a chain of deltas that loops.
  for (int64_t steps = 0; walkFrame != frame; ++steps) {
    if (steps >= limit || !ReadRecordHeader(offset, record)) return;
    if (walkFrame < frame) {
      offset += record.NextDelta;
      ++walkFrame;
    } else {
      offset += record.PreviousDelta;
      --walkFrame;
    }
  }
  currentOffset_ = offset;
  positionValid_ = true;
}

void TMotionMovie::SeekTime(int milliseconds) {
  // TotalTime is read as signed, so a value with its top bit set counts as no duration.
  const int64_t total = static_cast<int32_t>(movie_.TotalTime);
  if (total <= 0) {
    SeekFrame(0);
    return;
  }
  const int64_t t = std::clamp<int64_t>(milliseconds, 0, total);
  // Example: 120 frames, 4000 ms and t = 1000 give frame 30. t = total gives 120, which SeekFrame
  // clamps to 119.
  SeekFrame(static_cast<int>(std::min<int64_t>(static_cast<int64_t>(movie_.FrameCount) * t / total, INT32_MAX)));
}

TARGBBitmap* TMotionMovie::DecodeCurrentFrame() {
  if (FrameCount() <= 0) return nullptr;
  if (currentFrame_ == lastDecoded_) return bitmap_.get();
  // Set before the checks, so a frame that fails is not retried on every call.
  lastDecoded_ = currentFrame_;
  if (!positionValid_) return bitmap_.get();
  int64_t offset = currentOffset_;
  TMotionFrameRecord record;
  const int64_t limit = WalkLimit();
  // Follows BackDelta to the record holding the picture, where BackDelta is 0. This loop allows
  // one more read than the limit.
  for (int64_t steps = 0;; ++steps) {
    if (steps > limit || !ReadRecordHeader(offset, record)) return bitmap_.get();
    if (record.BackDelta == 0) break;
    offset += record.BackDelta;
  }
  // Frames that share a picture id decode it only once.
  if (static_cast<int32_t>(record.PictureId) != pictureId_) {
    pictureId_ = static_cast<int32_t>(record.PictureId);
    DecodePicture(record, offset);
  }
  return bitmap_.get();
}

void TMotionMovie::DecodePicture(const TMotionFrameRecord& record, int64_t offset) {
  const int64_t at = offset + kMotionRecordHeaderSize;
  // The picture bytes must lie within both the declared frame data and, just below, the actual
  // stream.
  if (record.DataLength < 0 || at + record.DataLength > static_cast<int64_t>(movie_.FrameDataLength)) return;
  // The picture's bytes: straight from memory when the movie is in memory.
  const uint8_t* data = nullptr;
  const size_t size = static_cast<size_t>(record.DataLength);
  const int64_t position = frameDataStart_ + at;
  if (position + record.DataLength > source_->Size()) return;
  // A memory stream is read in place. Otherwise scratch_ is reused as a buffer.
  if (auto* memory = dynamic_cast<TMemoryStream*>(source_.get())) {
    data = memory->Memory() + position;
  } else {
    scratch_.resize(size);
    source_->SetPosition(position);
    if (source_->Read(scratch_.data(), size) != size) return;
    data = scratch_.data();
  }
  const auto type = static_cast<TMotionPictureType>(record.Type);
  // Only known picture types are counted; the default branch undoes the increment.
  ++decodeCount_;
  switch (type) {
    case TMotionPictureType::Jpeg:
    case TMotionPictureType::JpegGrey:
      alpha_ = false;
      DecodeJpeg(data, size, false);
      break;
    case TMotionPictureType::JpegMasked: {
      alpha_ = true;
      // Layout: a u32 colour length, the colour JPEG, a u32 mask length, then the mask JPEG.
      // Example: size 100 and colourLength 60 give maskAt 64 and allow a mask of at most 32 bytes.
      if (size < 4) return;
      const uint32_t colourLength = LoadU32LE(data);
      if (colourLength > size - 4) return;
      // The colour goes first, because its header sizes the bitmap that the mask's rows then write
      // alpha into.
      DecodeJpeg(data + 4, colourLength, false);
      const size_t maskAt = 4 + static_cast<size_t>(colourLength);
      if (size - maskAt < 4) return;
      const uint32_t maskLength = LoadU32LE(data + maskAt);
      if (maskLength > size - maskAt - 4) return;
      DecodeJpeg(data + maskAt + 4, maskLength, true);
      break;
    }
    case TMotionPictureType::Bgr:
    case TMotionPictureType::Argb:
    case TMotionPictureType::Rgb565:
    case TMotionPictureType::Argb4444:
      alpha_ = type == TMotionPictureType::Argb || type == TMotionPictureType::Argb4444;
      DecodeRaw(type, data, size);
      break;
    default:
      --decodeCount_;
      break;
  }
}

void TMotionMovie::SetBitmapSize(int width, int height) {
  // The bitmap is reallocated only when the size changes.
  if (bitmap_->Width() != width || bitmap_->Height() != height) *bitmap_ = TARGBBitmap(width, height);
}

void TMotionMovie::DecodeJpeg(const uint8_t* data, size_t size, bool mask) {
  TARGBBitmap& bitmap = *bitmap_;
  const TPixelRowKernels& k = PixelRowKernels();
  if (mask) {
    // The mask has no header callback, so its own size never resizes the bitmap. Its rows are cut
    // to the shared width, and rows below the bitmap are ignored.
    jpeg_.OnHeader = nullptr;
    jpeg_.OnColourRow = nullptr;
    // The mask's grey rows go into the alpha bytes of the rectangle the two
    // pictures share.
    jpeg_.OnGreyRow = [&bitmap, &k, this](const uint8_t* row, int y) {
      if (y < bitmap.Height()) k.GreyToAlpha(bitmap.ScanLine(y), row, std::min(bitmap.Width(), jpeg_.Width()));
    };
  } else {
    // The header resizes the bitmap before the first row arrives.
    jpeg_.OnHeader = [this](int width, int height, TJpegLoader::TPixelFormat) { SetBitmapSize(width, height); };
    jpeg_.OnColourRow = [&bitmap, &k](const uint8_t* row, int y) {
      k.BgrToArgb(bitmap.ScanLine(y), row, bitmap.Width());
    };
    jpeg_.OnGreyRow = [&bitmap, &k](const uint8_t* row, int y) {
      k.GreyToArgb(bitmap.ScanLine(y), row, bitmap.Width());
    };
  }
  // Rows delivered before a rejection stay in the bitmap. An exception thrown by a callback
  // propagates from here.
  jpeg_.Decode(data, size);
}

void TMotionMovie::DecodeRaw(TMotionPictureType type, const uint8_t* data, size_t size) {
  if (size < 8) return;
  const int32_t width = static_cast<int32_t>(LoadU32LE(data));
  const int32_t height = static_cast<int32_t>(LoadU32LE(data + 4));
  // Bytes per pixel: 3 for Bgr, 4 for Argb, 2 for Rgb565 and Argb4444, after an 8-byte
  // width/height header.
  const int bytesPerPixel = type == TMotionPictureType::Bgr ? 3 : type == TMotionPictureType::Argb ? 4 : 2;
  if (width < 0 || height < 0) return;
  if (width == 0 || height == 0) {  // an empty picture: no rows to walk
    SetBitmapSize(0, 0);
    return;
  }
  const uint64_t stride = static_cast<uint64_t>(width) * bytesPerPixel;
  // The 64-bit product cannot wrap. Every row must fit in the bytes after the header.
  if (stride * static_cast<uint64_t>(height) > size - 8) return;
  SetBitmapSize(width, height);
  const TPixelRowKernels& k = PixelRowKernels();
  // Rows are converted pixel by pixel whatever the width's parity, so an odd
  // width of the paired types writes nothing past its row.
  const uint8_t* src = data + 8;
  for (int y = 0; y < height; ++y, src += stride) {
    uint32_t* dst = bitmap_->ScanLine(y);
    switch (type) {
      case TMotionPictureType::Bgr:
        k.BgrToArgb(dst, src, width);
        break;
      case TMotionPictureType::Argb:
        // An Argb row of width*4 bytes is exactly one bitmap row, so it is copied unchanged.
        std::memcpy(dst, src, stride);
        break;
      case TMotionPictureType::Rgb565:
        k.Rgb565ToArgb(dst, src, width);
        break;
      default:
        k.Argb4444ToArgb(dst, src, width);
        break;
    }
  }
}

// ---------------------------------------------------------------- TARGB8888Movie

TARGB8888Movie::TARGB8888Movie()
    : image_(std::make_unique<TARGB8888>()), movie_(std::make_unique<TMotionMovie>()), baseSerial_(image_->Serial()) {
  // The image's frame hook drives the movie, and its transparency follows the alpha flag of the
  // last decoded picture.
  image_->OnSetFrame = [this](int milliseconds) { SetTime(milliseconds); };
  image_->OnIsTransparent = [this] { return movie_->Alpha(); };
}

// Detaches the image, so it no longer points at the movie's bitmap once the movie is gone.
TARGB8888Movie::~TARGB8888Movie() { image_->SetExternalBitmap(nullptr); }

bool TARGB8888Movie::LoadFromStream(std::unique_ptr<TStream> stream) {
  if (!stream) return false;
  movie_->Clear();
  image_->SetExternalBitmap(movie_->Bitmap());
  movie_->LoadFromStream(std::move(stream));
  movie_->SeekFrame(0);
  movie_->DecodeCurrentFrame();
  image_->SetExternalBitmap(movie_->Bitmap());
  // Each new picture id gives a new serial, while frames that share a picture keep theirs.
  image_->SetSerial(baseSerial_ + static_cast<uint32_t>(movie_->PictureId()));
  return true;
}

bool TARGB8888Movie::LoadFromStreamCopy(TStream* stream, int64_t size) {
  if (!stream) return false;
  auto copy = std::make_unique<TMemoryStream>();
  // A size of 0 or less copies the rest of the stream. The copy lets the movie read frames later
  // without the source stream, and in place.
  TStreamBytes bytes(*stream, size > 0 ? size : -1);
  copy->WriteBuffer(bytes.Data(), bytes.Size());
  copy->SetPosition(0);
  return LoadFromStream(std::move(copy));
}

void TARGB8888Movie::SetTime(int milliseconds) {
  movie_->SeekTime(milliseconds);
  movie_->DecodeCurrentFrame();
  // Reattached after every decode, as in LoadFromStream.
  image_->SetExternalBitmap(movie_->Bitmap());
  image_->SetSerial(baseSerial_ + static_cast<uint32_t>(movie_->PictureId()));
}

}  // namespace vnrun
