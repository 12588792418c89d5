/*
 * Asks fontconfig for the installed face that best matches a Japanese sans-serif request and
 * returns its file and face index, only when that face has a glyph for U+3042 (hiragana a).
 */
#include "platform/sdl/dialog_font.h"

#include <fontconfig/fontconfig.h>

namespace vnrun {

std::optional<TDialogFontFile> FindDialogFont() {
  if (!FcInit()) return std::nullopt;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("Noto Sans CJK JP:lang=ja"));
  if (!pattern) return std::nullopt;
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  // The request is no longer needed once FcFontMatch has answered.
  FcPatternDestroy(pattern);
  if (!match) return std::nullopt;
  std::optional<TDialogFontFile> found;
  FcChar8* file = nullptr;
  FcCharSet* chars = nullptr;
  int index = 0;
  // fontconfig always answers with something; only a face that draws kana
  // is of use here.
  if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
      FcPatternGetCharSet(match, FC_CHARSET, 0, &chars) == FcResultMatch && FcCharSetHasChar(chars, 0x3042)) {
    // A face without an index entry is taken as face 0 of its file.
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    found = TDialogFontFile{reinterpret_cast<const char*>(file), index};
  }
  FcPatternDestroy(match);
  return found;
}

}  // namespace vnrun
