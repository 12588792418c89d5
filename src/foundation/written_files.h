// Files the engine writes (saves, the system data, the user settings, the
// error log, the registry store). They go to the game folder, or, when the
// game folder cannot be written, to
// $XDG_DATA_HOME/vnrun/<game folder name>-<short hash of its canonical path>/
// (~/.local/share when XDG_DATA_HOME is unset) under the same relative
// names; reading a written file looks there first. Every write lands on a
// regular file: a link or FIFO planted in the place of a written file is
// replaced or refused, never followed.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vnrun {

class TMemoryStream;

// The folder written files go to (absolute, no trailing '/').
std::string WritableFolder();
bool GameFolderWritable();
// The per-user folder for the current game folder.
std::string UserDataFolder();
// Its last component for a game folder: "<name>-<8 hex digits>".
std::string UserFolderName(const std::string& gameFolder);

// Where the engine writes the relative file name (a backslash name such as
// "SaveData\data01.svd"): existing components are matched case-insensitively,
// missing parent folders are created. Empty when the name would leave the
// folder or a parent folder cannot be created.
std::string WritePathFor(std::string_view relativeName);
// Where to read the written file name: the per-user copy when writes go
// there and it exists, else the loose file of the game folder; empty when
// neither exists.
std::string ReadPathFor(std::string_view relativeName);
// Removes the written file from the folder written files go to; true when
// no file of that name remains there.
bool DeleteWrittenFile(std::string_view relativeName);

// Writes the bytes to a temporary file in the same folder, syncs it and
// renames it over path, so a crash or a full disk never leaves a half-written
// file. False on failure; the old file is then untouched.
bool AtomicWriteFile(const std::string& path, const void* data, size_t size);
bool AtomicWriteFile(const std::string& path, std::string_view data);
bool AtomicWriteFile(const std::string& path, const TMemoryStream& stream);

// A log the engine keeps (the error log, the debug logs): with rewrite the
// file is replaced by the bytes (write to a temporary file, then rename);
// otherwise the bytes are appended when the file is a regular file and no
// link. False on failure.
bool WriteLogFile(const std::string& path, std::string_view bytes, bool rewrite);

// Tests: force whether the game folder counts as writable (nullopt: probe
// it) and where the per-user folder is (empty: from the environment).
void SetWriteLocationForTests(std::optional<bool> gameFolderWritable, const std::string& userFolder = {});

}  // namespace vnrun
