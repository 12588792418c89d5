/*
 * Reads palette-indexed bitmap glyph fonts and draws their characters into a TARGB8888. A glyph
 * set loads a fixed-size header of tables (glyph numbers and width and height fractions per code
 * index, a 256-colour palette, cell and sheet sizes, a colour mode), then the sheets of palette
 * indices. A character code maps to a table index, the index to a glyph number, and the number to
 * a sheet and a 16x16 cell grid position. DrawChar colourises palette colours with the caller's
 * colour and blends them in, either pixel for pixel or bilinearly scaled. TBitmapFont holds two
 * such sets and forwards each call to the one Set(vertical) picks.
 */
#include "graphics/bitmap_font.h"

#include <algorithm>
#include <cstdio>

#include "foundation/stream.h"
#include "graphics/argb8888.h"

namespace vnrun {

namespace {

// Each table ends where the next begins. Glyph numbers take 2 bytes per code index, widths and
// heights 1 byte each, and the palette 4 bytes times 256.
constexpr size_t kGlyphNumberOffset = 64;
constexpr size_t kWidthOffset = 32832;
constexpr size_t kHeightOffset = 49216;
constexpr size_t kColourOffset = 65600;
constexpr size_t kCellWidthOffset = 66624;

// Little-endian reads; at through at+1 (or at+3 for U32At) must lie inside the buffer.
uint16_t U16At(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// (table colour + add, each channel saturated) x multiplier >> 8.
uint32_t Colourise(uint32_t value, uint32_t add, uint32_t mul) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t sum = std::min<uint32_t>(((value >> shift) & 255) + ((add >> shift) & 255), 255);
    out |= ((sum * ((mul >> shift) & 255)) >> 8) << shift;
  }
  return out;
}

// A destination with alpha 0 takes p whole. Otherwise k = p's alpha / 2 (0..127) moves each
// channel k/128 of the way toward p, with alpha moving toward 255. For example, destination alpha
// 0x40 under an opaque p gives 64 + (191 * 127 >> 7) = 253.
void BlendPixel(uint32_t& d, uint32_t p) {
  if ((d >> 24) == 0) {
    d = p;
    return;
  }
  const int k = static_cast<int>(p >> 24) >> 1;
  const uint32_t opaque = p | 0xFF000000u;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int dc = (d >> shift) & 255, pc = (opaque >> shift) & 255;
    out |= static_cast<uint32_t>(dc + (((pc - dc) * k) >> 7)) << shift;
  }
  d = out;
}

// Channel by channel, a at weight (1023 - fraction) >> 3 of 128, b the rest.
uint32_t Interpolate(uint32_t a, uint32_t b, int fraction) {
  const uint32_t wa = static_cast<uint32_t>(1023 - fraction) >> 3, wb = 128 - wa;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8)
    out |= ((((a >> shift) & 255) * wa + ((b >> shift) & 255) * wb) >> 7) << shift;
  return out;
}

}  // namespace

// Folds codes into disjoint index ranges: 0..255 stay as they are, 0x8100..0x9FFF become
// 0x100..0x1FFF, 0xE000..0xFFFF become 0x2000..0x3FFF, and anything else shares index 0. For
// example, 0x8140 gives 0x140.
int BitmapFontCodeIndex(uint32_t code) {
  if (code >= 0xE000 && code <= 0xFFFF) return static_cast<int>(code - 0xC000);
  if (code >= 0x8100 && code <= 0x9FFF) return static_cast<int>(code - 0x8000);
  if (code <= 255) return static_cast<int>(code);
  return 0;
}

void TBitmapGlyphSet::Invalidate(const char* why) {
  sheets_.clear();
  std::fprintf(stderr, "vnrun: bitmap font set ignored: %s\n", why);
}

// The sheets are cleared first, so any early return leaves the set without sheets. A count of 0
// returns with the tables read but no sheets.
void TBitmapGlyphSet::LoadFromStream(TStream& stream) {
  sheets_.clear();
  if (stream.Remaining() < static_cast<int64_t>(kBitmapFontHeaderSize)) return Invalidate("the header is cut short");
  std::vector<uint8_t> header(kBitmapFontHeaderSize);
  stream.ReadBuffer(header.data(), header.size());
  glyphNumber_.resize(kBitmapFontCodeCount);
  for (int i = 0; i < kBitmapFontCodeCount; ++i) glyphNumber_[i] = U16At(header, kGlyphNumberOffset + 2 * i);
  glyphWidth_.assign(header.begin() + kWidthOffset, header.begin() + kWidthOffset + kBitmapFontCodeCount);
  glyphHeight_.assign(header.begin() + kHeightOffset, header.begin() + kHeightOffset + kBitmapFontCodeCount);
  for (int i = 0; i < 256; ++i) colours_[i] = U32At(header, kColourOffset + 4 * i);
  cellWidth_ = U16At(header, kCellWidthOffset);
  cellHeight_ = U16At(header, kCellWidthOffset + 2);
  const int count = header[kCellWidthOffset + 4];
  sheetWidth_ = U16At(header, kCellWidthOffset + 5);
  sheetHeight_ = U16At(header, kCellWidthOffset + 7);
  colourMode_ = header[kCellWidthOffset + 9];
  if (cellWidth_ == 0 || cellHeight_ == 0) return Invalidate("a cell size is 0");
  if (count == 0) return;
  if (sheetWidth_ == 0 || sheetHeight_ == 0) return Invalidate("a sheet size is 0");
  const size_t sheetBytes = static_cast<size_t>(sheetWidth_) * sheetHeight_;
  // Checks the whole sheet data against the stream before allocating or reading, so a cut-short
  // file fills nothing.
  if (stream.Remaining() < static_cast<int64_t>(sheetBytes * count)) return Invalidate("the sheets are cut short");
  sheets_.resize(count);
  for (std::vector<uint8_t>& sheet : sheets_) {
    sheet.resize(sheetBytes);
    stream.ReadBuffer(sheet.data(), sheetBytes);
  }
}

// A glyph number of 0 means no glyph, giving 0 x 0. The width table holds 128ths of the cell,
// scaled to the requested size. For example, cell 24, fraction 64 and width 48 give (24 * 64 >> 7)
// * 48 / 24 = 24.
void TBitmapGlyphSet::GlyphSize(uint32_t code, int width, int height, int& outWidth, int& outHeight) const {
  outWidth = outHeight = 0;
  if (!Valid()) return;
  const int index = BitmapFontCodeIndex(code);
  if (glyphNumber_[index] == 0) return;
  outWidth = static_cast<int>(static_cast<int64_t>((cellWidth_ * glyphWidth_[index]) >> 7) * width / cellWidth_);
  outHeight = static_cast<int>(static_cast<int64_t>((cellHeight_ * glyphHeight_[index]) >> 7) * height / cellHeight_);
}

// Palette lookup; x and y must lie inside the sheet.
uint32_t TBitmapGlyphSet::Sample(const std::vector<uint8_t>& sheet, int x, int y) const {
  return colours_[sheet[static_cast<size_t>(y) * sheetWidth_ + x]];
}

void TBitmapGlyphSet::DrawChar(TARGB8888& bitmap, int x, int y, uint32_t code, int width, int height,
                               uint32_t colour) const {
  if (!Valid() || (colour >> 24) == 0 || !bitmap.HasPixels()) return;
  // Spaces (0x20 and 0x8140) draw nothing.
  if (code == 0x20 || code == 0x8140) return;
  const uint16_t number = glyphNumber_[BitmapFontCodeIndex(code)];
  if (number == 0 || (number >> 8) >= sheets_.size()) return;
  const std::vector<uint8_t>& sheet = sheets_[number >> 8];
  // The glyph number's high byte picks the sheet, bits 4..7 the cell row and bits 0..3 the column.
  // For example, 0x0123 is sheet 1, row 2, column 3.
  const int cellX = (number & 15) * cellWidth_, cellY = ((number >> 4) & 15) * cellHeight_;
  uint32_t add = 0, mul = colour;
  // In mode 0 the palette colour is multiplied by the whole colour. Otherwise the colour's RGB is
  // added and only its alpha multiplies.
  if (colourMode_ != 0) {
    add = colour & 0x00FFFFFFu;
    mul = colour | 0x00FFFFFFu;
  }
  if (width == cellWidth_ && height == cellHeight_)
    DrawUnscaled(bitmap, sheet, x, y, cellX, cellY, add, mul);
  else
    DrawScaled(bitmap, sheet, x, y, width, height, cellX, cellY, add, mul);
}

void TBitmapGlyphSet::DrawUnscaled(TARGB8888& bitmap, const std::vector<uint8_t>& sheet, int x, int y, int cellX,
                                   int cellY, uint32_t add, uint32_t mul) const {
  // A cell that reaches past a small sheet is cut to the sheet.
  int dx = x, dy = y, sl = cellX, st = cellY, sr = cellX + cellWidth_, sb = cellY + cellHeight_;
  // Clips both to the target image and to the sheet; true means nothing remains to draw.
  if (ARGBClipBlit(sheetWidth_, sheetHeight_, bitmap.GetWidth(), bitmap.GetHeight(), dx, dy, sl, st, sr, sb)) return;
  for (int r = 0; r < sb - st; ++r) {
    if (!ARGBRowVisible(dy + r)) continue;
    const uint8_t* src = sheet.data() + static_cast<size_t>(st + r) * sheetWidth_ + sl;
    uint32_t* dst = bitmap.ScanLine(dy + r) + dx;
    // Palette index 0 is skipped whatever colour the palette holds there.
    for (int c = 0; c < sr - sl; ++c)
      if (src[c]) BlendPixel(dst[c], Colourise(colours_[src[c]], add, mul));
  }
}

void TBitmapGlyphSet::DrawScaled(TARGB8888& bitmap, const std::vector<uint8_t>& sheet, int x, int y, int width,
                                 int height, int cellX, int cellY, uint32_t add, uint32_t mul) const {
  int dL = x, dT = y, dR = x + width, dB = y + height;
  int sL = cellX, sT = cellY, sR = cellX + cellWidth_, sB = cellY + cellHeight_;
  if (width <= 0 || height <= 0) return;
  if (ARGBClipStretchRect(sheetWidth_, sheetHeight_, bitmap.GetWidth(), bitmap.GetHeight(), dL, dT, dR, dB, sL, sT, sR,
                          sB))
    return;
  const int dw = dR - dL, dh = dB - dT;
  // Source steps are fixed point with 10 fraction bits. For example, a 24-wide cell drawn 48 wide
  // gives 24 * 1024 / 48 = 512, half a source pixel per column.
  const int64_t stepX = (static_cast<int64_t>(sR - sL) << 10) / dw;
  const int64_t stepY = (static_cast<int64_t>(sB - sT) << 10) / dh;
  int64_t sy = static_cast<int64_t>(sT) << 10;
  for (int r = 0; r < dh; ++r, sy += stepY) {
    if (!ARGBRowVisible(dT + r)) continue;
    const int y0 = static_cast<int>(sy >> 10), fy = static_cast<int>(sy & 1023);
    // The lower and right neighbours are clamped to the last sheet row and column, so sampling
    // never reads past the sheet.
    const int y1 = std::min(y0 + 1, sheetHeight_ - 1);
    uint32_t* dst = bitmap.ScanLine(dT + r) + dL;
    int64_t sx = static_cast<int64_t>(sL) << 10;
    for (int c = 0; c < dw; ++c, sx += stepX) {
      const int x0 = static_cast<int>(sx >> 10), fx = static_cast<int>(sx & 1023);
      const int x1 = std::min(x0 + 1, sheetWidth_ - 1);
      const uint32_t top = Interpolate(Sample(sheet, x0, y0), Sample(sheet, x1, y0), fx);
      const uint32_t bottom = Interpolate(Sample(sheet, x0, y1), Sample(sheet, x1, y1), fx);
      const uint32_t value = Interpolate(top, bottom, fy);
      // The scaled path skips on interpolated alpha 0, not on palette index 0 as the unscaled one
      // does.
      if ((value >> 24) == 0) continue;
      BlendPixel(dst[c], Colourise(value, add, mul));
    }
  }
}

// The vertical set loads before the horizontal one; a null stream leaves its set empty.
TBitmapFont::TBitmapFont(TStream* horizontal, TStream* vertical) {
  if (vertical) vertical_.LoadFromStream(*vertical);
  if (horizontal) horizontal_.LoadFromStream(*horizontal);
}

void TBitmapFont::GlyphSize(uint32_t code, int width, int height, bool vertical, int& outWidth, int& outHeight) const {
  Set(vertical).GlyphSize(code, width, height, outWidth, outHeight);
}

void TBitmapFont::DrawChar(TARGB8888& bitmap, int x, int y, uint32_t code, int width, int height, uint32_t colour,
                           bool vertical) const {
  Set(vertical).DrawChar(bitmap, x, y, code, width, height, colour);
}

}  // namespace vnrun
