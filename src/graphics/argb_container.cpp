// The ".argb" container: a colour image and an optional mask image whose
// green channel becomes the alpha channel.
#include <algorithm>
#include <cstring>

#include "graphics/image_loading.h"

namespace vnrun {

namespace {

constexpr char kSignature[] = "argbsavedata1";
constexpr size_t kHeaderSize = 25;

bool SignatureMatches(const uint8_t* field) {
  // Up to the first zero byte of the 16-byte field, any letter case.
  size_t n = 0;
  while (n < 16 && field[n]) ++n;
  if (n != sizeof kSignature - 1) return false;
  for (size_t i = 0; i < n; ++i) {
    uint8_t c = field[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c - 'A' + 'a');
    if (c != static_cast<uint8_t>(kSignature[i])) return false;
  }
  return true;
}

struct TBlock {
  const uint8_t* data = nullptr;
  size_t size = 0;
  bool Present() const { return data != nullptr; }
};

}  // namespace

void MergeGreenMask(TARGBBitmap& colour, const TARGBBitmap& mask) {
  const int w = std::min(colour.Width(), mask.Width());
  const int h = std::min(colour.Height(), mask.Height());
  for (int y = 0; y < h; ++y) {
    uint32_t* dst = colour.ScanLine(y);
    const uint32_t* src = mask.ScanLine(y);
    for (int x = 0; x < w; ++x) dst[x] |= (src[x] >> 8) << 24;
  }
}

std::unique_ptr<TARGBBitmap> ReadARGBContainer(const uint8_t* data, size_t size, int& kind) {
  kind = -1;
  if (!data || size < 16 || !SignatureMatches(data)) return nullptr;
  if (size < kHeaderSize) throw EImageDecodeError("argb header");
  kind = data[16];
  const int32_t firstLength = static_cast<int32_t>(LoadU32LE(data + 17));
  const int32_t secondLength = static_cast<int32_t>(LoadU32LE(data + 21));
  // Each block must lie wholly inside the data.
  size_t at = kHeaderSize;
  TBlock first, second;
  if (firstLength > 0) {
    if (static_cast<size_t>(firstLength) > size - at) throw EImageDecodeError("argb block");
    first = {data + at, static_cast<size_t>(firstLength)};
    at += first.size;
  }
  if (secondLength > 0) {
    if (static_cast<size_t>(secondLength) > size - at) throw EImageDecodeError("argb block");
    second = {data + at, static_cast<size_t>(secondLength)};
  }

  switch (kind) {
    case 0:
      return first.Present() ? DecodeBmpBitmap(first.data, first.size, TAlphaFill::Clear) : nullptr;
    case 1:
      return first.Present() ? DecodePngBitmap(first.data, first.size, TPngAlpha::Channel) : nullptr;
    case 2:
    case 3:
    case 4:
      break;
    default:
      return nullptr;
  }
  if (!first.Present() || !second.Present()) return nullptr;
  // A JPEG that libjpeg rejects has been reported already; the container
  // then shows nothing, as a rejected JPEG of its own would.
  std::unique_ptr<TARGBBitmap> colour = kind == 4 ? DecodePngBitmap(first.data, first.size, TPngAlpha::Clear)
                                                  : DecodeJpegBitmap(first.data, first.size, TAlphaFill::Clear);
  if (!colour) return nullptr;
  std::unique_ptr<TARGBBitmap> mask = kind == 3 ? DecodePngBitmap(second.data, second.size, TPngAlpha::Channel)
                                                : DecodeJpegBitmap(second.data, second.size, TAlphaFill::Clear);
  if (!mask) return nullptr;
  MergeGreenMask(*colour, *mask);
  return colour;
}

std::unique_ptr<TARGBBitmap> ReadARGBContainer(TStream* stream, int& kind) {
  kind = -1;
  if (!stream) return nullptr;
  TStreamBytes bytes(*stream);
  return ReadARGBContainer(bytes.Data(), bytes.Size(), kind);
}

}  // namespace vnrun
