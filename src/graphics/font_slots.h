// The eight font slots every text drawing names by number, and the
// process-wide glyph cache they draw from.
//
// A slot holds a system font (a platform face drawn through the glyph cache
// with decoration layers) or a bitmap font (".of" glyph sets); a bitmap font
// wins when both exist. Texts are Shift-JIS.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "foundation/system_data.h"
#include "graphics/bitmap_font.h"
#include "graphics/system_font.h"

namespace vnrun {

class TARGB8888;
class TStream;
class TSystemFontCache;

class TARGB8888Font {
 public:
  TARGB8888Font();
  ~TARGB8888Font();
  TARGB8888Font(const TARGB8888Font&) = delete;
  TARGB8888Font& operator=(const TARGB8888Font&) = delete;

  // Drops the old fonts and makes a system font of the face.
  bool SetSystemFont(const std::string& name, uint8_t style, int aaFactor, bool centre);
  // False (nothing changed) when both streams are missing; otherwise drops
  // the old fonts and reads the given sets.
  bool SetBitmapFont(const std::string& name, TStream* horizontal, TStream* vertical);
  // Drops both fonts (the slot then draws nothing).
  void Reset();

  // Every character of the text at the same (x, y) in a width x height cell.
  void DrawText(TARGB8888& bitmap, int x, int y, const std::string& text, int width, int height, uint32_t colour,
                bool vertical);
  // Bitmap font: the size of the first character; system font: the text
  // measured at a height of 64, scaled to the cell.
  void TextExtent(const std::string& text, int width, int height, bool vertical, int& outWidth, int& outHeight);

  const std::string& FaceName() const { return name_; }
  TSystemFont* SystemFont() const { return system_.get(); }
  TBitmapFont* BitmapFont() const { return bitmap_.get(); }

 private:
  std::unique_ptr<TSystemFont> system_;
  std::unique_ptr<TBitmapFont> bitmap_;
  std::string name_;
};

std::array<TARGB8888Font, kFontSlotCount>& GFontSlots();
TSystemFontCache& GSystemFontCache();

// The face slots start with: the game's DefaultFont, "ＭＳ ゴシック" until the
// game settings name another.
std::string GDefaultFontName();

// Program start: sets fontconfig up (unless a caller already did), offers the
// installed faces to the font lists, gives every slot the default face with
// no style and anti-aliasing factor 2, and lets images draw text through the
// slots.
void CreateFontSlots();
// Program end: the slots lose their fonts and images stop drawing text.
void FreeFontSlots();

}  // namespace vnrun
