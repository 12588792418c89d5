/*
 * Parses the game and user settings texts into a TSystemData record. The lines are loaded into a
 * TStringList and each key is looked up by name. Its value is parsed as an integer or compared
 * with TRUE and FALSE, and a missing or malformed value falls back to a per-key default. Game keys
 * are listed one by one here. User keys walk ForEachUserKey, so their names and defaults come from
 * the same table the writer uses.
 */
#include <limits>

#include "foundation/settings_files.h"
#include "foundation/settings_keys.h"
#include "foundation/sjis.h"
#include "foundation/split_string.h"
#include "foundation/stream.h"

namespace vnrun {

namespace {

using settings_detail::ForEachUserKey;
using settings_detail::IndexedKey;
using settings_detail::TUserKey;
using settings_detail::TUserKeyKind;

// Seed of the save-file scrambling when a game names none.
constexpr int32_t kBuiltInCodeKey = 0x5A17C3;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view t) {
  while (!t.empty() && IsBlank(t.front())) t.remove_prefix(1);
  while (!t.empty() && IsBlank(t.back())) t.remove_suffix(1);
  return t;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Magnitude and sign of a settings integer. Hexadecimal magnitudes are limited
// to hexBits bits; decimal ones to what the signed type of that width holds.
std::optional<int64_t> ParseInt(std::string_view text, int bits) {
  text = TrimBlanks(text);
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  bool hex = false;
  if (!text.empty() && text[0] == '$') {
    hex = true;
    text.remove_prefix(1);
  } else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    hex = true;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  // The limits are computed in 128 bits so that 1 << 64 does not overflow. For 32 bits,
  // hexadecimal allows up to 0xFFFFFFFF and decimal up to 2147483647, or 2147483648 after a minus
  // sign.
  const unsigned __int128 hexLimit = (static_cast<unsigned __int128>(1) << bits) - 1;
  const unsigned __int128 decLimit = (static_cast<unsigned __int128>(1) << (bits - 1)) - (negative ? 0 : 1);
  unsigned __int128 v = 0;
  for (char c : text) {
    int d = hex ? HexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    if (d < 0) return std::nullopt;
    v = v * (hex ? 16 : 10) + static_cast<unsigned>(d);
    // The limit is checked after each digit, so a long run of digits fails before v can overflow.
    if (v > (hex ? hexLimit : decLimit)) return std::nullopt;
  }
  // A hexadecimal pattern is taken as the two's complement of its width.
  uint64_t bitsValue = static_cast<uint64_t>(v);
  // Negation wraps in 64 bits, so "-$FF" gives -255. With 32 bits, the low word is then read as
  // int32, so "$FFFFFFFF" gives -1.
  if (negative) bitsValue = ~bitsValue + 1;
  if (bits == 32) return static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(bitsValue)));
  return static_cast<int64_t>(bitsValue);
}

int32_t IntDef(const TStringList& lines, std::string_view key, int32_t def) {
  // An empty or unparsable value such as "12px" yields def.
  auto v = ParseSettingInt(lines.Value(key));
  return v ? *v : def;
}

bool BoolDef(const TStringList& lines, std::string_view key, bool def) {
  // The value is trimmed first, so " true " counts as true; anything other than TRUE or FALSE, in
  // any letter case, gives def.
  return StrToBoolDef(TrimBlanks(lines.Value(key)), def);
}

TStringList ReadLines(TStream& stream) {
  TStringList lines;
  lines.LoadFromStream(stream);
  return lines;
}

}  // namespace

std::optional<int32_t> ParseSettingInt(std::string_view text) {
  auto v = ParseInt(text, 32);
  if (!v) return std::nullopt;
  return static_cast<int32_t>(*v);
}

std::optional<int64_t> ParseSettingInt64(std::string_view text) { return ParseInt(text, 64); }

void LoadGameSystemConfig(TSystemData& r, TStream* stream) {
  if (!stream) return;
  const TStringList lines = ReadLines(*stream);
  r.ScreenWidth = IntDef(lines, "ScreenWidth", 800);
  r.ScreenHeight = IntDef(lines, "ScreenHeight", 600);
  r.GameTitle = lines.Value("GameTitle");
  r.FormCaption = lines.Value("FormCaption");
  {
    // CodeKey is parsed as 64-bit and only its low 24 bits are kept, so "$1234ABCD" gives
    // 0x34ABCD. An absent or unparsable value gives kBuiltInCodeKey.
    auto v = ParseSettingInt64(lines.Value("CodeKey"));
    r.CodeKey = v ? static_cast<int32_t>(static_cast<uint64_t>(*v) & 0xFFFFFF) : kBuiltInCodeKey;
  }
  r.FormCloseEventLabel = lines.Value("FormCloseEventLabel");
  r.FormMinimizeEnableEventLabel = lines.Value("FormMinimizeEnableEventLabel");
  r.FormMinimizeDisableEventLabel = lines.Value("FormMinimizeDisableEventLabel");
  {
    auto v = ParseSettingInt64(lines.Value("MinimizeSystemStop"));
    // The value is parsed as 64-bit and then cut to its low 32 bits, so "$1FFFFFFFF" becomes -1
    // instead of falling back to 0.
    r.MinimizeSystemStop = v ? static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(*v))) : 0;
  }
  r.OldFileErrorLevel = BoolDef(lines, "OldFileErrorLevel", true);
  r.OldLoadTimeInvalidity = BoolDef(lines, "OldLoadTimeInvalidity", true);
  r.OldPlayModeAutoCancel = BoolDef(lines, "OldPlayModeAutoCancel", true);
  r.OldFilePackMBCSMode = BoolDef(lines, "OldFilePackMBCSMode", true);
  r.ThumWidth = IntDef(lines, "ThumWidth", 128);
  r.ThumHeight = IntDef(lines, "ThumHeight", 96);
  r.QuickSaveCount = IntDef(lines, "QuickSaveCount", 8);
  r.ConfigStartupSkip = BoolDef(lines, "ConfigStartupSkip", true);
  r.ConfigSoundTab = BoolDef(lines, "ConfigSoundTab", true);
  r.ConfigGamePadTab = BoolDef(lines, "ConfigGamePadTab", true);
  r.ConfigSpecTab = BoolDef(lines, "ConfigSpecTab", true);
  r.ConfigOptionTab = BoolDef(lines, "ConfigOptionTab", true);
  r.ConfigMovie = BoolDef(lines, "ConfigMovie", true);
  r.ConfigCRC = BoolDef(lines, "ConfigCRC", true);
  r.ConfigSurfaceMemory = BoolDef(lines, "ConfigSurfaceMemory", true);
  r.ConfigForceWindowMode = BoolDef(lines, "ConfigForceWindowMode", false);
  r.MulSEVolume = IntDef(lines, "MulSEVolume", 256);
  r.MulBGMVolume = IntDef(lines, "MulBGMVolume", 256);
  r.MulVOICEVolume = IntDef(lines, "MulVOICEVolume", 256);
  r.DefaultFont = lines.Value("DefaultFont");
  // An empty or absent DefaultFont falls back to kDefaultFontFace, so the record never keeps an
  // empty default font.
  if (r.DefaultFont.empty()) r.DefaultFont = kDefaultFontFace;
  r.DirectSoundLockTime = IntDef(lines, "DirectSoundLockTime", 40);
  for (int i = 0; i < kPluginLibraryCount; ++i) {
    // Each DLLObject[i] value is split at commas: the first field becomes the library name and the
    // second its parameter.
    const TStringList fields = SplitString(",", lines.Value(IndexedKey("DLLObject[%d]", i)), true, true, 2);
    r.DLLObjectName[i] = fields[0];
    r.DLLObjectParam[i] = fields[1];
  }
}

void LoadUserConfig(TSystemData& r, TStream* stream) {
  if (!stream) return;
  const TStringList lines = ReadLines(*stream);
  // Every kind except FontName, including StyleColor and the actor keys, is read with IntDef and
  // the table default; the other kinds matter only to the writer.
  ForEachUserKey(r, [&](const TUserKey& k) {
    // The name "none", in any ASCII letter case, stands for no font and is stored as empty.
    if (k.kind == TUserKeyKind::FontName) {
      std::string name = lines.Value(k.name);
      if (SameTextASCII(name, "none")) name.clear();
      *k.text = std::move(name);
    } else {
      *k.value = IntDef(lines, k.name, k.defaultValue);
    }
  });
}

}  // namespace vnrun
