// The faces system fonts draw with: fontconfig finds them, FreeType opens
// them. Windows face names that games ask for ("ＭＳ ゴシック", "メイリオ", ...)
// resolve through the alias configuration shipped with the engine
// (font_aliases.conf), loaded on top of the machine's configuration. A name
// that resolves nowhere draws with the default face, as Windows substitutes
// faces; one line on standard error says so, once per name.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <string_view>
#include <vector>

#include "foundation/font_lists.h"

namespace vnrun {

struct TFontFaceFile {
  std::string Path;
  int Index = 0;  // face number inside a collection (.ttc)
};

// One opened face. Owned by the face library; lives until fontconfig is set
// up again or stopped.
struct TFontFace {
  FT_Face Face = nullptr;
  TFontFaceFile File;
  // Baseline position as a fraction of the cell height: the ideographic
  // em box of the OS/2 table when present (so CJK glyphs fill the cell as
  // the Windows faces do), else ascender over ascender + descender.
  double BaselineRatio = 0.8;
};

// Sets fontconfig up: the machine's configuration, or, when configFile is
// given, that file alone (tests pin their fonts this way); then the shipped
// aliases. Replaces an earlier set-up and drops every face opened under it.
// False when fontconfig or FreeType cannot be initialised.
bool StartFontConfig(const std::string& configFile = {});
// True once StartFontConfig succeeded (and StopFontConfig was not called).
bool FontConfigStarted();
void StopFontConfig();

// The face a Shift-JIS face name (without a leading "@") draws with: the
// installed face or alias target, else the default face; nullptr only when
// no face is installed at all. Sets fontconfig up with the machine's
// configuration when nothing set it up yet.
TFontFace* ResolveFontFace(std::string_view sjisName);
// True when the name resolves to an installed face or alias target (no
// fallback).
bool FontFaceInstalled(std::string_view sjisName);
// The default face: the game's DefaultFont when installed, else what
// "ＭＳ ゴシック" resolves to, else the best Japanese face fontconfig offers.
TFontFace* DefaultFontFace();
// Its file, for the dialogs' own text renderer; empty when no face exists.
TFontFaceFile DefaultFontFaceFile();
std::string DefaultFontFacePath();

// The installed families that cover Japanese, sorted by name, each once,
// with names in Shift-JIS (families whose names do not convert are left
// out). Fixed pitch: fontconfig reports monospace, dual width or character
// cell, or the face's ASCII letters share one advance and its kana are
// twice as wide (CJK monospace faces often carry no spacing flag).
std::vector<TInstalledFace> EnumerateInstalledFaces();

}  // namespace vnrun
