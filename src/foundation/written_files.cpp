#include "foundation/written_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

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
  std::string base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::string(home) + "/.local/share";
  } else {
    base = "/tmp";
  }
  return base + "/vnrun/" + UserFolderName(GameFolder());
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

std::string WritePathFor(std::string_view relativeName) {
  std::vector<std::string> parts;
  if (!SplitRelative(relativeName, &parts)) return {};
  std::string folder = WritableFolder();
  std::error_code ec;
  fs::create_directories(folder, ec);
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string existing = ResolveUnder(folder, parts[i], true);
    if (existing.empty()) {
      existing = folder + "/" + SJISToUTF8(parts[i]);
      if (::mkdir(existing.c_str(), 0755) != 0 && errno != EEXIST) return {};
      ForgetFolderListing(folder);
    }
    folder = existing;
  }
  std::string existing = ResolveUnder(folder, parts.back(), false);
  return existing.empty() ? folder + "/" + SJISToUTF8(parts.back()) : existing;
}

std::string ReadPathFor(std::string_view relativeName) { return ResolveLooseFile(relativeName); }

bool DeleteWrittenFile(std::string_view relativeName) {
  std::string path = ResolveUnder(WritableFolder(), relativeName, false);
  if (path.empty()) return true;
  bool removed = ::unlink(path.c_str()) == 0 || errno == ENOENT;
  ForgetFolderListing(ParentOf(path));
  return removed;
}

namespace {

// The temporary file of an atomic write is "." + the target's name +
// ".tmp" + six letters or digits (mkstemp); the target's name, when the
// temporary belongs to a write of name.
constexpr std::string_view kTempMark = ".tmp";
constexpr size_t kTempUnique = 6;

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
void RemoveStaleTemporaries(const std::string& folder, const std::string& name) {
  constexpr auto kStaleAfter = std::chrono::minutes(1);
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  const auto now = fs::file_time_type::clock::now();
  for (const fs::directory_entry& entry : it) {
    const std::string file = entry.path().filename().string();
    const std::optional<std::string> target = TemporaryTarget(file);
    if (!target) continue;
    std::error_code statError;
    if (!fs::is_regular_file(fs::symlink_status(entry.path(), statError)) || statError) continue;
    if (*target != name) {
      const auto changed = fs::last_write_time(entry.path(), statError);
      if (statError || now - changed < kStaleAfter) continue;
    }
    ::unlink(entry.path().c_str());
  }
}

}  // namespace

bool AtomicWriteFile(const std::string& path, const void* data, size_t size) {
  std::string folder = ParentOf(path);
  std::string name = fs::path(path).filename().string();
  RemoveStaleTemporaries(folder, name);
  std::string tmp = folder + "/." + name + std::string(kTempMark) + "XXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) return false;
  bool ok = WriteAll(fd, data, size) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  ::chmod(path.c_str(), 0644);
  if (int dirfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirfd >= 0) {
    ::fsync(dirfd);
    ::close(dirfd);
  }
  ForgetFolderListing(folder);
  return true;
}

bool WriteLogFile(const std::string& path, std::string_view bytes, bool rewrite) {
  if (rewrite) return AtomicWriteFile(path, bytes);
  // O_NOFOLLOW: a link planted in place of the log is never written through;
  // O_NONBLOCK: a FIFO without a reader fails instead of blocking.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    ok = WriteAll(fd, bytes.data(), bytes.size());
  }
  ok = ::close(fd) == 0 && ok;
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
