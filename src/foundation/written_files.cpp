#include "foundation/written_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "foundation/folders_beneath.h"
#include "foundation/loose_files.h"
#include "foundation/sjis.h"
#include "foundation/sjis_utf8.h"
#include "foundation/stream.h"

namespace fs = std::filesystem;

namespace vnrun {

namespace {

struct TWriteState {
  std::mutex mutex;
  std::optional<bool> writable;        // probed lazily
  std::optional<bool> forcedWritable;  // tests
  std::string forcedUserFolder;        // tests
};

TWriteState& State() {
  static TWriteState state;
  return state;
}

// Root may write anywhere by permission bits, so ask the file system itself:
// a read-only mount or a folder we do not own refuses the probe.
bool ProbeWritable(const std::string& folder) {
  std::string probe = folder + "/.vnrun-write-probe-" + std::to_string(::getpid());
  int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errno == EEXIST;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

std::string ParentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Splits a relative backslash name; false for names that step outside.
bool SplitRelative(std::string_view name, std::vector<std::string>* parts) {
  std::string cur;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c == '\0') return false;
    if (IsMBCSLeadByte(c) && i + 1 < name.size()) {
      cur += c;
      cur += name[++i];
      continue;
    }
    if (c == '\\' || c == '/') {
      if (!cur.empty()) parts->push_back(std::move(cur));
      cur.clear();
      continue;
    }
    cur += c;
  }
  if (!cur.empty()) parts->push_back(std::move(cur));
  if (parts->empty()) return false;
  for (const auto& p : *parts)
    if (p == "." || p == "..") return false;
  return true;
}

bool WriteAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// True when path lies inside the folder base (both absolute).
bool Beneath(const std::string& path, const std::string& base) {
  return !base.empty() && path.size() > base.size() + 1 && path.compare(0, base.size(), base) == 0 &&
         path[base.size()] == '/';
}

void ReportLeavingPath(const std::string& path) {
  std::fprintf(stderr, "vnrun: %s is reached through a link that leaves the game folder; refused\n", path.c_str());
}

// The folder a written file lies in, opened beneath the base written files
// go to, and the file's name in it.
struct TWrittenPlace {
  TUniqueFd folder;
  std::string name;
};

// A path outside that base (a caller's own file) is reached as it is.
bool OpenWrittenPlace(const std::string& path, TWrittenPlace& place) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash + 1 == path.size()) return false;
  place.name = path.substr(slash + 1);
  const std::string base = WritableFolder();
  if (!Beneath(path, base)) {
    place.folder.Reset(::open(slash == 0 ? "/" : path.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return static_cast<bool>(place.folder);
  }
  TUniqueFd baseFd(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!baseFd) return false;
  const std::string_view relative =
      slash > base.size() ? std::string_view(path).substr(base.size() + 1, slash - base.size() - 1) : "";
  const TBeneath r = OpenFolderBeneath(baseFd.Get(), relative, false, place.folder);
  if (r == TBeneath::Leaves) ReportLeavingPath(path);
  return r == TBeneath::Ok;
}

// The bytes of an open regular file; nullptr for anything else.
std::unique_ptr<TMemoryStream> ReadWholeFd(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  auto m = std::make_unique<TMemoryStream>();
  m->SetSize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < m->Data().size()) {
    const ssize_t n = ::pread(fd, m->Memory() + done, m->Data().size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return nullptr;
    done += static_cast<size_t>(n);
  }
  return m;
}

// The temporary file of an atomic write is "." + the target's name +
// ".tmp" + six letters or digits; the target's name, when the temporary
// belongs to a write of name.
constexpr std::string_view kTempMark = ".tmp";
constexpr size_t kTempUnique = 6;

std::string RandomTempSuffix() {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::atomic<uint64_t> counter{0};
  uint64_t x = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
               (static_cast<uint64_t>(::getpid()) << 32) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
  std::string out;
  for (size_t i = 0; i < kTempUnique; ++i) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    out += kLetters[x % (sizeof kLetters - 1)];
  }
  return out;
}

std::optional<std::string> TemporaryTarget(const std::string& file) {
  const size_t tail = kTempMark.size() + kTempUnique;
  if (file.size() < 2 + tail || file[0] != '.') return std::nullopt;
  const size_t mark = file.size() - tail;
  if (file.compare(mark, kTempMark.size(), kTempMark) != 0) return std::nullopt;
  for (size_t i = mark + kTempMark.size(); i < file.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(file[i]))) return std::nullopt;
  return file.substr(1, mark - 1);
}

// A write killed before its rename leaves its temporary behind. Those of the
// file written now are stale whatever their age (one process writes a file
// at a time); those of other files only once untouched for a minute, so a
// write of another file still in progress keeps its own. Only regular files
// of our own pattern are removed.
void RemoveStaleTemporariesIn(int folder, const std::string& name) {
  constexpr time_t kStaleAfterSeconds = 60;
  TUniqueFd listing(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listing) return;
  DIR* dir = ::fdopendir(listing.Get());
  if (!dir) return;
  listing.Release();
  const time_t now = ::time(nullptr);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string file = entry->d_name;
    const std::optional<std::string> target = TemporaryTarget(file);
    if (!target) continue;
    struct stat st {};
    if (::fstatat(folder, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (*target != name && now - st.st_mtime < kStaleAfterSeconds) continue;
    ::unlinkat(folder, file.c_str(), 0);
  }
  ::closedir(dir);
}

}  // namespace

// Called by SetGameFolder: the new folder is probed on next use.
void ForgetWriteLocation() {
  TWriteState& st = State();
  std::lock_guard lock(st.mutex);
  st.writable.reset();
}

bool GameFolderWritable() {
  TWriteState& st = State();
  {
    std::lock_guard lock(st.mutex);
    if (st.forcedWritable) return *st.forcedWritable;
    if (st.writable) return *st.writable;
  }
  bool writable = ProbeWritable(GameFolder());
  std::lock_guard lock(st.mutex);
  st.writable = writable;
  return writable;
}

std::string UserDataFolder() {
  {
    TWriteState& st = State();
    std::lock_guard lock(st.mutex);
    if (!st.forcedUserFolder.empty()) return st.forcedUserFolder;
  }
  return UserDataHome() + "/vnrun/" + UserFolderName(GameFolder());
}

std::string UserDataHome() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') return xdg;
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share";
  return "/tmp";
}

std::string UserFolderName(const std::string& gameFolder) {
  std::error_code ec;
  fs::path canonical = fs::weakly_canonical(gameFolder, ec);
  if (ec) canonical = fs::path(gameFolder).lexically_normal();
  std::string path = canonical.string();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::string game = fs::path(path).filename().string();
  if (game.empty()) game = "game";
  // Two games of the same folder name elsewhere on disk must not share their
  // saves: the name carries a short hash (FNV-1a) of the canonical path.
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : path) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "-%08x", static_cast<unsigned>((h >> 32) ^ h));
  return game + suffix;
}

std::string WritableFolder() { return GameFolderWritable() ? GameFolder() : UserDataFolder(); }

std::string WritePathFor(std::string_view relativeName, TWriteRefusal* why) {
  TWriteRefusal ignored;
  TWriteRefusal& refusal = why ? *why : ignored;
  refusal = TWriteRefusal::None;
  std::vector<std::string> parts;
  if (!SplitRelative(relativeName, &parts)) {
    refusal = TWriteRefusal::BadName;
    return {};
  }
  const std::string base = WritableFolder();
  std::error_code ec;
  fs::create_directories(base, ec);
  // The folders' spelling on disk (matched case-insensitively); those
  // missing take the name's own spelling and are made below.
  std::string folder = base;
  std::string relative;
  bool missing = false;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string existing = missing ? std::string() : ResolveUnder(folder, parts[i], true);
    const std::string name = existing.empty() ? SJISToUTF8(parts[i]) : existing.substr(existing.rfind('/') + 1);
    missing = missing || existing.empty();
    folder += "/" + name;
    relative += (relative.empty() ? "" : "/") + name;
  }
  TUniqueFd baseFd(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  TUniqueFd parent;
  const TBeneath r = baseFd ? OpenFolderBeneath(baseFd.Get(), relative, true, parent) : TBeneath::Failed;
  if (r != TBeneath::Ok) {
    refusal = r == TBeneath::Leaves ? TWriteRefusal::Outside : TWriteRefusal::CannotCreate;
    if (r == TBeneath::Leaves) ReportLeavingPath(folder + "/" + SJISToUTF8(parts.back()));
    return {};
  }
  if (missing) ForgetFolderListings();
  std::string existing = ResolveUnder(folder, parts.back(), false);
  return existing.empty() ? folder + "/" + SJISToUTF8(parts.back()) : existing;
}

std::string ReadPathFor(std::string_view relativeName) { return ResolveLooseFile(relativeName); }

bool DeleteWrittenFile(std::string_view relativeName) {
  std::string path = ResolveUnder(WritableFolder(), relativeName, false);
  if (path.empty()) return true;
  TWrittenPlace place;
  if (!OpenWrittenPlace(path, place)) return false;
  const bool removed = ::unlinkat(place.folder.Get(), place.name.c_str(), 0) == 0 || errno == ENOENT;
  ForgetFolderListing(ParentOf(path));
  return removed;
}

bool OpenWrittenFolder(const std::string& path, TUniqueFd& folder, std::string& name) {
  TWrittenPlace place;
  if (!OpenWrittenPlace(path, place)) return false;
  folder = std::move(place.folder);
  name = std::move(place.name);
  return true;
}

std::unique_ptr<TMemoryStream> ReadWrittenFile(const std::string& path) {
  const std::string user = UserDataFolder();
  const std::string& base = Beneath(path, user) ? user : GameFolder();
  if (!Beneath(path, base)) return ReadWholeFile(path);
  TUniqueFd baseFd(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  TUniqueFd file;
  const TBeneath r = baseFd ? OpenFileBeneath(baseFd.Get(), std::string_view(path).substr(base.size() + 1),
                                              O_RDONLY | O_NONBLOCK, file)
                            : TBeneath::Failed;
  if (r == TBeneath::Leaves) ReportLeavingPath(path);
  if (r != TBeneath::Ok) return nullptr;
  return ReadWholeFd(file.Get());
}

bool AtomicWriteFile(const std::string& path, const void* data, size_t size) {
  TWrittenPlace place;
  if (!OpenWrittenPlace(path, place)) return false;
  const int folder = place.folder.Get();
  RemoveStaleTemporariesIn(folder, place.name);
  std::string tmp;
  TUniqueFd file;
  for (int attempt = 0; attempt < 100 && !file; ++attempt) {
    tmp = "." + place.name + std::string(kTempMark) + RandomTempSuffix();
    file.Reset(::openat(folder, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file && errno != EEXIST) return false;
  }
  if (!file) return false;
  bool ok = WriteAll(file.Get(), data, size) && ::fchmod(file.Get(), 0644) == 0 && ::fsync(file.Get()) == 0;
  ok = ::close(file.Release()) == 0 && ok;
  // The rename replaces whatever lies at the name, a link or a FIFO too,
  // with the file just written; nothing planted there is followed.
  if (ok) ok = ::renameat(folder, tmp.c_str(), folder, place.name.c_str()) == 0;
  if (!ok) {
    ::unlinkat(folder, tmp.c_str(), 0);
    return false;
  }
  ::fsync(folder);
  ForgetFolderListing(ParentOf(path));
  return true;
}

void RemoveStaleTemporaries(const std::string& path) {
  const fs::path p(path);
  const std::string folder = p.has_parent_path() ? p.parent_path().string() : std::string(".");
  TUniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) RemoveStaleTemporariesIn(fd.Get(), p.filename().string());
}

bool WriteLogFile(const std::string& path, std::string_view bytes, bool rewrite) {
  if (rewrite) return AtomicWriteFile(path, bytes);
  TWrittenPlace place;
  if (!OpenWrittenPlace(path, place)) return false;
  // O_NOFOLLOW: a link planted in place of the log is never written through;
  // O_NONBLOCK: a FIFO without a reader fails instead of blocking.
  TUniqueFd file(::openat(place.folder.Get(), place.name.c_str(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
  if (!file) return false;
  struct stat st {};
  bool ok = ::fstat(file.Get(), &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    const int fl = ::fcntl(file.Get(), F_GETFL);
    if (fl >= 0) ::fcntl(file.Get(), F_SETFL, fl & ~O_NONBLOCK);
    ok = WriteAll(file.Get(), bytes.data(), bytes.size());
  }
  ok = ::close(file.Release()) == 0 && ok;
  return ok;
}

bool AtomicWriteFile(const std::string& path, std::string_view data) {
  return AtomicWriteFile(path, data.data(), data.size());
}

bool AtomicWriteFile(const std::string& path, const TMemoryStream& stream) {
  return AtomicWriteFile(path, stream.Memory(), static_cast<size_t>(stream.Size()));
}

void SetWriteLocationForTests(std::optional<bool> gameFolderWritable, const std::string& userFolder) {
  TWriteState& st = State();
  std::lock_guard lock(st.mutex);
  st.forcedWritable = gameFolderWritable;
  st.forcedUserFolder = userFolder;
  st.writable.reset();
}

}  // namespace vnrun
