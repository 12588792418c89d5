/*
 * Keeps the process-wide pack slots, file cache, hooks and checksum counter in one function-local
 * static, and answers existence and open requests for game names against it. OpenPackSet fills the
 * slots and creates the cache. ResolveGameFile normalises a name and finds where it lives.
 * OpenGameFileWith starts from that result and reads from the cache, then the packs from the
 * highest slot down, then the open hook, then a loose file; a whole pack entry it reads is kept in
 * the cache. ClosePackSet and ResetGameFileState tear the state down. Exceptions are caught
 * inside, so callers only ever see an empty name or nullptr.
 */
#include "foundation/game_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>

#include "foundation/cache.h"
#include "foundation/error_log.h"
#include "foundation/file_pack.h"
#include "foundation/loose_files.h"
#include "foundation/sjis.h"
#include "foundation/sjis_utf8.h"

namespace vnrun {

namespace {

// The process-wide pack set and its companions. Main thread only.
struct TGameFileState {
  std::array<std::unique_ptr<THashFilePack>, kPackSlotCount> slots;
  std::string packFolder;
  std::unique_ptr<TFileMemoryCache> fileCache;
  TGameFileExistsHook existsHook;
  TGameFileOpenHook openHook;
  TCrcErrorHandler crcHandler;
  uint64_t crcErrors = 0;
};

TGameFileState& State() {
  static TGameFileState state;
  return state;
}

// The extension of a backslash name, from its last '.' after the last
// separator ('\' may be a trail byte; '.' never is).
std::string_view ExtensionOf(std::string_view path) {
  // A lead byte makes the loop skip its trail byte, so a trail byte equal to '\' cannot reset the
  // dot. A '\' after a dot drops it: "a.b\c" has no extension, and "bg\x.S" gives ".S".
  size_t dot = std::string_view::npos;
  for (size_t i = 0; i < path.size(); ++i) {
    if (IsMBCSLeadByte(path[i])) {
      ++i;
    } else if (path[i] == '\\') {
      dot = std::string_view::npos;
    } else if (path[i] == '.') {
      dot = i;
    }
  }
  return dot == std::string_view::npos ? std::string_view() : path.substr(dot);
}

// Only the last extension counts, so "x.s.bak" is not a script.
bool IsScriptName(std::string_view path) { return NormalizeName(ExtensionOf(path)) == ".s"; }

// Where the pack files lie: an absolute path as it is, a game-relative name
// resolved case-insensitively under the game folder.
std::string PackFolderOnDisk(std::string_view folder) {
  // Trailing slashes are trimmed, but "/" alone stays as it is.
  if (!folder.empty() && folder.front() == '/') {
    std::string abs(folder);
    while (abs.size() > 1 && abs.back() == '/') abs.pop_back();
    return abs;
  }
  std::string rel = NormalizePath(folder);
  while (!rel.empty() && rel.back() == '\\') rel.pop_back();
  // A folder of only separators, or an empty one, means the game folder itself.
  if (rel.empty()) return GameFolder();
  return ResolveUnder(GameFolder(), rel, true);
}

void LogPackFailure(const std::string& packFile, const std::string& why) { ErrorLog(UTF8ToSJIS(packFile) + ":" + why); }

}  // namespace

bool OpenPackSet(std::string_view folder) {
  // Any previous set is closed first. The cache is created even when base turns out empty and the
  // call returns false.
  ClosePackSet();
  TGameFileState& st = State();
  st.fileCache = std::make_unique<TFileMemoryCache>();
  std::string base = PackFolderOnDisk(folder);
  if (base.empty()) return false;
  bool any = false;
  for (int i = 0; i < kPackSlotCount; ++i) {
    const std::string packName = "data" + std::to_string(i) + ".pack";
    std::string packFile = ResolveUnder(base, packName, false);
    // An empty resolve skips the slot. The stat only prints a notice when something exists there
    // but is not a regular file.
    if (packFile.empty()) {
      // Skipped like a missing pack; opening a FIFO would block.
      struct stat st {};
      if (::stat((base + "/" + packName).c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        std::fprintf(stderr, "vnrun: %s/%s is not a regular file; skipped\n", base.c_str(), packName.c_str());
      continue;
    }
    std::unique_ptr<THashFilePack> pack;
    try {
      pack = std::make_unique<THashFilePack>(packFile, true);
    } catch (const std::exception& e) {
      LogPackFailure(packFile, e.what());
      // Slots opened before this one stay filled, and later slots are not tried.
      return false;
    }
    if (pack->Invalid()) {
      LogPackFailure(packFile, pack->ErrorText());
      return false;
    }
    // Routes pack checksum failures through NotifyCrcError, so the counter and the handler both
    // see them.
    pack->SetCrcErrorProc([](const std::string& name) { NotifyCrcError(name); });
    st.slots[static_cast<size_t>(i)] = std::move(pack);
    // The folder is recorded once, at the first pack found, which is the lowest index; every pack
    // shares base anyway.
    if (!any) st.packFolder = base + "/";
    any = true;
  }
  return any;
}

void ClosePackSet() {
  TGameFileState& st = State();
  for (auto& slot : st.slots) slot.reset();
  st.packFolder.clear();
  st.fileCache.reset();
}

bool PackSlotUsed(int index) { return PackSlot(index) != nullptr; }

THashFilePack* PackSlot(int index) {
  if (index < 0 || index >= kPackSlotCount) return nullptr;
  return State().slots[static_cast<size_t>(index)].get();
}

const std::string& PackFolder() { return State().packFolder; }

std::string ResolveGameFile(std::string_view name) {
  if (name.empty()) return {};
  std::string path = NormalizePath(name);
  if (path.empty()) return {};
  try {
    // A loose file wins over the packs. A loose script returns empty, so it hides a packed script
    // of the same name.
    if (LooseFileExists(path)) return IsScriptName(path) ? std::string() : path;
    TGameFileState& st = State();
    // Slots are tried from the highest down, in the same order OpenGameFileWith uses.
    for (int i = kPackSlotCount - 1; i >= 0; --i) {
      const auto& pack = st.slots[static_cast<size_t>(i)];
      if (pack && pack->Exists(path)) return path;
    }
    if (st.existsHook && st.existsHook(path)) return path;
  } catch (const std::exception&) {
    // A failing hook or an exhausted allocator: the name is taken as absent.
  }
  return {};
}

namespace {

// A loose file read as far as need answers from its first bytes.
std::unique_ptr<TMemoryStream> ReadLooseFile(const std::string& path, const TEntryNeed* need) {
  // With no need, or an empty one, the whole file is read.
  if (!need || !*need) return ReadWholeFile(path);
  try {
    TFileStream file(path, TFileStream::TMode::Read);
    const int64_t size = file.Size();
    auto m = std::make_unique<TMemoryStream>();
    m->SetSize(static_cast<size_t>(std::min<int64_t>(size, static_cast<int64_t>(kEntryHeadBytes))));
    file.ReadBuffer(m->Memory(), m->Data().size());
    const int64_t wanted = (*need)(m->Memory(), m->Data().size(), size);
    // For a 1000-byte file with a 256-byte head, a need of 600 grows the stream to 600 and reads
    // 344 more. A need of -1 or 1200 reads all 1000, and a need of 100 shrinks it to 100.
    const int64_t count = wanted < 0 || wanted >= size ? size : wanted;
    const size_t have = m->Data().size();
    m->SetSize(static_cast<size_t>(count));
    if (static_cast<size_t>(count) > have) file.ReadBuffer(m->Memory() + have, static_cast<size_t>(count) - have);
    m->SetPosition(0);
    return m;
  } catch (const EStreamError&) {
    return nullptr;
  }
}

std::unique_ptr<TMemoryStream> OpenGameFileWith(std::string_view name, const TEntryNeed* need) {
  // Resolving first keeps the hiding rule: a name hidden by a loose script opens nothing.
  std::string resolved = ResolveGameFile(name);
  if (resolved.empty()) return nullptr;
  TGameFileState& st = State();
  try {
    // A cache hit is returned as a new stream built from the cached data, so the caller owns it.
    if (st.fileCache) {
      if (auto cached = st.fileCache->Get(resolved, false, true))
        return std::make_unique<TMemoryStream>(cached->Data());
    }
    for (int i = kPackSlotCount - 1; i >= 0; --i) {
      const auto& pack = st.slots[static_cast<size_t>(i)];
      if (!pack || !pack->Exists(resolved)) continue;
      std::unique_ptr<TMemoryStream> stream;
      bool partial = false;
      try {
        stream = pack->Open(resolved, need, &partial);
      } catch (const EFilePackError& e) {
        ErrorLog(e.what());
        return nullptr;
      } catch (const std::exception&) {
        ErrorLog(std::string(kPackReadFailedMessage) + resolved);
        return nullptr;
      }
      // Once a pack claims the name, its failure is final; the hook and loose files are not tried.
      if (!stream) return nullptr;
      // Part of an entry is no copy of it.
      if (partial) return stream;
      return CacheGameStream(std::move(stream), resolved);
    }
    // When an open hook is installed, its answer is final for names no pack holds, and loose files
    // are never read.
    if (st.openHook) return st.openHook(resolved);
    // Script names are never read from loose files here.
    if (IsScriptName(resolved)) return nullptr;
    std::string path = ResolveLooseFile(resolved);
    if (path.empty()) return nullptr;
    return ReadLooseFile(path, need);
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace

std::unique_ptr<TMemoryStream> OpenGameFile(std::string_view name) { return OpenGameFileWith(name, nullptr); }

std::unique_ptr<TMemoryStream> OpenGameFile(std::string_view name, const TEntryNeed& need) {
  return OpenGameFileWith(name, &need);
}

TFileMemoryCache* GFileCache() { return State().fileCache.get(); }

void FlushFileCache() {
  if (auto* cache = GFileCache()) cache->Flush();
}

std::unique_ptr<TMemoryStream> CacheGameStream(std::unique_ptr<TMemoryStream> stream, std::string_view name) {
  if (!stream) return stream;
  TFileMemoryCache* cache = GFileCache();
  // Streams over the size limit, or any stream while no cache exists, are handed back without a
  // cached copy.
  if (cache && stream->Size() <= kMaxCachedGameStream) {
    if (auto kept = cache->AddStream(*stream, name)) cache->Release(kept);
  }
  // The stream is positioned at 0 whether or not it was cached.
  stream->SetPosition(0);
  return stream;
}

void SetSpecialImageNameHandler(TGameFileExistsHook hook) { State().existsHook = std::move(hook); }
void SetSpecialImageLoader(TGameFileOpenHook hook) { State().openHook = std::move(hook); }
void SetCrcErrorHandler(TCrcErrorHandler handler) { State().crcHandler = std::move(handler); }

uint64_t CrcErrorCount() { return State().crcErrors; }

void NotifyCrcError(const std::string& entryName) {
  // The count rises even when no handler is installed.
  ++State().crcErrors;
  if (State().crcHandler) State().crcHandler(entryName);
}

// The checksum count is left as it is; only the packs, cache and hooks are cleared.
void ResetGameFileState() {
  ClosePackSet();
  TGameFileState& st = State();
  st.existsHook = nullptr;
  st.openHook = nullptr;
  st.crcHandler = nullptr;
}

}  // namespace vnrun
