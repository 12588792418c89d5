// Bitmap fonts: sets of pre-rendered coverage glyphs read from ".of" files,
// one set for horizontal and one for vertical writing.
//
// An ".of" set (little-endian): 64 unused bytes; 16384 16-bit glyph numbers
// per code index (0 none; high byte sheet, low byte cell: low 4 bits column,
// high 4 bits row); 16384 widths and 16384 heights in 1/128 of the cell;
// 256 ARGB colours, one per coverage value; cell width and height (16-bit);
// sheet count (8-bit); sheet width and height (16-bit); colour mode (8-bit);
// then the sheets, one coverage byte per pixel, 16 x 16 cells each.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vnrun {

class TARGB8888;
class TStream;

inline constexpr int kBitmapFontCodeCount = 16384;
inline constexpr size_t kBitmapFontHeaderSize = 66634;

// Code index of a Shift-JIS code: 0xE000..0xFFFF give code - 0xC000,
// 0x8100..0x9FFF give code - 0x8000, 0..255 themselves, all else 0.
int BitmapFontCodeIndex(uint32_t code);

class TBitmapGlyphSet {
 public:
  // Reads one set from the stream's position. A damaged set (short header
  // or sheets, a cell or sheet size of 0) is left without sheets, draws
  // nothing and measures (0, 0); the reason goes to standard error.
  void LoadFromStream(TStream& stream);
  bool Valid() const { return !sheets_.empty(); }

  // Size of the code's glyph at a width x height cell; (0, 0) without one.
  void GlyphSize(uint32_t code, int width, int height, int& outWidth, int& outHeight) const;
  void DrawChar(TARGB8888& bitmap, int x, int y, uint32_t code, int width, int height, uint32_t colour) const;

  int CellWidth() const { return cellWidth_; }
  int CellHeight() const { return cellHeight_; }
  int SheetCount() const { return static_cast<int>(sheets_.size()); }

 private:
  void Invalidate(const char* why);
  uint32_t Sample(const std::vector<uint8_t>& sheet, int x, int y) const;
  void DrawUnscaled(TARGB8888& bitmap, const std::vector<uint8_t>& sheet, int x, int y, int cellX, int cellY,
                    uint32_t add, uint32_t mul) const;
  void DrawScaled(TARGB8888& bitmap, const std::vector<uint8_t>& sheet, int x, int y, int width, int height, int cellX,
                  int cellY, uint32_t add, uint32_t mul) const;

  std::vector<uint16_t> glyphNumber_;
  std::vector<uint8_t> glyphWidth_;
  std::vector<uint8_t> glyphHeight_;
  std::array<uint32_t, 256> colours_{};
  int cellWidth_ = 0;
  int cellHeight_ = 0;
  int sheetWidth_ = 0;
  int sheetHeight_ = 0;
  uint8_t colourMode_ = 0;
  std::vector<std::vector<uint8_t>> sheets_;
};

class TBitmapFont {
 public:
  // Either stream may be null; that set then stays empty.
  TBitmapFont(TStream* horizontal, TStream* vertical);

  const TBitmapGlyphSet& Set(bool vertical) const { return vertical ? vertical_ : horizontal_; }
  void GlyphSize(uint32_t code, int width, int height, bool vertical, int& outWidth, int& outHeight) const;
  void DrawChar(TARGB8888& bitmap, int x, int y, uint32_t code, int width, int height, uint32_t colour,
                bool vertical) const;

 private:
  TBitmapGlyphSet vertical_;
  TBitmapGlyphSet horizontal_;
};

// The codes of a text as the bitmap-font path reads them: 0x80..0x9F and
// 0xE0..0xFF lead a two-byte code (a lead byte at the end pairs with 0).
template <class F>
void ForEachBitmapFontCode(const std::string& text, F&& f) {
  for (size_t i = 0; i < text.size();) {
    const uint32_t b = static_cast<unsigned char>(text[i]);
    if ((b >= 0x80 && b <= 0x9F) || b >= 0xE0) {
      const uint32_t trail = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
      f(b << 8 | trail);
      i += 2;
    } else {
      f(b);
      ++i;
    }
  }
}

}  // namespace vnrun
