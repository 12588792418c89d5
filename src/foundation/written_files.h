// Files the engine writes (saves, the system data, the user settings, the
// error log, the registry store). They go to the game folder, or, when the
// game folder cannot be written, to
// $XDG_DATA_HOME/vnrun/<game folder name>-<short hash of its canonical path>/
// (~/.local/share when XDG_DATA_HOME is unset) under the same relative
// names; reading a written file looks there first. Every write lands on a
// regular file inside that base: a link or FIFO planted in the place of a
// written file is replaced or refused, never followed, and a folder link
// leaving the base is refused.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/folders_beneath.h"

namespace vnrun {

class TMemoryStream;

// The folder written files go to (absolute, no trailing '/').
std::string WritableFolder();
bool GameFolderWritable();
// $XDG_DATA_HOME, else ~/.local/share (no trailing '/').
std::string UserDataHome();
// The per-user folder for the current game folder.
std::string UserDataFolder();
// Its last component for a game folder: "<name>-<8 hex digits>".
std::string UserFolderName(const std::string& gameFolder);

// Why WritePathFor gave no path.
enum class TWriteRefusal {
  None,
  BadName,       // empty, or a component "." or ".."
  Outside,       // a folder of the name is a link that leaves the base (reported on standard error)
  CannotCreate,  // a missing folder cannot be made
};

// Where the engine writes the relative file name (a backslash name such as
// "SaveData\data01.svd"): existing components are matched case-insensitively,
// missing parent folders are created. Every folder is reached beneath the
// base written files go to (see folders_beneath.h): a folder link that stays
// inside is followed, one that leaves is refused. Empty when the name would
// leave the folder or a parent folder cannot be created; why says which.
std::string WritePathFor(std::string_view relativeName, TWriteRefusal* why = nullptr);
// Where to read the written file name: the per-user copy when writes go
// there and it exists, else the loose file of the game folder; empty when
// neither exists.
std::string ReadPathFor(std::string_view relativeName);
// Removes the written file from the folder written files go to; true when
// no file of that name remains there. A file whose folder leaves the base is
// not touched (false, reported on standard error).
bool DeleteWrittenFile(std::string_view relativeName);
// The bytes of a path ReadPathFor gave, reached beneath its base as writes
// are: the source of a copy must not be a file outside that a link leads
// to. nullptr for a refused path (reported on standard error), a missing
// file or one that is not a regular file.
std::unique_ptr<TMemoryStream> ReadWrittenFile(const std::string& path);

// The folder of a path WritePathFor gave, opened beneath the base written
// files go to as every write reaches it (a folder link that leaves is
// refused, reported on standard error), and the file's name in it: for
// the *at() calls of a caller that renames written files itself. A path
// outside that base is reached as it is. False when it cannot be reached.
bool OpenWrittenFolder(const std::string& path, TUniqueFd& folder, std::string& name);

// Writes the bytes to a temporary file in the same folder, syncs it and
// renames it over path, so a crash or a full disk never leaves a half-written
// file. False on failure; the old file is then untouched. A path under the
// base written files go to is reached beneath it (a folder link that leaves
// is refused, reported on standard error); the rename replaces a link or
// FIFO at the name itself.
bool AtomicWriteFile(const std::string& path, const void* data, size_t size);
bool AtomicWriteFile(const std::string& path, std::string_view data);
bool AtomicWriteFile(const std::string& path, const TMemoryStream& stream);

// Removes what killed atomic writes left in path's folder: the temporaries
// of path's own file whatever their age, those of other files once a minute
// old. AtomicWriteFile does this itself; a writer of its own temporaries of
// the same pattern ("." + name + ".tmp" + six letters or digits) calls it
// for a path of its own choosing (reached as it is).
void RemoveStaleTemporaries(const std::string& path);

// A log the engine keeps (the error log, the debug logs): with rewrite the
// file is replaced by the bytes (write to a temporary file, then rename);
// otherwise the bytes are appended when the file is a regular file and no
// link. False on failure.
bool WriteLogFile(const std::string& path, std::string_view bytes, bool rewrite);

// Tests: force whether the game folder counts as writable (nullopt: probe
// it) and where the per-user folder is (empty: from the environment).
void SetWriteLocationForTests(std::optional<bool> gameFolderWritable, const std::string& userFolder = {});

}  // namespace vnrun
