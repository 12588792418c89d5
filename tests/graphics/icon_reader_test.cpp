/*
 * Builds icon files in memory and decodes them with DecodeIconBitmap. The Icon helper writes a
 * one-entry directory followed by a bitmap with bottom-up colour rows and a 1-bit mask. The tests
 * check that the mask makes pixels transparent at 24 bits, that 32-bit entries keep their own
 * alpha, that a PNG entry keeps its palette transparency, and that truncated or inconsistent files
 * decode to null.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <string>

#include "graphics/icon_reader.h"
#include "graphics/image_files.h"

namespace vnrun {
namespace {

// Writes the value little-endian, low byte first, keeping only the given number of bytes.
void Put(std::string& s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s += static_cast<char>(v >> (8 * i));
}

// An icon of one w x h bitmap entry at the given depth (24 or 32), pixel
// (x, y) of colour 0x00RRGGBB = y * 16 + x, the mask's top-left pixel set.
std::string Icon(int w, int h, int bits) {
  std::string dib;
  Put(dib, 40, 4);
  Put(dib, w, 4);
  // The bitmap header's height counts the colour rows and the mask rows together, hence twice h.
  Put(dib, h * 2, 4);
  Put(dib, 1, 2);
  Put(dib, bits, 2);
  for (int i = 0; i < 6; ++i) Put(dib, 0, 4);
  // Rows are padded to 4-byte multiples: width 3 at 24 bits needs 9 bytes, stored as 12.
  const int rowBytes = ((w * bits + 31) / 32) * 4;
  for (int y = h - 1; y >= 0; --y) {
    std::string row;
    for (int x = 0; x < w; ++x) {
      // The colour is written in three little-endian bytes, so pixel (1, 1) becomes bytes 11 00 00
      // and decodes as 0x000011.
      Put(row, static_cast<uint32_t>(y * 16 + x), 3);
      if (bits == 32) row += '\x80';
    }
    row.resize(static_cast<size_t>(rowBytes), '\0');
    dib += row;
  }
  const int maskBytes = ((w + 31) / 32) * 4;
  for (int y = h - 1; y >= 0; --y) {
    std::string row(static_cast<size_t>(maskBytes), '\0');
    // The mask is written bottom-up too, so this last row is image row 0, and 0x80 sets the bit of
    // its column 0.
    if (y == 0) row[0] = '\x80';
    dib += row;
  }
  std::string ico;
  Put(ico, 0, 2);
  Put(ico, 1, 2);
  Put(ico, 1, 2);
  ico += static_cast<char>(w);
  ico += static_cast<char>(h);
  Put(ico, 0, 2);
  Put(ico, 1, 2);
  Put(ico, bits, 2);
  Put(ico, static_cast<uint32_t>(dib.size()), 4);
  // The bitmap begins at 22, after the 6-byte directory header and the single 16-byte entry.
  Put(ico, 22, 4);
  return ico + dib;
}

std::unique_ptr<TARGBBitmap> Decode(const std::string& bytes) {
  return DecodeIconBitmap(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(IconReader, BitmapEntriesWithTheirMaskOrAlpha) {
  auto p = Decode(Icon(3, 2, 24));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Width(), 3);
  EXPECT_EQ(p->Height(), 2);
  EXPECT_EQ(p->ScanLine(0)[0], 0x00000000u);  // masked: transparent
  EXPECT_EQ(p->ScanLine(0)[2], 0xFF000002u);
  EXPECT_EQ(p->ScanLine(1)[1], 0xFF000011u);
  auto q = Decode(Icon(2, 2, 32));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->ScanLine(1)[1], 0x80000011u);  // its own alpha
}

// The window icon is shown by the desktop, which honours a PNG's
// transparent colour; pictures of the game ignore it.
TEST(IconReader, PngEntryKeepsItsTransparentColour) {
  const test::TPixels pixels = {0x00FF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF00FF00u};
  const std::string png = test::EncodePng(2, 2, pixels, PNG_COLOR_TYPE_PALETTE, 8);
  std::string ico;
  Put(ico, 0, 2);
  Put(ico, 1, 2);
  Put(ico, 1, 2);
  Put(ico, 0x0202, 2);  // 2 x 2
  Put(ico, 0, 2);
  Put(ico, 1, 2);
  Put(ico, 32, 2);
  Put(ico, static_cast<uint32_t>(png.size()), 4);
  Put(ico, 22, 4);
  auto p = Decode(ico + png);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->ScanLine(0)[0], 0x00FF0000u);
  EXPECT_EQ(p->ScanLine(1)[1], 0xFF00FF00u);
}

TEST(IconReader, DamagedIconsAreRefused) {
  const std::string good = Icon(4, 4, 24);
  std::string wrongType = good;
  wrongType[2] = 2;
  std::string noEntries = good;
  noEntries[4] = 0;
  std::string offsetOut = good;
  // Byte 18 is the low byte of the entry's data offset, so 22 becomes 127, past the end of the
  // 126-byte file.
  offsetOut[18] = '\x7f';
  std::string hugeWidth = good;
  // These are the low two bytes of the bitmap header's width field, making the width 65535.
  hugeWidth[22 + 4] = '\xff';
  hugeWidth[22 + 5] = '\xff';
  for (const std::string& bad : {std::string(), good.substr(0, 5), good.substr(0, 21), good.substr(0, 40), wrongType,
                                 noEntries, offsetOut, hugeWidth})
    EXPECT_EQ(Decode(bad), nullptr) << bad.size();
}

}  // namespace
}  // namespace vnrun
