// Windows bitmap reader: OS/2 core and Windows info headers, 1/4/8-bit
// palettes (8 and 4 also run-length encoded), 16-bit 5-5-5 or bit fields,
// 24-bit, 32-bit plain or bit fields; bottom-up and top-down rows. Every size
// the header gives is checked against the bytes present before the picture
// is allocated. Alpha comes from the file only at 32 bits: from the alpha
// mask when there is one, else from the fourth byte unless a colour mask
// uses it; everything else takes the fill.
#include <algorithm>
#include <cstring>

#include "graphics/image_loading.h"
#include "graphics/loader_messages.h"
#include "graphics/pixel_rows.h"

namespace vnrun {

namespace {

using loader_msg::kBitmapFailed;

[[noreturn]] void Fail() { throw EImageDecodeError(kBitmapFailed); }

constexpr uint64_t kMaxPixels = uint64_t{1} << 28;
// Run-length data can describe many pixels with few bytes; more than this
// many pixels per byte is taken as a damaged header.
constexpr uint64_t kRlePixelsPerByte = 1024;

// The compression field of the bitmap header.
constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiAlphaBitfields = 6;

// One channel of a bit-field pixel, scaled to 0..255.
struct TChannel {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t max = 0;
  explicit TChannel(uint32_t m = 0) : mask(m) {
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    max = m >> shift;
  }
  uint32_t Get(uint32_t pixel) const {
    if (!max) return 0;
    const uint64_t v = (pixel & mask) >> shift;
    return static_cast<uint32_t>((v * 255 + max / 2) / max);
  }
};

class TBmpReader {
 public:
  TBmpReader(const uint8_t* data, size_t size, TAlphaFill fill) : data_(data), size_(size), fill_(fill) {}

  std::unique_ptr<TARGBBitmap> Read() {
    if (size_ < 14 + 12 || data_[0] != 'B' || data_[1] != 'M') Fail();
    const uint32_t offBits = LoadU32LE(data_ + 10);
    const uint32_t headerSize = LoadU32LE(data_ + 14);
    size_t paletteAt = 0;
    int paletteEntrySize = 4;
    uint32_t colours = 0;
    int64_t height = 0;
    if (headerSize == 12) {
      width_ = LoadU16LE(data_ + 18);
      height = LoadU16LE(data_ + 20);
      bits_ = LoadU16LE(data_ + 24);
      paletteAt = 14 + 12;
      paletteEntrySize = 3;
    } else if (headerSize >= 40 && headerSize <= size_ - 14) {
      width_ = static_cast<int32_t>(LoadU32LE(data_ + 18));
      height = static_cast<int32_t>(LoadU32LE(data_ + 22));
      bits_ = LoadU16LE(data_ + 28);
      compression_ = LoadU32LE(data_ + 30);
      colours = LoadU32LE(data_ + 46);
      paletteAt = 14 + headerSize;
      if (compression_ == kBiBitfields || compression_ == kBiAlphaBitfields) ReadMasks(headerSize, paletteAt);
    } else {
      Fail();
    }
    topDown_ = height < 0;
    height_ = topDown_ ? -height : height;
    if (width_ <= 0 || height_ <= 0 || static_cast<uint64_t>(width_) * height_ > kMaxPixels) Fail();

    switch (bits_) {
      case 1:
      case 4:
      case 8:
        if (compression_ != kBiRgb && !(compression_ == kBiRle8 && bits_ == 8) &&
            !(compression_ == kBiRle4 && bits_ == 4))
          Fail();
        ReadPalette(paletteAt, paletteEntrySize, colours, offBits);
        break;
      case 16:
      case 32:
        if (compression_ == kBiRgb) {
          if (bits_ == 16) red_ = TChannel(0x7C00), green_ = TChannel(0x03E0), blue_ = TChannel(0x001F);
        } else if (compression_ != kBiBitfields && compression_ != kBiAlphaBitfields) {
          Fail();
        }
        break;
      case 24:
        if (compression_ != kBiRgb) Fail();
        break;
      default:
        Fail();
    }

    // Pixels start at the file header's offset when that points past the
    // headers into the file; else right after the palette.
    size_t pixelsAt = paletteEnd_ ? paletteEnd_ : paletteAt;
    if (offBits >= paletteAt && offBits < size_) pixelsAt = offBits;
    if (pixelsAt > size_) Fail();
    const uint8_t* pixels = data_ + pixelsAt;
    const size_t available = size_ - pixelsAt;

    if (compression_ == kBiRle8 || compression_ == kBiRle4) {
      if (static_cast<uint64_t>(width_) * height_ > std::max<uint64_t>(available, 1) * kRlePixelsPerByte) Fail();
      return ReadRle(pixels, available);
    }
    const uint64_t stride = (static_cast<uint64_t>(width_) * bits_ + 31) / 32 * 4;
    if (stride * height_ > available) Fail();
    auto bitmap = std::make_unique<TARGBBitmap>(width_, height_, TARGBBitmap::TUninitialised{});
    bitmap->KnownOpaque = fill_ == TAlphaFill::Opaque && !StoresAlpha();
    for (int64_t r = 0; r < height_; ++r) {
      const int y = static_cast<int>(topDown_ ? r : height_ - 1 - r);
      ConvertRow(pixels + r * stride, bitmap->ScanLine(y));
    }
    return bitmap;
  }

 private:
  void ReadPalette(size_t at, int entrySize, uint32_t colours, uint32_t offBits) {
    const uint32_t full = 1u << bits_;
    uint32_t count = colours == 0 || colours > full ? full : colours;
    if (at > size_) Fail();
    // Writers that store a short palette say so through the pixel offset.
    if (offBits >= at && offBits < size_) count = std::min<uint32_t>(count, (offBits - at) / entrySize);
    // A palette cut short by the file keeps what is there (the rest black).
    count = static_cast<uint32_t>(std::min<size_t>(count, (size_ - at) / entrySize));
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* e = data_ + at + static_cast<size_t>(i) * entrySize;
      palette_[i] = static_cast<uint32_t>(fill_) | e[2] << 16 | e[1] << 8 | e[0];
    }
    for (uint32_t i = count; i < 256; ++i) palette_[i] = static_cast<uint32_t>(fill_);
    paletteEnd_ = at + static_cast<size_t>(count) * entrySize;
  }

  void ConvertRow(const uint8_t* src, uint32_t* dst) const {
    const uint32_t fill = static_cast<uint32_t>(fill_);
    const int w = static_cast<int>(width_);
    switch (bits_) {
      case 1:
        for (int x = 0; x < w; ++x) dst[x] = palette_[(src[x >> 3] >> (7 - (x & 7))) & 1];
        break;
      case 4:
        for (int x = 0; x < w; ++x) dst[x] = palette_[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15];
        break;
      case 8:
        for (int x = 0; x < w; ++x) dst[x] = palette_[src[x]];
        break;
      case 16:
        // Only a 32-bit picture has alpha of its own; an alpha mask here is
        // ignored.
        for (int x = 0; x < w; ++x) dst[x] = BitfieldColour(LoadU16LE(src + 2 * x)) | fill;
        break;
      case 24:
        if (fill_ == TAlphaFill::Opaque) {
          PixelRowKernels().BgrToArgb(dst, src, w);
          break;
        }
        for (int x = 0; x < w; ++x) {
          const uint8_t* p = src + 3 * x;
          dst[x] = fill | p[2] << 16 | p[1] << 8 | p[0];
        }
        break;
      case 32:
        if (compression_ == kBiRgb || (red_.mask == 0xFF0000 && green_.mask == 0xFF00 && blue_.mask == 0xFF &&
                                       (alpha_.mask == 0 || alpha_.mask == 0xFF000000u))) {
          std::memcpy(dst, src, static_cast<size_t>(w) * 4);
        } else if (alpha_.mask) {
          for (int x = 0; x < w; ++x) {
            const uint32_t v = LoadU32LE(src + 4 * x);
            dst[x] = alpha_.Get(v) << 24 | BitfieldColour(v);
          }
        } else if (ColourCoversTopByte()) {
          // The fourth byte holds colour, so the file stores no alpha.
          for (int x = 0; x < w; ++x) dst[x] = BitfieldColour(LoadU32LE(src + 4 * x)) | fill;
        } else {
          for (int x = 0; x < w; ++x) {
            const uint32_t v = LoadU32LE(src + 4 * x);
            dst[x] = (v & 0xFF000000u) | BitfieldColour(v);
          }
        }
        break;
    }
  }

  uint32_t BitfieldColour(uint32_t v) const { return red_.Get(v) << 16 | green_.Get(v) << 8 | blue_.Get(v); }

  bool ColourCoversTopByte() const { return ((red_.mask | green_.mask | blue_.mask) & 0xFF000000u) != 0; }

  // Whether the picture's alpha comes from the file rather than the fill.
  bool StoresAlpha() const {
    return bits_ == 32 && (compression_ == kBiRgb || alpha_.mask != 0 || !ColourCoversTopByte());
  }

  // Bit-field masks: a 40-byte header is followed by a block of three masks
  // (four with an alpha mask); longer headers hold them at the same place,
  // the alpha mask from 56 bytes on. A header too short for the masks its
  // compression needs is damaged. A 64-byte header is OS/2's, whose
  // compression 3 is Huffman coding, not bit fields.
  void ReadMasks(uint32_t headerSize, size_t& paletteAt) {
    constexpr size_t kMasksAt = 14 + 40;
    const bool withAlpha = compression_ == kBiAlphaBitfields;
    const size_t masksEnd = kMasksAt + (withAlpha ? 16 : 12);
    if (headerSize == 40) {
      paletteAt = masksEnd;
      if (paletteAt > size_) Fail();
    } else if (headerSize == 64 || 14 + headerSize < masksEnd) {
      Fail();
    }
    red_ = TChannel(LoadU32LE(data_ + kMasksAt));
    green_ = TChannel(LoadU32LE(data_ + kMasksAt + 4));
    blue_ = TChannel(LoadU32LE(data_ + kMasksAt + 8));
    if (withAlpha || headerSize >= 56) alpha_ = TChannel(LoadU32LE(data_ + kMasksAt + 12));
  }

  // Run-length rows are always bottom-up. Pixels no code reaches keep
  // colour 0 of the palette.
  std::unique_ptr<TARGBBitmap> ReadRle(const uint8_t* src, size_t size) {
    if (topDown_) Fail();
    auto bitmap = std::make_unique<TARGBBitmap>(width_, height_);
    const int w = static_cast<int>(width_), h = static_cast<int>(height_);
    std::fill_n(bitmap->Bits(), bitmap->PixelCount(), palette_[0]);
    const bool four = compression_ == kBiRle4;
    int x = 0, row = 0;  // row counts from the bottom
    size_t i = 0;
    auto put = [&](uint8_t index) {
      if (x < w && row < h) bitmap->ScanLine(h - 1 - row)[x] = palette_[index];
      ++x;
    };
    while (i + 1 < size && row < h) {
      const uint8_t count = src[i], value = src[i + 1];
      i += 2;
      if (count > 0) {
        for (int k = 0; k < count; ++k) put(four ? ((k & 1) ? value & 15 : value >> 4) : value);
        continue;
      }
      if (value == 0) {  // end of line
        x = 0;
        ++row;
      } else if (value == 1) {  // end of bitmap
        break;
      } else if (value == 2) {  // delta
        if (i + 1 >= size) break;
        x += src[i];
        row += src[i + 1];
        i += 2;
      } else {  // a literal run of value pixels, padded to a 16-bit boundary
        const size_t bytes = four ? (value + 1u) / 2 : value;
        if (bytes > size - i) break;
        for (int k = 0; k < value; ++k) put(four ? ((k & 1) ? src[i + k / 2] & 15 : src[i + k / 2] >> 4) : src[i + k]);
        i += (bytes + 1) & ~size_t{1};
      }
    }
    return bitmap;
  }

  const uint8_t* data_;
  size_t size_;
  TAlphaFill fill_;
  int64_t width_ = 0;
  int64_t height_ = 0;
  bool topDown_ = false;
  int bits_ = 0;
  uint32_t compression_ = kBiRgb;
  TChannel red_, green_, blue_, alpha_;
  uint32_t palette_[256] = {};
  size_t paletteEnd_ = 0;
};

}  // namespace

std::unique_ptr<TARGBBitmap> DecodeBmpBitmap(const uint8_t* data, size_t size, TAlphaFill fill) {
  if (!data) Fail();
  return TBmpReader(data, size, fill).Read();
}

}  // namespace vnrun
