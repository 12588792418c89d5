/*
 * Implements the slot object that draws Shift-JIS text with either a bitmap font or a system font,
 * along with the process-wide slot array and glyph cache. It also wires the slots into image
 * drawing through hooks. SetSystemFont and SetBitmapFont each call Reset before building, so a
 * slot holds at most one font at a time. Images reach the slots only after CreateFontSlots
 * installs the hooks, and FreeFontSlots removes them again.
 */
#include "graphics/font_slots.h"

#include "foundation/font_lists.h"
#include "graphics/argb8888.h"
#include "graphics/font_faces.h"
#include "graphics/system_font_cache.h"

namespace vnrun {

TARGB8888Font::TARGB8888Font() = default;
TARGB8888Font::~TARGB8888Font() = default;

bool TARGB8888Font::SetSystemFont(const std::string& name, uint8_t style, int aaFactor, bool centre) {
  Reset();
  system_ = std::make_unique<TSystemFont>();
  system_->SetFaceName(name);
  system_->Style = style;
  system_->AAFactor = aaFactor;
  system_->Centre = centre;
  name_ = name;
  return true;
}

bool TARGB8888Font::SetBitmapFont(const std::string& name, TStream* horizontal, TStream* vertical) {
  // Returns before Reset, so a failed call keeps the slot's previous font and name.
  if (!horizontal && !vertical) return false;
  Reset();
  bitmap_ = std::make_unique<TBitmapFont>(horizontal, vertical);
  name_ = name;
  return true;
}

void TARGB8888Font::Reset() {
  system_.reset();
  bitmap_.reset();
  name_.clear();
}

void TARGB8888Font::DrawText(TARGB8888& bitmap, int x, int y, const std::string& text, int width, int height,
                             uint32_t colour, bool vertical) {
  // The bitmap font is tried first. Each decoded code goes to the same (x, y), and the DrawGlyph
  // hook below passes a single character in ch.
  if (bitmap_) {
    ForEachBitmapFontCode(
        text, [&](uint32_t code) { bitmap_->DrawChar(bitmap, x, y, code, width, height, colour, vertical); });
  } else if (system_) {
    ForEachSystemFontCode(
        text, [&](uint32_t code) { system_->DrawChar(bitmap, x, y, code, width, height, colour, vertical); });
  }
}

void TARGB8888Font::TextExtent(const std::string& text, int width, int height, bool vertical, int& outWidth,
                               int& outHeight) {
  outWidth = outHeight = 0;
  if (bitmap_) {
    bool first = true;
    ForEachBitmapFontCode(text, [&](uint32_t code) {
      // Only the first code is measured; later codes are decoded but ignored.
      if (first) bitmap_->GlyphSize(code, width, height, vertical, outWidth, outHeight);
      first = false;
    });
  } else if (system_) {
    system_->TextExtent(text, width, height, outWidth, outHeight);
  }
}

std::array<TARGB8888Font, kFontSlotCount>& GFontSlots() {
  // Function-local statics are built on their first call, so the slots exist before any setup code
  // or hook touches them.
  static std::array<TARGB8888Font, kFontSlotCount> slots;
  return slots;
}

TSystemFontCache& GSystemFontCache() {
  static TSystemFontCache cache;
  return cache;
}

std::string GDefaultFontName() {
  const std::string& configured = GSystemData().DefaultFont;
  return configured.empty() ? std::string(kDefaultFontFace) : configured;
}

void CreateFontSlots() {
  if (!FontConfigStarted()) StartFontConfig();
  SetFaceSource(EnumerateInstalledFaces);
  for (TARGB8888Font& slot : GFontSlots()) slot.SetSystemFont(GDefaultFontName(), 0, 2, false);
  TARGBFontHooks hooks;
  hooks.TextExtent = [](int slot, const std::string& text, int glyphWidth, int glyphHeight, bool vertical, int& width,
                        int& height) {
    // slot & 7 keeps any slot number the image code passes within indices 0 to 7.
    GFontSlots()[slot & 7].TextExtent(text, glyphWidth, glyphHeight, vertical, width, height);
  };
  hooks.DrawGlyph = [](TARGB8888& dst, int slot, int x, int y, const std::string& ch, int glyphWidth, int glyphHeight,
                       uint32_t colour, bool vertical) {
    GFontSlots()[slot & 7].DrawText(dst, x, y, ch, glyphWidth, glyphHeight, colour, vertical);
  };
  ARGBSetFontHooks(std::move(hooks));
}

void FreeFontSlots() {
  // This is the reverse of CreateFontSlots: the hooks go first, so once it returns, image drawing
  // no longer calls into the emptied slots.
  ARGBSetFontHooks({});
  SetFaceSource({});
  for (TARGB8888Font& slot : GFontSlots()) slot.Reset();
}

}  // namespace vnrun
