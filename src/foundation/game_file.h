// The game-file layer: every data name the engine uses (scripts, images,
// animations, sounds, layouts, settings, message tables) is opened here.
//
// Opening looks in the file cache, then in the sixteen pack slots from the
// highest down, then in the installed open hook, and last in the loose files
// under the game folder. Asking whether a name exists looks at loose files
// first, then the packs, then the exists hook. Names are Shift-JIS, use
// backslashes and any letter case. None of these routines throws.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/entry_need.h"
#include "foundation/stream.h"

namespace vnrun {

class THashFilePack;
class TFileMemoryCache;

inline constexpr int kPackSlotCount = 16;
// Streams up to this size are kept in the file cache.
inline constexpr int64_t kMaxCachedGameStream = 0x200000;

// Opens "data<i>.pack" (with its optional ".hash") for i = 0..15 from folder
// (a game-relative backslash name such as "GameData\", or an absolute path;
// names on disk are matched case-insensitively) and creates the file cache
// with limit 0. A pack that fails to open empties its slot and makes the call
// return false at once (the error is logged); otherwise true when at least
// one pack was opened.
bool OpenPackSet(std::string_view folder);
// Frees all slots, forgets the pack folder and frees the file cache.
void ClosePackSet();
bool PackSlotUsed(int index);
// The pack in slot index (0..15), or nullptr.
THashFilePack* PackSlot(int index);
// The pack folder as an absolute path ending in '/', set when the first pack
// is found; empty while no pack set is open.
const std::string& PackFolder();

// "/" to "\", drops a leading "\", collapses doubled "\", and removes each
// "part\.." pair (a leading ".." stays). Shift-JIS aware; the case stays.
std::string NormalizePath(std::string_view name);

// The normalised name when the name exists as a loose file, in a pack or
// through the exists hook; empty otherwise. A loose ".s" file hides a packed
// one: the result is then empty.
std::string ResolveGameFile(std::string_view name);
// A new memory stream at position 0, owned by the caller, or nullptr.
// A pack entry that cannot be read is logged and gives nullptr.
std::unique_ptr<TMemoryStream> OpenGameFile(std::string_view name);
// The same for a loader that says from an entry's first bytes how many it
// needs (entry_need.h): a large pack entry (one stored plain, too large for
// its checksum) or a loose file is read no further, and the stream holds
// just those bytes.
std::unique_ptr<TMemoryStream> OpenGameFile(std::string_view name, const TEntryNeed& need);

// The file cache of the pack set (nullptr while no pack set is open). Its
// limit is set by the shell from the cache-size setting.
TFileMemoryCache* GFileCache();
void FlushFileCache();
// Keeps a copy of streams up to 2 MiB under name (added and released at
// once); positions the stream at 0 and hands it back.
std::unique_ptr<TMemoryStream> CacheGameStream(std::unique_ptr<TMemoryStream> stream, std::string_view name);

// Hooks for the built-in "$$$" image names: the exists hook answers for a
// resolved name; the open hook opens one (nullptr when it cannot).
using TGameFileExistsHook = std::function<bool(const std::string& resolvedName)>;
using TGameFileOpenHook = std::function<std::unique_ptr<TMemoryStream>(const std::string& resolvedName)>;
void SetSpecialImageNameHandler(TGameFileExistsHook hook);
void SetSpecialImageLoader(TGameFileOpenHook hook);

// Called with the entry name when a pack entry fails its checksum.
using TCrcErrorHandler = std::function<void(const std::string& entryName)>;
void SetCrcErrorHandler(TCrcErrorHandler handler);
void NotifyCrcError(const std::string& entryName);
// How many checksum failures were notified so far: a caller that gets no
// stream can tell a damaged entry (already reported through the handler)
// from a missing file.
uint64_t CrcErrorCount();

// Tests run in one process: closes the pack set and removes the hooks and
// the checksum handler.
void ResetGameFileState();

}  // namespace vnrun
