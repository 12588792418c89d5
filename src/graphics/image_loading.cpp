// The decoders the image type chooses by extension, and the byte views they
// read from.
#include "graphics/image_loading.h"

#include <algorithm>
#include <cstring>

namespace vnrun {

size_t TByteSpanStream::Read(void* buffer, size_t count) {
  // A read at or past the end copies nothing and returns 0. Seek clamps pos_ to at most size_, so
  // size_ - pos_ never wraps.
  const size_t n = std::min(count, size_ - pos_);
  if (n) std::memcpy(buffer, data_ + pos_, n);
  pos_ += n;
  return n;
}

int64_t TByteSpanStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == TSeekOrigin::Begin ? 0 : origin == TSeekOrigin::Current ? Position() : Size();
  // The target is clamped to [0, Size()]: Seek(-5, Begin) lands at 0 and Seek(10, End) lands at
  // Size().
  pos_ = static_cast<size_t>(std::clamp<int64_t>(base + offset, 0, Size()));
  return Position();
}

TStreamBytes::TStreamBytes(TStream& stream, int64_t limit) {
  const int64_t position = stream.Position();
  // A position past the end gives a count of 0, not a negative one.
  int64_t count = std::max<int64_t>(stream.Size() - position, 0);
  if (limit >= 0) count = std::min(count, limit);
  const uint8_t* memory = nullptr;
  if (auto* m = dynamic_cast<TMemoryStream*>(&stream))
    memory = m->Memory();
  else if (auto* s = dynamic_cast<TByteSpanStream*>(&stream))
    memory = s->Memory();
  // The view points into the stream's own buffer and lives only as long as that buffer. The Seek
  // moves the stream past the bytes, as a Read would.
  if (memory) {
    data_ = memory + position;
    size_ = static_cast<size_t>(count);
    stream.Seek(count, TSeekOrigin::Current);
    return;
  }
  copy_.resize(static_cast<size_t>(count));
  // size_ is what Read delivered, which can be less than count.
  size_ = stream.Read(copy_.data(), copy_.size());
  data_ = copy_.data();
}

namespace {

std::unique_ptr<TARGBBitmap> LoadBmp(TStream& stream) {
  TStreamBytes bytes(stream);
  return DecodeBmpBitmap(bytes.Data(), bytes.Size(), TAlphaFill::Opaque);
}
std::unique_ptr<TARGBBitmap> LoadJpeg(TStream& stream) {
  TStreamBytes bytes(stream);
  return DecodeJpegBitmap(bytes.Data(), bytes.Size(), TAlphaFill::Opaque);
}
std::unique_ptr<TARGBBitmap> LoadPng(TStream& stream) {
  TStreamBytes bytes(stream);
  return DecodePngBitmap(bytes.Data(), bytes.Size(), TPngAlpha::Channel);
}
std::unique_ptr<TARGBBitmap> LoadArgb(TStream& stream) {
  TStreamBytes bytes(stream);
  int kind = -1;
  return ReadARGBContainer(bytes.Data(), bytes.Size(), kind);
}

}  // namespace

std::vector<std::pair<std::string, TARGBDecoder>> ARGBStandardDecoders() {
  return {{".bmp", LoadBmp}, {".jpg", LoadJpeg}, {".png", LoadPng}, {".argb", LoadArgb}};
}

bool LoadImageEntry(TARGB8888& image, TStream* stream, int64_t size, const std::string& name) {
  if (!stream) return false;
  const int64_t start = stream->Position();
  // With no size, the decoder sees the rest of the stream, and the stream is not repositioned
  // afterwards.
  if (size <= 0) return image.LoadFromStream(stream, name);
  bool result = false;
  {
    // For start 100 and size 40, the stream ends at 140 whether the decoder read fewer bytes,
    // returned false or threw.
    TStreamBytes bytes(*stream, size);
    TByteSpanStream entry(bytes.Data(), bytes.Size());
    try {
      result = image.LoadFromStream(&entry, name);
    } catch (...) {
      stream->SetPosition(start + size);
      throw;
    }
  }
  stream->SetPosition(start + size);
  return result;
}

}  // namespace vnrun
