// File names a script gives to the save-file and system-data commands. They
// name files inside "SaveData\" and nowhere else: a script must not be able
// to read, write or delete a file outside that folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vnrun {

inline constexpr char kSaveDataFolder[] = "SaveData\\";

// The name as a path inside "SaveData\" (without that prefix, components
// joined by '\'): '/' and '\' both separate components (a Shift-JIS
// character whose second byte is 0x5C stays whole), a leading separator
// stays inside the folder, empty and "." components are dropped and ".."
// steps back one component. nullopt for a name that would leave the folder
// (a ".." past its top, a drive letter or any ':', a NUL byte, a lead byte
// followed by a byte that cannot end a Shift-JIS character) or that
// names no file; the caller fails the command.
std::optional<std::string> SaveDataRelativeName(std::string_view name);

// As above; a refused non-empty name is noted with one line on standard
// error naming the command.
std::optional<std::string> CheckedSaveDataName(std::string_view name, std::string_view command);

}  // namespace vnrun
