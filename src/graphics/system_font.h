// A font slot's platform face: glyphs from the glyph cache, drawn in up to
// 16 decoration layers (shadows and outlines under the text itself).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace vnrun {

class TARGB8888;
class TSystemFontCache;

inline constexpr int kFontLayerCount = 16;

// The drawing passes of each glyph, drawn in order 0 to 15.
struct TFontLayerTable {
  std::array<uint32_t, kFontLayerCount> Multiplier{};  // ARGB, channel by channel with the text colour
  std::array<int16_t, kFontLayerCount> OffsetX{};
  std::array<int16_t, kFontLayerCount> OffsetY{};
  std::array<uint8_t, kFontLayerCount> Weight{};  // x 100 added to the regular weight
  std::array<uint8_t, kFontLayerCount> Flags{};   // bit 0: colour from the multiplier, alpha from the product
};

// Layer 0 plain: the text itself and nothing else.
TFontLayerTable PlainFontLayers();

// The Shift-JIS character codes of a text, as the system-font path reads
// them: 0x81..0x9F and 0xE0..0xFF lead a two-byte code when a byte follows.
template <class F>
void ForEachSystemFontCode(const std::string& text, F&& f) {
  for (size_t i = 0; i < text.size();) {
    const uint32_t b = static_cast<unsigned char>(text[i]);
    if (((b >= 0x81 && b <= 0x9F) || b >= 0xE0) && i + 1 < text.size()) {
      f(b << 8 | static_cast<unsigned char>(text[i + 1]));
      i += 2;
    } else {
      f(b);
      ++i;
    }
  }
}

class TSystemFont {
 public:
  TSystemFont();

  // A leading "@" (the vertical form of a Windows face) is dropped.
  void SetFaceName(const std::string& name);
  const std::string& FaceName() const { return faceName_; }

  uint8_t Style = 0;  // bits 0 and 1 tell cache keys apart, nothing more
  TFontLayerTable Layers = PlainFontLayers();
  bool Centre = false;
  int AAFactor = 4;
  // The glyph cache this font draws from: the process-wide one unless set.
  TSystemFontCache* Cache = nullptr;

  // Draws one character code at (x, y) in a width x height cell.
  void DrawChar(TARGB8888& bitmap, int x, int y, uint32_t code, int width, int height, uint32_t colour, bool vertical);
  // The text measured at a height of 64 and scaled to width x height.
  void TextExtent(const std::string& text, int width, int height, int& outWidth, int& outHeight);

 private:
  int Advance64(uint32_t code);

  std::string faceName_;
  std::unordered_map<uint32_t, int> advances64_;
};

}  // namespace vnrun
