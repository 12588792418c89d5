// Loading pictures from game files.
//
// The one entry point is TARGB8888::LoadFromStream (stream, name): the
// lower-cased extension of name chooses the decoder (".bmp", ".jpg", ".png",
// ".argb"), the decoder reads the picture from the stream's current position
// to its end (that position is the start a decoder "rewinds" to) and the image
// owns the result. Its answers:
//   - false: the stream is null (the image is left as it was);
//   - true with an empty image: an extension without a decoder, a ".argb"
//     with a wrong signature or kind, or a JPEG that libjpeg rejects (that one
//     also reports kJpegFailureMessage through the JPEG failure reporter);
//   - EARGBLoadError (message: name + "の読み込みに失敗しました"): a broken
//     bitmap, PNG or container; the image is left empty.
// To load a picture that sits inside a larger stream (an entry of an
// animation file), use GImageCache()->Acquire (stream, size, name) or
// LoadImageEntry below: either one shows the decoder only those size bytes.
//
// The decoders below work on bytes in memory and are what the image's
// decoder hook (ARGBSetDecoder) calls; they are public for the container, the
// movie reader, tests and fuzzers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/stream.h"
#include "graphics/argb8888.h"

namespace vnrun {

// A file that a decoder cannot read.
class EImageDecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A read-only stream over bytes owned by someone else.
class TByteSpanStream : public TStream {
 public:
  TByteSpanStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void*, size_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() const override { return static_cast<int64_t>(size_); }
  int64_t Position() const override { return static_cast<int64_t>(pos_); }
  const uint8_t* Memory() const { return data_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// The bytes of a stream from its position on, at most limit of them (all
// when limit < 0), without copying when the stream lives in memory. The
// stream is left after them.
class TStreamBytes {
 public:
  TStreamBytes(TStream& stream, int64_t limit = -1);
  const uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }

 private:
  std::vector<uint8_t> copy_;
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// Alpha of pixels whose file has none: 255 for a picture of its own, 0 for
// the colour image inside a container (its mask supplies the alpha).
enum class TAlphaFill : uint32_t { Opaque = 0xFF000000u, Clear = 0 };

// Windows bitmap: 1, 4, 8 (also RLE), 16, 24, 32 bits (also bit fields),
// OS/2 and Windows headers, bottom-up and top-down. A 32-bit bitmap keeps its
// stored alpha (its alpha mask's bits, else its fourth byte where no colour
// mask takes that byte); every other pixel gets the fill. Throws
// EImageDecodeError.
std::unique_ptr<TARGBBitmap> DecodeBmpBitmap(const uint8_t* data, size_t size, TAlphaFill fill);
// What a decoded PNG's alpha bytes hold.
enum class TPngAlpha {
  Channel,       // the alpha channel; 255 without one (a tRNS colour is ignored)
  Clear,         // 0 everywhere: the colour image inside a container
  Transparency,  // the alpha channel or the tRNS colour, as desktop viewers show it
};
// PNG, optionally behind a 4-byte prefix. Throws EImageDecodeError.
std::unique_ptr<TARGBBitmap> DecodePngBitmap(const uint8_t* data, size_t size, TPngAlpha alpha);
// JPEG at full size. nullptr when libjpeg rejects it (the failure is
// reported through the JPEG failure reporter, see jpeg_loader.h).
std::unique_ptr<TARGBBitmap> DecodeJpegBitmap(const uint8_t* data, size_t size, TAlphaFill fill);

// The ".argb" container. nullptr for a wrong signature, an unknown kind or a
// missing block (kind is set once the signature matched, else -1); throws
// EImageDecodeError for a block that does not fit or a broken bitmap or PNG.
std::unique_ptr<TARGBBitmap> ReadARGBContainer(const uint8_t* data, size_t size, int& kind);
std::unique_ptr<TARGBBitmap> ReadARGBContainer(TStream* stream, int& kind);

// ORs the mask's green byte into the colour image's alpha over the rectangle
// the two images share (top-left aligned).
void MergeGreenMask(TARGBBitmap& colour, const TARGBBitmap& mask);

// The standard decoders by extension; the image's decoder table starts with
// these.
std::vector<std::pair<std::string, TARGBDecoder>> ARGBStandardDecoders();

// Loads the picture of one entry: size bytes of stream from its position (to
// the end when size is 0 or less); the stream is left after the entry. Same answers
// as TARGB8888::LoadFromStream.
bool LoadImageEntry(TARGB8888& image, TStream* stream, int64_t size, const std::string& name);

}  // namespace vnrun
