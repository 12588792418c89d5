/*
 * Builds picture files in memory for the tests. PNG goes through libpng into a string, and JPEG
 * through libjpeg into a buffer that libjpeg allocates. Windows bitmaps and .argb containers are
 * assembled by hand, writing their integers in little-endian order. Palette formats take the
 * pixels' distinct colours in first-seen order and throw past 256. BlockPicture supplies the
 * picture most tests encode.
 */
#include "graphics/image_files.h"

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>

namespace vnrun::test {

namespace {

// Little-endian writes, as BMP and the .argb header store their integers; only the low 16 or 32
// bits of v are kept.
void Put16(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v));
  s.push_back(static_cast<char>(v >> 8));
}
void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

// libpng's write callback: the io pointer given to png_set_write_fn is the output string, which
// grows chunk by chunk.
void WriteToString(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}
// Nothing to flush, since the output is already in memory.
void NoFlush(png_structp) {}

// Distinct colours in order of first appearance (at most 256 used).
std::vector<uint32_t> PaletteOf(const TPixels& pixels) {
  std::vector<uint32_t> palette;
  for (uint32_t p : pixels)
    if (std::find(palette.begin(), palette.end(), p) == palette.end()) palette.push_back(p);
  if (palette.size() > 256) throw std::runtime_error("too many colours for a palette");
  return palette;
}
// Returns palette.size() when p is absent; callers only look up pixels the palette was built from.
int IndexOf(const std::vector<uint32_t>& palette, uint32_t p) {
  return static_cast<int>(std::find(palette.begin(), palette.end(), p) - palette.begin());
}

// A channel of 0..255 scaled into a contiguous mask.
uint32_t IntoMask(uint32_t value, uint32_t mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  const uint64_t max = mask >> shift;
  // Scales with rounding. Value 255 into mask 0x7C00 gives max 31 and (255*31+127)/255 = 31,
  // shifted by 10 to 0x7C00. Value 128 gives (3968+127)/255 = 16, which becomes 0x4000.
  return static_cast<uint32_t>((value * max + 127) / 255) << shift;
}

}  // namespace

std::string EncodePng(int width, int height, const TPixels& pixels, int colourType, int depth, bool interlaced) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by a longjmp back to here; both structs are freed and the failure is
  // thrown as a runtime_error.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("png encoder");
  }
  png_set_write_fn(png, &out, WriteToString, NoFlush);
  png_set_IHDR(png, info, width, height, depth, colourType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Kept in scope for the row loop, which writes each pixel's index into this palette.
  std::vector<uint32_t> palette;
  std::vector<png_color> plte;
  std::vector<png_byte> trns;
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    palette = PaletteOf(pixels);
    bool anyAlpha = false;
    for (uint32_t c : palette) {
      plte.push_back({static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8), static_cast<png_byte>(c)});
      // tRNS holds each palette entry's alpha, in palette order.
      trns.push_back(static_cast<png_byte>(c >> 24));
      anyAlpha |= (c >> 24) != 255;
    }
    png_set_PLTE(png, info, plte.data(), static_cast<int>(plte.size()));
    // tRNS is written only when some palette entry is not fully opaque.
    if (anyAlpha) png_set_tRNS(png, info, trns.data(), static_cast<int>(trns.size()), nullptr);
  } else if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_RGB) {
    // Only the first non-opaque pixel counts, and its colour becomes the one transparent colour.
    const auto clear = std::find_if(pixels.begin(), pixels.end(), [](uint32_t p) { return p >> 24 != 255; });
    if (clear != pixels.end()) {
      // Samples as the rows below write them.
      auto sample = [depth](uint32_t v) { return static_cast<png_uint_16>(depth == 16 ? v * 257 : v >> (8 - depth)); };
      png_color_16 colour{};
      // Grey takes the green channel, as the grey rows do. At depth 4, green 0xF0 gives 0xF0>>4 =
      // 15; at depth 16 it gives 0xF0*257 = 0xF0F0.
      colour.gray = sample((*clear >> 8) & 255);
      colour.red = sample((*clear >> 16) & 255);
      colour.green = sample((*clear >> 8) & 255);
      colour.blue = sample(*clear & 255);
      png_set_tRNS(png, info, nullptr, 0, &colour);
    }
  }
  png_write_info(png, info);
  // Samples per pixel follow the colour type; palette and grey use one.
  const int channels = colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                       : colourType == PNG_COLOR_TYPE_RGB     ? 3
                       : colourType == PNG_COLOR_TYPE_GA      ? 2
                                                              : 1;
  const int bytesPerSample = depth == 16 ? 2 : 1;
  std::vector<std::vector<png_byte>> rows(height);
  std::vector<png_bytep> rowPointers(height);
  for (int y = 0; y < height; ++y) {
    std::vector<png_byte>& row = rows[y];
    // Zero-filled so the sub-byte packing below can OR bits into it, with 8 spare bytes past the
    // packed width.
    row.assign(static_cast<size_t>(width) * channels * bytesPerSample + 8, 0);
    for (int x = 0; x < width; ++x) {
      const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
      const uint8_t a = p >> 24, r = p >> 16, g = p >> 8, b = p;
      // Depths below 8 pack several pixels per byte, most significant bits first; types other than
      // palette write the green channel's top depth bits.
      if (depth < 8) {
        const int v = colourType == PNG_COLOR_TYPE_PALETTE ? IndexOf(palette, p) : g >> (8 - depth);
        const int bit = x * depth;
        // Example: at depth 2 and x = 5, bit is 10, so the byte is 1 and the shift is 8-2-2 = 4;
        // the value fills bits 5..4 of the second byte.
        row[bit / 8] |= static_cast<png_byte>(v << (8 - depth - bit % 8));
        continue;
      }
      uint8_t samples[4];
      int n = 0;
      switch (colourType) {
        case PNG_COLOR_TYPE_PALETTE:
          samples[n++] = static_cast<uint8_t>(IndexOf(palette, p));
          break;
        case PNG_COLOR_TYPE_GRAY:
          samples[n++] = g;
          break;
        case PNG_COLOR_TYPE_GA:
          samples[n++] = g;
          samples[n++] = a;
          break;
        case PNG_COLOR_TYPE_RGB:
          samples[n++] = r, samples[n++] = g, samples[n++] = b;
          break;
        // RGBA and any other type fall here and write four samples.
        default:
          samples[n++] = r, samples[n++] = g, samples[n++] = b, samples[n++] = a;
      }
      for (int i = 0; i < n; ++i)
        for (int k = 0; k < bytesPerSample; ++k)
          row[(static_cast<size_t>(x) * channels + i) * bytesPerSample + k] = samples[i];
    }
    rowPointers[y] = row.data();
  }
  // png_write_image takes all rows at once and runs the Adam7 passes itself when the header asks
  // for interlacing.
  png_write_image(png, rowPointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::string EncodeJpeg(int width, int height, const TPixels& pixels, bool grey, int quality, bool progressive) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  // libjpeg's standard error manager, whose fatal errors end the process rather than returning
  // here.
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the output and sets size; the buffer is copied into the string and freed at
  // the end.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = grey ? 1 : 3;
  info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  // jpeg_set_defaults reads in_color_space, so the colour space must be set before this call.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  // Sampling factors of 1 on every component turn off chroma subsampling.
  for (int c = 0; c < info.num_components; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  // Sized for three components; grey uses only the first width bytes.
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  while (info.next_scanline < info.image_height) {
    const uint32_t* src = pixels.data() + static_cast<size_t>(info.next_scanline) * width;
    for (int x = 0; x < width; ++x) {
      if (grey) {
        // Grey writes the green channel.
        row[x] = static_cast<uint8_t>(src[x] >> 8);
      } else {
        row[3 * x] = static_cast<uint8_t>(src[x] >> 16);
        row[3 * x + 1] = static_cast<uint8_t>(src[x] >> 8);
        row[3 * x + 2] = static_cast<uint8_t>(src[x]);
      }
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string out(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return out;
}

std::string MakeBmp(int width, int height, const TPixels& pixels, const TBmpOptions& o) {
  std::vector<uint32_t> palette;
  if (o.bits <= 8) palette = PaletteOf(pixels);
  // A palette depth with no pixels still writes one palette entry.
  if (o.bits <= 8) palette.resize(std::max<size_t>(palette.size(), 1));
  // Any nonzero mask counts as masks of one's own.
  const bool ownMasks = o.masks != std::array<uint32_t, 4>{};
  const bool bitfields = o.bitfields || ownMasks || o.alphaBitfields;
  std::array<uint32_t, 4> masks = o.masks;
  // The 5-5-5 masks still scale 16-bit pixels when no bit fields are written.
  if (!ownMasks && o.bits == 16)
    masks = bitfields ? std::array<uint32_t, 4>{0xF800, 0x07E0, 0x001F, 0}
                      : std::array<uint32_t, 4>{0x7C00, 0x03E0, 0x001F, 0};
  // Plain 8-bit fields. With alpha mask 0, the pixel's own alpha is copied into the free top byte
  // below.
  if (!ownMasks && o.bits == 32) masks = {0xFF0000, 0xFF00, 0xFF, 0};
  const int entry = o.os2 ? 3 : 4;
  // 12 bytes for the OS/2 core header and 40 for Windows, unless headerSize overrides them.
  const uint32_t headerSize = o.headerSize ? o.headerSize : o.os2 ? 12 : 40;
  // A mask block of 12 or 16 bytes follows only a 40-byte header; longer headers hold the masks
  // themselves.
  const uint32_t masksSize = bitfields && headerSize == 40 ? (o.alphaBitfields ? 16 : 12) : 0;
  const uint32_t paletteBytes = static_cast<uint32_t>(palette.size()) * entry;
  // Offset of the pixel data. For example, 8 bits with a 40-byte header and 6 colours gives
  // 14+40+0+24 = 78.
  const uint32_t offBits = 14 + headerSize + masksSize + paletteBytes;

  // Rows in file order (bottom first unless top-down).
  std::string data;
  // Rows are padded to 4 bytes: width 13 at 24 bits gives (312+31)/32*4 = 40 bytes.
  const int stride = (width * o.bits + 31) / 32 * 4;
  for (int r = 0; r < height; ++r) {
    // Bottom-up files store the picture's last row first.
    const int y = o.topDown ? r : height - 1 - r;
    const uint32_t* src = pixels.data() + static_cast<size_t>(y) * width;
    if (o.rle) {
      // Runs of equal indices, one row at a time, then end of line.
      for (int x = 0; x < width;) {
        int n = 1;
        while (x + n < width && n < 255 && src[x + n] == src[x]) ++n;
        const int index = IndexOf(palette, src[x]);
        data.push_back(static_cast<char>(n));
        // At 4 bits the index fills both nibbles, so every pixel of the run gets the same index.
        data.push_back(static_cast<char>(o.bits == 4 ? (index << 4 | index) : index));
        x += n;
      }
      // The pair 0,0 ends the line; the pair 0,1 written after the last row ends the bitmap.
      data.push_back(0);
      data.push_back(0);
      continue;
    }
    std::string row(stride, '\0');
    for (int x = 0; x < width; ++x) {
      const uint32_t p = src[x];
      uint32_t v = p;
      // 16-bit pixels, and 32-bit pixels with bit fields, are scaled into the masks. Plain 32-bit
      // pixels keep p as 0xAARRGGBB, stored as B, G, R, A.
      if (o.bits == 16 || (o.bits == 32 && bitfields)) {
        v = 0;
        static const int kShift[4] = {16, 8, 0, 24};  // red, green, blue, alpha of 0xAARRGGBB
        for (int c = 0; c < 4; ++c) v |= IntoMask((p >> kShift[c]) & 255, masks[c]);
        // Example: masks 0xFF00, 0xFF0000, 0xFF and 0 leave the top byte free, so the pixel's
        // alpha goes there.
        if (o.bits == 32 && !masks[3] && !((masks[0] | masks[1] | masks[2]) & 0xFF000000u)) v |= p & 0xFF000000u;
      }
      switch (o.bits) {
        case 1:
        case 4:
        case 8: {
          const int bit = x * o.bits;
          // Indices pack from the most significant bits, as in the PNG rows.
          row[bit / 8] = static_cast<char>(row[bit / 8] | IndexOf(palette, p) << (8 - o.bits - bit % 8));
          break;
        }
        case 16:
          row[2 * x] = static_cast<char>(v);
          row[2 * x + 1] = static_cast<char>(v >> 8);
          break;
        case 24:
          // 24 bits write blue, green and red; alpha is dropped.
          row[3 * x] = static_cast<char>(p);
          row[3 * x + 1] = static_cast<char>(p >> 8);
          row[3 * x + 2] = static_cast<char>(p >> 16);
          break;
        default:
          for (int k = 0; k < 4; ++k) row[4 * x + k] = static_cast<char>(v >> (8 * k));
      }
    }
    data += row;
  }
  if (o.rle) {
    data.push_back(0);
    data.push_back(1);
  }

  std::string s = "BM";
  // File size: the pixel data plus everything before it.
  Put32(s, offBits + static_cast<uint32_t>(data.size()));
  Put32(s, 0);
  Put32(s, offBits);
  Put32(s, headerSize);
  // The OS/2 core header has only a 16-bit width and height, the planes and the bit count.
  if (o.os2) {
    Put16(s, width);
    Put16(s, height);
    Put16(s, 1);
    Put16(s, o.bits);
  } else {
    Put32(s, width);
    // A negative height marks a top-down bitmap.
    Put32(s, static_cast<uint32_t>(o.topDown ? -height : height));
    Put16(s, 1);
    Put16(s, o.bits);
    // Compression is 1 for 8-bit RLE, 2 for 4-bit RLE, 6 with an alpha mask, 3 for bit fields, and
    // 0 otherwise.
    Put32(s, o.rle ? (o.bits == 8 ? 1 : 2) : o.alphaBitfields ? 6 : bitfields ? 3 : 0);
    Put32(s, static_cast<uint32_t>(data.size()));
    Put32(s, 2835);
    Put32(s, 2835);
    // Colours used is the palette's size, or 0 when there is no palette.
    Put32(s, static_cast<uint32_t>(palette.size()));
    Put32(s, 0);
  }
  // The masks, in the header or in the block after it, as far as they fit.
  if (bitfields) {
    // After a 40-byte header the masks go in the block that follows; a longer header has
    // headerSize-40 bytes for them. So 52 bytes fit red, green and blue, and 56 adds alpha.
    const uint32_t room = headerSize == 40 ? masksSize : headerSize - 40;
    for (uint32_t c = 0; c < 4 && 4 * (c + 1) <= room; ++c) Put32(s, masks[c]);
  }
  // Zero-pads up to the end of the header and mask block, for example to 138 bytes for a 124-byte
  // header.
  s.resize(std::max<size_t>(s.size(), 14 + headerSize + masksSize), '\0');
  // Entries are blue, green and red, plus a zero byte in Windows files.
  for (uint32_t c : palette) {
    s.push_back(static_cast<char>(c));
    s.push_back(static_cast<char>(c >> 8));
    s.push_back(static_cast<char>(c >> 16));
    if (entry == 4) s.push_back(0);
  }
  return s + data;
}

// Layout: a 16-byte signature field, zero-padded or cut, then a kind byte, the two block lengths
// as little-endian 32-bit numbers, and both blocks. The header is 25 bytes, so the first block's
// length sits at offsets 17 to 20.
std::string MakeArgb(int kind, const std::string& first, const std::string& second, const std::string& signature) {
  std::string s(16, '\0');
  std::memcpy(s.data(), signature.data(), std::min<size_t>(signature.size(), 16));
  s.push_back(static_cast<char>(kind));
  Put32(s, static_cast<uint32_t>(first.size()));
  Put32(s, static_cast<uint32_t>(second.size()));
  return s + first + second;
}

TPixels BlockPicture(int width, int height, bool withAlpha) {
  static const uint32_t kColours[] = {0xFF000000u, 0xFFFFFFFFu, 0xFFFF0000u, 0xFF00FF00u,
                                      0xFF0000FFu, 0xFF808080u, 0xFFFFFF00u, 0xFF00FFFFu};
  static const uint32_t kAlphas[] = {0xFF, 0x00, 0x80, 0x40, 0xC0, 0xFF, 0x10, 0xF0};
  TPixels pixels(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Block colours shift by 3 per block row: block (1, 2) gets (1+6) % 8 = 7.
      const int block = (x / 8 + 3 * (y / 8)) % 8;
      uint32_t c = kColours[block];
      // Alpha is taken from the table entry after the block's colour index, with index 7 wrapping
      // to 0.
      if (withAlpha) c = (c & 0xFFFFFF) | kAlphas[(block + 1) % 8] << 24;
      pixels[static_cast<size_t>(y) * width + x] = c;
    }
  return pixels;
}

}  // namespace vnrun::test
