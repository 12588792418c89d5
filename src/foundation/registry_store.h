// The registry the scripts read and write: one store per user, shared by
// every game, so a sequel reads the keys its predecessor wrote. Keys that
// no game wrote (those Windows itself would hold) are absent.
//
// The store is one text file (see registry_tree.h), read whole and kept in
// memory; it is read again only when the file on disk changed (another
// game wrote it). Every change is a read-modify-write under an exclusive
// flock on a lock file beside it, written atomically, so two games writing
// at once keep each other's values. A store that does not parse reads as
// empty and is kept aside as name + ".bad" before the next write; a link
// or FIFO in its place is never followed and is replaced by that write.
// Safe to call from several threads.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/registry_tree.h"

namespace vnrun {

class TRegistryStore {
 public:
  // The store file; its folder is made on the first write.
  explicit TRegistryStore(std::string path);
  // $XDG_DATA_HOME/vnrun/registry.txt.
  static std::string DefaultPath();
  const std::string& Path() const { return path_; }

  bool KeyExists(TRegistryRoot root, std::string_view path);
  std::optional<TRegistryValue> Value(TRegistryRoot root, std::string_view path, std::string_view name);
  // The names of the key's sub-keys or values; nullopt when the key is missing.
  std::optional<std::vector<std::string>> SubKeys(TRegistryRoot root, std::string_view path);
  std::optional<std::vector<std::string>> ValueNames(TRegistryRoot root, std::string_view path);

  // The changes: false when the key cannot be opened (or made), the name
  // is missing, or the store cannot be written; nothing changes then.
  bool CreateKey(TRegistryRoot root, std::string_view path);
  bool SetValue(TRegistryRoot root, std::string_view path, std::string_view name, TRegistryValue value);
  bool DeleteKey(TRegistryRoot root, std::string_view path);
  bool DeleteValue(TRegistryRoot root, std::string_view path, std::string_view name);

  // Files larger than this are not read (kept aside as damaged).
  static constexpr off_t kMaxFileSize = 16 << 20;

 private:
  struct TIdentity {
    bool Exists = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    timespec Modified{};
    timespec Changed{};
    bool operator==(const TIdentity& other) const;
  };
  enum class TState { Fine, Damaged, Unreadable };

  // Both under mutex_.
  void Refresh();
  bool Modify(const std::function<bool(TRegistryTree&)>& change);
  void KeepDamaged();

  std::string path_;
  std::mutex mutex_;
  TRegistryTree tree_;
  TState state_ = TState::Fine;
  bool loaded_ = false;
  TIdentity identity_;
};

}  // namespace vnrun
