// Reading and writing the settings files: name=value text lines.
//
// Integer values are decimal or "$"-prefixed hexadecimal; bool values are
// "TRUE" or "FALSE" in any case. A key that is missing or whose value does
// not parse takes the reader's default (which may differ from the built-in
// defaults of ConfigDefaults).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/system_data.h"

namespace vnrun {

class TStream;
class TMemoryStream;

inline constexpr const char* kGameSettingsName = "System\\etc\\Game.dat";
inline constexpr const char* kDefaultUserSettingsName = "System\\etc\\Config.txt";
inline constexpr const char* kUserSettingsName = "GameData\\System\\config.txt";

// The value when text is a whole integer: optional blanks, an optional sign,
// then decimal digits or "$" (or "0x") and hexadecimal digits. Hexadecimal
// values wrap into the signed range as 32-bit (or 64-bit) patterns; decimal
// values out of range do not parse.
std::optional<int32_t> ParseSettingInt(std::string_view text);
std::optional<int64_t> ParseSettingInt64(std::string_view text);

// Game settings keys, from the stream's current position. Nothing without a
// stream.
void LoadGameSystemConfig(TSystemData& record, TStream* stream);
// User settings keys. Nothing without a stream; an empty stream gives every
// user setting its reader default.
void LoadUserConfig(TSystemData& record, TStream* stream);
// Merges the user keys into the lines the stream holds (read from position
// 0): known keys are replaced where they stand, missing ones appended, other
// lines kept; actor volumes of 255 and actor mutes of 0 are left out. The
// stream is then emptied and rewritten with the result, each line ended by
// CR LF. Nothing without a stream.
void SaveUserConfig(const TSystemData& record, TMemoryStream* stream);

// The user settings file (a written file, so the per-user copy is read first
// when the game folder is read-only). Nothing when it does not exist.
void LoadUserConfigFile(TSystemData& record, std::string_view fileName = kUserSettingsName);
// Copies the old file to fileName + ".bak", then writes the merged settings
// through a temporary file renamed over the old one, so an interrupted save
// leaves the old or the new file whole. False when the settings could not be
// written (the old file is then untouched) or the back-up copy failed.
bool SaveUserConfigFile(const TSystemData& record, std::string_view fileName = kUserSettingsName);

// Copies what the user settings file holds from source into target.
void CopyConfig(TSystemData& target, const TSystemData& source);

// Start-up helpers over the game-file layer. The game settings into record;
// false when the file does not open.
bool LoadGameSystemConfigFile(TSystemData& record, std::string_view fileName = kGameSettingsName);
// The defaults of the user settings into record; when the file is absent
// the record takes the reader's defaults, so resetting never gives zero
// volumes or frame rates.
void LoadDefaultUserConfigFile(TSystemData& record, std::string_view fileName = kDefaultUserSettingsName);

}  // namespace vnrun
