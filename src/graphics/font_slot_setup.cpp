/*
 * Resolves each font slot's face name from the settings record, then gives the slot either a
 * bitmap font read from the game's ".of" files or a system font decorated according to its style
 * bits. LoadBitmapFonts drives the work. It checks the trimmed name against the slot's list and
 * writes the result back into the record. StyleFontLayers and FontAAFactor are used only for slots
 * that end up with a system font.
 */
#include "graphics/font_slot_setup.h"

#include "foundation/game_file.h"
#include "foundation/sjis.h"
#include "foundation/stream.h"
#include "graphics/font_slots.h"

namespace vnrun {

namespace {

std::string Trimmed(const std::string& text) {
  size_t first = 0, last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
  return text.substr(first, last - first);
}

bool SameFaceName(const std::string& a, const std::string& b) { return LowerCaseMBCS(a) == LowerCaseMBCS(b); }

void SetLayer(TFontLayerTable& table, int layer, uint32_t multiplier, int x, int y, uint8_t weight, uint8_t flags) {
  table.Multiplier[layer] = multiplier;
  table.OffsetX[layer] = static_cast<int16_t>(x);
  table.OffsetY[layer] = static_cast<int16_t>(y);
  table.Weight[layer] = weight;
  table.Flags[layer] = flags;
}

}  // namespace

TFontLayerTable StyleFontLayers(int style, uint32_t styleColour) {
  TFontLayerTable table;
  const uint8_t weight = (style & 1) ? 3 : 0;
  const uint32_t rgb = styleColour & 0x00FFFFFFu;
  SetLayer(table, 15, 0xFFFFFFFFu, 0, 0, weight, 0);
  if (style & 2) SetLayer(table, 0, 0x66000000u | rgb, 2, 2, weight, 1);
  // Bit 3 is tested first, so with both outline bits set only the eight two-pixel offsets are
  // used. For example, style 11 gives weight 3, the shadow on layer 0 and outline layers 2 to 9.
  if (style & 8) {
    static const int kOffsets[8][2] = {{-2, 0}, {2, 0}, {0, 2}, {0, -2}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (int i = 0; i < 8; ++i) SetLayer(table, 2 + i, 0xFF000000u | rgb, kOffsets[i][0], kOffsets[i][1], weight, 1);
  } else if (style & 4) {
    static const int kOffsets[4][2] = {{-1, 0}, {1, 0}, {0, 1}, {0, -1}};
    for (int i = 0; i < 4; ++i) SetLayer(table, 2 + i, 0xFF000000u | rgb, kOffsets[i][0], kOffsets[i][1], weight, 1);
  }
  return table;
}

int FontAAFactor(int setting) {
  switch (setting) {
    case 0:
      return 1;
    case 1:
      return 2;
    case 2:
      return 4;
    default:
      return 2;
  }
}

void LoadBitmapFonts(TSystemData& record) {
  for (int i = 0; i < kFontSlotCount; ++i) {
    std::string name = Trimmed(record.FontName[i]);
    const TStringList& names = record.FontNameList[i];
    if (!names.Empty()) {
      bool listed = false;
      for (const std::string& entry : names.Lines()) listed = listed || SameFaceName(entry, name);
      if (!listed) {
        const TStringList& flags = record.FontFlagList[i];
        // An unlisted name falls back to the list's first entry, unless the first flag is exactly
        // "0", in which case DefaultFont is used.
        name = (flags.Empty() || flags[0] != "0") ? names[0] : record.DefaultFont;
      }
    } else {
      name = record.DefaultFont;
    }
    // DefaultFont may itself be empty, so GDefaultFontName supplies the last fallback.
    if (name.empty()) name = GDefaultFontName();
    record.FontName[i] = name;

    TARGB8888Font& slot = GFontSlots()[i];
    bool bitmapFont = slot.BitmapFont() != nullptr;
    // The ".of" files are probed only when the face changes; for an unchanged name the slot keeps
    // whatever bitmap font it already had.
    if (!SameFaceName(name, slot.FaceName())) {
      std::unique_ptr<TMemoryStream> horizontal = OpenGameFile("system\\font\\" + name + ".of");
      std::unique_ptr<TMemoryStream> vertical = OpenGameFile("system\\font\\@" + name + ".of");
      bitmapFont = slot.SetBitmapFont(name, horizontal.get(), vertical.get());
    }
    if (bitmapFont) continue;
    // This runs for every non-bitmap slot, even when the face is unchanged, so the AA factor and
    // layers always follow the current settings.
    slot.SetSystemFont(name, 0, FontAAFactor(record.FontAA[i]), false);
    slot.SystemFont()->Layers = StyleFontLayers(record.FontStyle[i], static_cast<uint32_t>(record.FontStyleColor[i]));
  }
}

}  // namespace vnrun
