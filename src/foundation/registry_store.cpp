#include "foundation/registry_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include "foundation/folders_beneath.h"
#include "foundation/written_files.h"

namespace vnrun {

namespace {

void Report(const std::string& path, const char* what) {
  std::fprintf(stderr, "vnrun: registry store %s: %s\n", path.c_str(), what);
}

// The lock file beside the store, opened for flock. A link or FIFO planted
// at its name is removed and a regular file made in its place.
TUniqueFd OpenLockFile(const std::string& path) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    TUniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
    struct stat st {};
    if (fd && ::fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode)) return fd;
    if (!fd && errno != ELOOP) return {};
    ::unlink(path.c_str());
  }
  return {};
}

bool LockExclusive(int fd) {
  while (::flock(fd, LOCK_EX) != 0)
    if (errno != EINTR) return false;
  return true;
}

enum class TRead { Ok, Failed, TooLarge };

// The whole of an open regular file, which may have grown since its fstat.
TRead ReadAll(int fd, off_t size, std::string& out) {
  out.resize(static_cast<size_t>(size));
  size_t done = 0;
  while (true) {
    if (done == out.size()) out.resize(out.size() + 4096);
    const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return TRead::Failed;
    if (n == 0) break;
    done += static_cast<size_t>(n);
    if (done > static_cast<size_t>(TRegistryStore::kMaxFileSize)) return TRead::TooLarge;
  }
  out.resize(done);
  return TRead::Ok;
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

}  // namespace

bool TRegistryStore::TIdentity::operator==(const TIdentity& other) const {
  if (Exists != other.Exists) return false;
  return !Exists || (Device == other.Device && Inode == other.Inode && Size == other.Size &&
                     SameTime(Modified, other.Modified) && SameTime(Changed, other.Changed));
}

TRegistryStore::TRegistryStore(std::string path) : path_(std::move(path)) {}

std::string TRegistryStore::DefaultPath() { return UserDataHome() + "/vnrun/registry.txt"; }

void TRegistryStore::Refresh() {
  struct stat st {};
  TIdentity now;
  if (::lstat(path_.c_str(), &st) == 0) {
    now = {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
  } else if (errno != ENOENT && errno != ENOTDIR) {
    state_ = TState::Unreadable;
    loaded_ = false;
    return;
  }
  if (loaded_ && now == identity_) return;
  tree_ = TRegistryTree();
  state_ = TState::Fine;
  loaded_ = true;
  identity_ = now;
  // Missing, or something that is no regular file (a link, a FIFO): empty,
  // and the next write puts a file in its place.
  if (!now.Exists || !S_ISREG(st.st_mode)) return;
  TUniqueFd fd(::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd || ::fstat(fd.Get(), &st) != 0) {
    if (!fd && (errno == ENOENT || errno == ELOOP)) {
      loaded_ = false;  // replaced since the lstat: look again next time
      return;
    }
    state_ = TState::Unreadable;
    loaded_ = false;
    return;
  }
  if (!S_ISREG(st.st_mode)) return;
  identity_ = {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
  std::string text;
  const TRead read = st.st_size > kMaxFileSize ? TRead::TooLarge : ReadAll(fd.Get(), st.st_size, text);
  if (read == TRead::TooLarge) {
    state_ = TState::Damaged;
    return;
  }
  if (read == TRead::Failed) {
    // Never written over: what it holds is unknown, not damaged.
    state_ = TState::Unreadable;
    loaded_ = false;
    return;
  }
  if (std::optional<TRegistryTree> parsed = TRegistryTree::Parse(text))
    tree_ = std::move(*parsed);
  else
    state_ = TState::Damaged;
}

void TRegistryStore::KeepDamaged() {
  const std::string bad = path_ + ".bad";
  // The rename moves the damaged file itself (whatever its size) and
  // replaces whatever lies at the ".bad" name without following it.
  if (::rename(path_.c_str(), bad.c_str()) == 0)
    Report(path_, "does not parse; kept as .bad");
  else
    Report(path_, "cannot keep the damaged store aside");
}

bool TRegistryStore::Modify(const std::function<bool(TRegistryTree&)>& change) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
  TUniqueFd lock = OpenLockFile(path_ + ".lock");
  if (!lock || !LockExclusive(lock.Get())) {
    Report(path_, "cannot be locked");
    return false;
  }
  // What other games wrote since it was last read counts: the change is
  // made to the store as it is on disk now.
  Refresh();
  if (state_ == TState::Unreadable) {
    Report(path_, "cannot be read; not written");
    return false;
  }
  if (state_ == TState::Damaged) {
    KeepDamaged();
    tree_ = TRegistryTree();
    state_ = TState::Fine;
    identity_ = {};
  }
  if (!change(tree_)) return false;
  if (!AtomicWriteFile(path_, tree_.Write())) {
    Report(path_, "cannot be written");
    loaded_ = false;  // the tree holds a change the disk lacks
    return false;
  }
  struct stat st {};
  if (::lstat(path_.c_str(), &st) == 0)
    identity_ = {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
  else
    loaded_ = false;
  return true;
}

bool TRegistryStore::KeyExists(TRegistryRoot root, std::string_view path) {
  std::lock_guard guard(mutex_);
  Refresh();
  return tree_.Find(root, path) != nullptr;
}

std::optional<TRegistryValue> TRegistryStore::Value(TRegistryRoot root, std::string_view path, std::string_view name) {
  std::lock_guard guard(mutex_);
  Refresh();
  const TRegistryKey* key = tree_.Find(root, path);
  const TRegistryValue* value = key ? key->Value(name) : nullptr;
  if (!value) return std::nullopt;
  return *value;
}

std::optional<std::vector<std::string>> TRegistryStore::SubKeys(TRegistryRoot root, std::string_view path) {
  std::lock_guard guard(mutex_);
  Refresh();
  const TRegistryKey* key = tree_.Find(root, path);
  if (!key) return std::nullopt;
  std::vector<std::string> names;
  for (const auto& [folded, sub] : key->Keys) names.push_back(sub->Name);
  return names;
}

std::optional<std::vector<std::string>> TRegistryStore::ValueNames(TRegistryRoot root, std::string_view path) {
  std::lock_guard guard(mutex_);
  Refresh();
  const TRegistryKey* key = tree_.Find(root, path);
  if (!key) return std::nullopt;
  std::vector<std::string> names;
  for (const TRegistryValue& v : key->Values) names.push_back(v.Name);
  return names;
}

bool TRegistryStore::CreateKey(TRegistryRoot root, std::string_view path) {
  std::lock_guard guard(mutex_);
  return Modify([&](TRegistryTree& tree) { return tree.Create(root, path) != nullptr; });
}

bool TRegistryStore::SetValue(TRegistryRoot root, std::string_view path, std::string_view name, TRegistryValue value) {
  std::lock_guard guard(mutex_);
  return Modify([&](TRegistryTree& tree) {
    TRegistryKey* key = tree.Find(root, path);
    if (key) key->SetValue(name, std::move(value));
    return key != nullptr;
  });
}

bool TRegistryStore::DeleteKey(TRegistryRoot root, std::string_view path) {
  std::lock_guard guard(mutex_);
  return Modify([&](TRegistryTree& tree) { return tree.DeleteKey(root, path); });
}

bool TRegistryStore::DeleteValue(TRegistryRoot root, std::string_view path, std::string_view name) {
  std::lock_guard guard(mutex_);
  return Modify([&](TRegistryTree& tree) {
    TRegistryKey* key = tree.Find(root, path);
    return key && key->DeleteValue(name);
  });
}

}  // namespace vnrun
