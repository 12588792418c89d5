/*
 * Turns Shift-JIS face names into opened FreeType faces through fontconfig, behind free functions
 * that all use one process-wide TFaceLibrary. The library sets itself up with the machine's
 * configuration on first use, unless an earlier automatic attempt failed. Opened faces are cached
 * by file and index, and name lookups are cached separately for resolving and for the installed
 * test. Start and Stop drop every cache, so a TFontFace pointer handed out earlier becomes
 * invalid.
 */
#include "graphics/font_faces.h"

#include <fontconfig/fontconfig.h>
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "foundation/sjis.h"
#include "foundation/sjis_utf8.h"
#include "foundation/system_data.h"

namespace vnrun {

// The alias configuration text that Start parses from memory after the machine's or the given
// configuration.
extern const char kFontAliasConfig[];

namespace {

// These deleters let unique_ptr release fontconfig and FreeType objects with their own destroy
// calls.
struct TFcConfigDeleter {
  void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};
struct TFcPatternDeleter {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct TFcFontSetDeleter {
  void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};
struct TFcObjectSetDeleter {
  void operator()(FcObjectSet* set) const { FcObjectSetDestroy(set); }
};
struct TFtLibraryDeleter {
  void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct TFtFaceDeleter {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using TFcPatternPtr = std::unique_ptr<FcPattern, TFcPatternDeleter>;
using TFtFacePtr = std::unique_ptr<FT_FaceRec_, TFtFaceDeleter>;

// Pairs the owning handle with the public record; faces_ holds it through unique_ptr, and a null
// entry marks a file that failed to open.
struct TOwnedFace {
  TFtFacePtr Handle;
  TFontFace Face;
};

// Generic family names end the list of families a pattern asks for: a font
// matched only through them is a substitute, not the face that was named.
bool GenericFamily(const char* family) {
  static const char* const kGeneric[] = {"sans-serif", "serif",   "monospace", "sans",  "mono",
                                         "cursive",    "fantasy", "system-ui", "emoji", "math"};
  for (const char* g : kGeneric)
    if (FcStrCmpIgnoreCase(reinterpret_cast<const FcChar8*>(family), reinterpret_cast<const FcChar8*>(g)) == 0)
      return true;
  return false;
}

// Family names compare as fontconfig compares them: ASCII case and blanks
// do not matter.
bool SameFamily(const FcChar8* a, const FcChar8* b) {
  // Skips blanks, lowers ASCII letters and stays on the terminator, so both strings keep yielding
  // 0 at their ends; "MS Gothic", "ms gothic" and "MSGothic" all compare equal.
  auto next = [](const FcChar8*& p) {
    while (*p == ' ') ++p;
    const FcChar8 c = *p;
    if (c) ++p;
    return (c >= 'A' && c <= 'Z') ? static_cast<FcChar8>(c - 'A' + 'a') : c;
  };
  for (;;) {
    const FcChar8 ca = next(a), cb = next(b);
    if (ca != cb) return false;
    if (ca == 0) return true;
  }
}

double BaselineRatioOf(FT_Face face) {
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  // FreeType sets the OS/2 version to 0xFFFF when it could not fill the table. Descenders are
  // negative, so the subtraction gives the full height: ascender 880 and descender -120 give 880 /
  // 1000 = 0.88.
  if (os2 && os2->version != 0xFFFF && os2->sTypoAscender > 0 && os2->sTypoAscender - os2->sTypoDescender > 0)
    return static_cast<double>(os2->sTypoAscender) / (os2->sTypoAscender - os2->sTypoDescender);
  if (face->ascender > 0 && face->ascender - face->descender > 0)
    return static_cast<double>(face->ascender) / (face->ascender - face->descender);
  return 0.8;
}

// Advances of a face in font units, 0 when the character is missing.
FT_Fixed AdvanceOf(FT_Face face, FT_ULong ch) {
  const FT_UInt glyph = FT_Get_Char_Index(face, ch);
  // A glyph index of 0 means the face lacks the character.
  if (glyph == 0) return 0;
  FT_Fixed advance = 0;
  // FT_LOAD_NO_SCALE keeps the advance in font units, so the comparisons in MeasuresDualWidth need
  // no size set.
  if (FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &advance) != 0) return 0;
  return advance;
}

// Half-width ASCII of one advance and kana of twice that: the dual-width
// layout of a Japanese monospaced face.
bool MeasuresDualWidth(FT_Face face) {
  // 'M' sets the half width. Each listed narrow character must match it exactly, and each of the
  // three listed wide characters must be exactly twice it: 'M' at 1024 requires 2048. A missing
  // character measures 0 and fails the test.
  const FT_Fixed half = AdvanceOf(face, 'M');
  if (half <= 0) return false;
  for (FT_ULong ch : {FT_ULong('i'), FT_ULong('W'), FT_ULong('.'), FT_ULong('0'), FT_ULong('l')})
    if (AdvanceOf(face, ch) != half) return false;
  for (FT_ULong ch : {FT_ULong(0x3042), FT_ULong(0x30A2), FT_ULong(0x6F22)})
    if (AdvanceOf(face, ch) != 2 * half) return false;
  return true;
}

class TFaceLibrary {
 public:
  bool Start(const std::string& configFile) {
    // Stop first, so every face opened under the old set-up is closed before the new library
    // exists.
    Stop();
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return false;
    library_.reset(library);
    // Without a file the machine's configuration loads; with one, an empty configuration takes
    // that file alone.
    config_.reset(configFile.empty() ? FcInitLoadConfig() : FcConfigCreate());
    if (!config_) return Fail("fontconfig could not be initialised");
    if (!configFile.empty() &&
        !FcConfigParseAndLoad(config_.get(), reinterpret_cast<const FcChar8*>(configFile.c_str()), FcTrue))
      return Fail("the font configuration " + configFile + " could not be read");
    // A broken alias configuration only warns: names then resolve without the aliases.
    if (!FcConfigParseAndLoadFromMemory(config_.get(), reinterpret_cast<const FcChar8*>(kFontAliasConfig), FcTrue))
      std::fprintf(stderr, "vnrun: the font alias configuration could not be read\n");
    // FcConfigBuildFonts scans the font directories; without it FcFontMatch and FcFontList would
    // find nothing.
    if (!FcConfigBuildFonts(config_.get())) return Fail("fontconfig could not list the fonts");
    return true;
  }

  void Stop() {
    // Caches clear before the library goes, so faces_ closes its faces while FreeType is still
    // alive. noted_ is kept, so each missing name warns only once per process.
    resolved_.clear();
    installed_.clear();
    faces_.clear();
    defaultFace_ = nullptr;
    defaultResolved_ = false;
    config_.reset();
    library_.reset();
  }

  bool Started() const { return config_ && library_; }

  void EnsureStarted() {
    // Only one automatic attempt is made: after a failure, startFailed_ stays set and only an
    // explicit Start tries again.
    if (!Started() && !startFailed_) startFailed_ = !Start({});
  }

  TFontFace* Resolve(std::string_view sjisName) {
    EnsureStarted();
    if (!Started()) return nullptr;
    const std::string key(sjisName);
    auto it = resolved_.find(key);
    if (it != resolved_.end()) return it->second;
    TFontFace* face = Match(sjisName);
    if (!face) {
      face = Default();
      if (noted_.insert(key).second)
        std::fprintf(stderr, "vnrun: font \"%s\" is not installed; drawing with \"%s\"\n", SJISToUTF8(sjisName).c_str(),
                     face ? face->File.Path.c_str() : "(no font)");
    }
    // The fallback is cached too, so the entry keeps the default face chosen at that time, which
    // may be null.
    resolved_[key] = face;
    return face;
  }

  bool Installed(std::string_view sjisName) {
    EnsureStarted();
    if (!Started()) return false;
    const std::string key(sjisName);
    auto it = installed_.find(key);
    if (it != installed_.end()) return it->second;
    // Kept apart from resolved_ because this test never falls back and never warns.
    return installed_[key] = Match(sjisName) != nullptr;
  }

  TFontFace* Default() {
    EnsureStarted();
    if (!Started()) return nullptr;
    // The game's DefaultFont when it names an installed face, else
    // "ＭＳ ゴシック" through the aliases, else any Japanese face.
    const std::string& wanted = GSystemData().DefaultFont;
    // Resolved again only when DefaultFont changes, so editing the setting takes effect on the
    // next call.
    if (!defaultResolved_ || wanted != defaultName_) {
      defaultResolved_ = true;
      defaultName_ = wanted;
      defaultFace_ = wanted.empty() ? nullptr : Match(wanted);
      if (!defaultFace_) defaultFace_ = Match(kDefaultFontFace);
      if (!defaultFace_) defaultFace_ = BestJapaneseFace();
    }
    return defaultFace_;
  }

  std::vector<TInstalledFace> Enumerate() {
    std::vector<TInstalledFace> faces;
    EnsureStarted();
    if (!Started()) return faces;
    TFcPatternPtr pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    std::unique_ptr<FcObjectSet, TFcObjectSetDeleter> objects(
        FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_SPACING, FC_FILE, FC_INDEX, nullptr));
    std::unique_ptr<FcFontSet, TFcFontSetDeleter> set(FcFontList(config_.get(), pattern.get(), objects.get()));
    if (!set) return faces;
    // The std::map keys sort the families and keep each once; the fixed-pitch flag comes from the
    // first pattern listed for that family.
    std::map<std::string, bool> byName;  // family in UTF-8 -> fixed pitch
    for (int i = 0; i < set->nfont; ++i) {
      FcPattern* font = set->fonts[i];
      const std::string family = PreferredFamily(font);
      if (family.empty()) continue;
      auto [slot, added] = byName.emplace(family, false);
      if (added) slot->second = FixedPitch(font);
    }
    for (const auto& [family, fixed] : byName) {
      // Names are converted only after merging, so a family whose name has no Shift-JIS form is
      // dropped whole.
      std::optional<std::string> sjis = TryUTF8ToSJIS(family);
      if (!sjis) continue;
      faces.push_back(TInstalledFace{std::move(*sjis), fixed});
    }
    return faces;
  }

 private:
  bool Fail(const std::string& why) {
    std::fprintf(stderr, "vnrun: %s\n", why.c_str());
    // Releasing both makes Started() false.
    config_.reset();
    library_.reset();
    return false;
  }

  // The family name a Japanese user sees: the one tagged "ja", else the first.
  static std::string PreferredFamily(FcPattern* font) {
    FcChar8* first = nullptr;
    FcChar8* family = nullptr;
    FcChar8* lang = nullptr;
    // FC_FAMILY and FC_FAMILYLANG are parallel lists, so entry i of one names entry i of the
    // other. The strings belong to the pattern, so they are copied out before it is destroyed.
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
      if (i == 0) first = family;
      if (FcPatternGetString(font, FC_FAMILYLANG, i, &lang) == FcResultMatch &&
          std::string_view(reinterpret_cast<const char*>(lang)) == "ja")
        return reinterpret_cast<const char*>(family);
    }
    return first ? reinterpret_cast<const char*>(first) : std::string();
  }

  bool FixedPitch(FcPattern* font) {
    int spacing = FC_PROPORTIONAL;
    // The dual, mono and charcell spacing values all compare at or above FC_DUAL.
    if (FcPatternGetInteger(font, FC_SPACING, 0, &spacing) == FcResultMatch && spacing >= FC_DUAL) return true;
    // Measured on a face opened for the purpose, so that listing every
    // installed family keeps none of them open.
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) return false;
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    FT_Face face = nullptr;
    // The low 16 bits of a fontconfig index are the face number in a collection; the high bits,
    // which FreeType reads as a named variation instance, are dropped.
    if (FT_New_Face(library_.get(), reinterpret_cast<const char*>(file), index & 0xFFFF, &face) != 0) return false;
    TFtFacePtr owned(face);
    return FT_IS_FIXED_WIDTH(face) || MeasuresDualWidth(face);
  }

  // The face of a fontconfig pattern that names a file, opened once.
  TFontFace* Open(FcPattern* font) {
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) return nullptr;
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    const std::string path(reinterpret_cast<const char*>(file));
    // The key is path and index, such as "/fonts/a.ttc#1", so the faces of one collection are
    // cached separately.
    const std::string key = path + '#' + std::to_string(index);
    auto it = faces_.find(key);
    if (it != faces_.end()) return it->second ? &it->second->Face : nullptr;
    // The entry is created null before opening, so a file that fails is remembered: later calls
    // return nullptr at once, without retrying or warning again. std::map keeps the reference
    // valid.
    std::unique_ptr<TOwnedFace>& owned = faces_[key];
    FT_Face face = nullptr;
    if (FT_New_Face(library_.get(), path.c_str(), index & 0xFFFF, &face) != 0) {
      std::fprintf(stderr, "vnrun: the font file %s could not be opened\n", path.c_str());
      return nullptr;
    }
    owned = std::make_unique<TOwnedFace>();
    owned->Handle.reset(face);
    owned->Face.Face = face;
    owned->Face.File = TFontFaceFile{path, index};
    owned->Face.BaselineRatio = BaselineRatioOf(face);
    return &owned->Face;
  }

  // The installed face a name stands for, or nullptr when fontconfig would
  // only offer a substitute for it.
  TFontFace* Match(std::string_view sjisName) {
    std::optional<std::string> utf8 = TrySJISToUTF8(sjisName);
    if (!utf8 || utf8->empty()) return nullptr;
    TFcPatternPtr pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8->c_str()));
    // Substitution adds the alias targets and then the generic families to the pattern's family
    // list.
    FcConfigSubstitute(config_.get(), pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    TFcPatternPtr match(FcFontMatch(config_.get(), pattern.get(), &result));
    if (!match) return nullptr;
    FcChar8* wanted = nullptr;
    // Walks the requested families in order up to the first generic one. The match counts only
    // when one of its families equals one of these, so a font reached only through "sans-serif" is
    // refused.
    for (int i = 0; FcPatternGetString(pattern.get(), FC_FAMILY, i, &wanted) == FcResultMatch; ++i) {
      if (GenericFamily(reinterpret_cast<const char*>(wanted))) break;
      FcChar8* got = nullptr;
      for (int j = 0; FcPatternGetString(match.get(), FC_FAMILY, j, &got) == FcResultMatch; ++j)
        if (SameFamily(wanted, got)) return Open(match.get());
    }
    return nullptr;
  }

  TFontFace* BestJapaneseFace() {
    TFcPatternPtr pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    // Only the language is asked for, so whatever fontconfig matches is accepted.
    FcConfigSubstitute(config_.get(), pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    TFcPatternPtr match(FcFontMatch(config_.get(), pattern.get(), &result));
    return match ? Open(match.get()) : nullptr;
  }

  // Members are destroyed in reverse order, so faces_ closes its faces before library_ shuts
  // FreeType down.
  std::unique_ptr<FT_LibraryRec_, TFtLibraryDeleter> library_;
  std::unique_ptr<FcConfig, TFcConfigDeleter> config_;
  std::map<std::string, std::unique_ptr<TOwnedFace>> faces_;
  std::map<std::string, TFontFace*> resolved_;
  std::map<std::string, bool> installed_;
  std::set<std::string> noted_;
  TFontFace* defaultFace_ = nullptr;
  std::string defaultName_;
  bool defaultResolved_ = false;
  bool startFailed_ = false;
};

// A function-local static, built on first call and shared by every function below.
TFaceLibrary& Library() {
  static TFaceLibrary library;
  return library;
}

}  // namespace

bool StartFontConfig(const std::string& configFile) { return Library().Start(configFile); }
bool FontConfigStarted() { return Library().Started(); }
void StopFontConfig() { Library().Stop(); }
TFontFace* ResolveFontFace(std::string_view sjisName) { return Library().Resolve(sjisName); }
bool FontFaceInstalled(std::string_view sjisName) { return Library().Installed(sjisName); }
TFontFace* DefaultFontFace() { return Library().Default(); }

TFontFaceFile DefaultFontFaceFile() {
  TFontFace* face = DefaultFontFace();
  // An empty path and index 0 when not even a fallback face exists.
  return face ? face->File : TFontFaceFile{};
}

std::string DefaultFontFacePath() { return DefaultFontFaceFile().Path; }

std::vector<TInstalledFace> EnumerateInstalledFaces() { return Library().Enumerate(); }

}  // namespace vnrun
