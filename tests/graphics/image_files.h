// Picture files made in the tests: PNG and JPEG through libpng and libjpeg,
// Windows bitmaps and ".argb" containers by hand. Pixels are given as
// 0xAARRGGBB, row by row from the top.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vnrun::test {

using TPixels = std::vector<uint32_t>;

// colourType: PNG_COLOR_TYPE_*; depth 1, 2, 4, 8 or 16. Grey types take the
// green channel; palette types build their palette (with tRNS when a pixel
// is not opaque). Grey and RGB types without alpha name the first pixel that
// is not opaque as their tRNS colour.
std::string EncodePng(int width, int height, const TPixels& pixels, int colourType, int depth, bool interlaced = false);
// quality 100 with no chroma subsampling; grey writes one component (green).
std::string EncodeJpeg(int width, int height, const TPixels& pixels, bool grey, int quality = 100,
                       bool progressive = false);

struct TBmpOptions {
  int bits = 24;           // 1, 4, 8, 16, 24, 32
  bool topDown = false;    // negative height
  bool bitfields = false;  // 16: 5-6-5 masks; 32: R, G, B masks in a 40-byte header
  bool rle = false;        // 8 and 4 bits: encoded runs
  bool os2 = false;        // 12-byte core header (1, 4, 8, 24 bits)
  // Red, green, blue and alpha masks of one's own (implies bit fields;
  // contiguous runs of bits). Pixels are scaled into them; without an alpha
  // mask, 32 bits keep alpha in the fourth byte when no colour mask takes it.
  std::array<uint32_t, 4> masks = {};
  bool alphaBitfields = false;  // compression 6: four masks
  // 0: 12 or 40. Longer Windows headers hold the masks (alpha from 56 bytes
  // on) and are zero beyond; after a 40-byte header a mask block follows.
  uint32_t headerSize = 0;
};
// Palette depths build their palette from the pixels' distinct colours.
std::string MakeBmp(int width, int height, const TPixels& pixels, const TBmpOptions& options);

std::string MakeArgb(int kind, const std::string& first, const std::string& second,
                     const std::string& signature = "ARGBSaveData1");

// A picture of solid 8x8 blocks (so that JPEG keeps the colours nearly
// exactly): colour of block (bx, by) from a small table.
TPixels BlockPicture(int width, int height, bool withAlpha);

}  // namespace vnrun::test
