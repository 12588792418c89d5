/*
 * Decodes a Windows icon file. It reads the directory, picks one entry, and decodes it as a PNG
 * when the entry starts with the PNG signature, otherwise as a device-independent bitmap. The
 * bitmap path puts a made-up bitmap file header in front of the entry so the general BMP decoder
 * reads the colour part. It then clears alpha wherever the 1-bit mask that follows is set.
 */
#include "graphics/icon_reader.h"

#include <cstring>
#include <vector>

#include "graphics/image_loading.h"

namespace vnrun {

namespace {

uint32_t U16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A bitmap entry: the info header says twice the height (colours, then the
// 1-bit mask). A file header in front makes it a bitmap file of the colours.
std::unique_ptr<TARGBBitmap> DecodeDib(const uint8_t* dib, size_t size) {
  if (size < 40) return nullptr;
  const uint32_t headerSize = U32(dib);
  const int32_t width = static_cast<int32_t>(U32(dib + 4));
  const int32_t doubled = static_cast<int32_t>(U32(dib + 8));
  const uint32_t bits = U16(dib + 14);
  const uint32_t colours = U32(dib + 32);
  if (headerSize < 40 || headerSize > size || width <= 0 || width > 1024 || doubled <= 0 || doubled > 2048 ||
      doubled % 2 != 0)
    return nullptr;
  const int32_t height = doubled / 2;
  // For 8 bits or fewer, the palette has the stored colour count or 2^bits entries (4-bit with a
  // count of 0 gives 16 entries, or 64 bytes); deeper images use only the stored count.
  const uint32_t paletteEntries = bits <= 8 ? (colours ? colours : 1u << bits) : colours;
  if (paletteEntries > 256) return nullptr;
  const size_t colourOffset = headerSize + paletteEntries * 4;
  std::vector<uint8_t> file(14 + size);
  file[0] = 'B';
  file[1] = 'M';
  Put32(&file[2], static_cast<uint32_t>(file.size()));
  Put32(&file[10], static_cast<uint32_t>(14 + colourOffset));
  std::memcpy(&file[14], dib, size);
  // The height is overwritten with the halved value so the BMP decoder reads only the colour rows
  // and not the mask.
  Put32(&file[14 + 8], static_cast<uint32_t>(height));
  std::unique_ptr<TARGBBitmap> picture = DecodeBmpBitmap(file.data(), file.size(), TAlphaFill::Opaque);
  if (!picture || picture->Width() != width || picture->Height() != height) return nullptr;
  // 32-bit entries keep the alpha the decoder produced and skip the mask.
  if (bits == 32) return picture;
  // The mask: 1 bit a pixel, rows of whole 32-bit words, bottom-up; a set
  // bit is transparent.
  const size_t colourRow = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  // For example, width 32 at 4 bits gives colour rows of 16 bytes and mask rows of 4 bytes.
  const size_t maskRow = ((static_cast<size_t>(width) + 31) / 32) * 4;
  const size_t maskOffset = colourOffset + colourRow * static_cast<size_t>(height);
  // A mask that does not fit inside the entry is ignored, and the picture is returned without it.
  if (maskOffset > size || maskRow * static_cast<size_t>(height) > size - maskOffset) return picture;
  for (int32_t y = 0; y < height; ++y) {
    // Mask rows are bottom-up, so picture row y reads mask row height-1-y; within a byte the most
    // significant bit is the leftmost pixel.
    const uint8_t* row = dib + maskOffset + maskRow * static_cast<size_t>(height - 1 - y);
    uint32_t* out = picture->ScanLine(y);
    for (int32_t x = 0; x < width; ++x)
      if (row[x / 8] & (0x80 >> (x % 8))) out[x] &= 0x00FFFFFFu;
  }
  return picture;
}

}  // namespace

std::unique_ptr<TARGBBitmap> DecodeIconBitmap(const uint8_t* data, size_t size) {
  // Requires a reserved word of 0 and a type of 1, followed by a full 16-byte directory entry per
  // image after the 6-byte header.
  if (!data || size < 6 || U16(data) != 0 || U16(data + 2) != 1) return nullptr;
  const uint32_t count = U16(data + 4);
  if (count == 0 || 6 + static_cast<size_t>(count) * 16 > size) return nullptr;
  // The largest picture, the deepest among equals.
  int best = -1;
  uint64_t bestArea = 0;
  uint32_t bestBits = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = data + 6 + i * 16;
    const uint64_t w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
    const uint32_t bits = U16(e + 6);
    const uint32_t length = U32(e + 8), offset = U32(e + 12);
    // Entries that are empty or whose data would run past the end are skipped; on an exact tie of
    // area and depth the earlier entry stays.
    if (offset > size || length > size - offset || length == 0) continue;
    if (best < 0 || w * h > bestArea || (w * h == bestArea && bits > bestBits)) {
      best = static_cast<int>(i);
      bestArea = w * h;
      bestBits = bits;
    }
  }
  if (best < 0) return nullptr;
  const uint8_t* e = data + 6 + best * 16;
  const uint8_t* entry = data + U32(e + 12);
  const size_t length = U32(e + 8);
  try {
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (length >= 8 && std::memcmp(entry, kPng, 8) == 0) return DecodePngBitmap(entry, length, TPngAlpha::Transparency);
    return DecodeDib(entry, length);
  } catch (const EImageDecodeError&) {
    return nullptr;
  }
}

}  // namespace vnrun
