// The content of the registry store: seven root keys, each a tree of keys
// that hold typed values (a text or a 32-bit integer), and its text form.
//
// Names are Shift-JIS bytes of any value. Key and value names compare
// without regard to the case of ASCII letters standing as characters (the
// second byte of a two-byte character is compared as it is) and keep the
// spelling they were created with.
//
// The text form, one line each:
//   [HKEY_CURRENT_USER\Software\Maker]   a key: its root and path
//   name=s:text                          a text value of the key above
//   name=i:-42                           an integer value
// Blank lines and lines starting with ';' are skipped. In names and values
// the bytes '%', '\', '[', ']', '=', ';' and every control byte are written
// as '%' and two hex digits, so any bytes survive the round trip.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vnrun {

enum class TRegistryRoot : uint32_t {
  ClassesRoot = 0x80000000,
  CurrentUser = 0x80000001,
  LocalMachine = 0x80000002,
  Users = 0x80000003,
  PerformanceData = 0x80000004,
  CurrentConfig = 0x80000005,
  DynData = 0x80000006,
};

inline constexpr size_t kRegistryRootCount = 7;
// The most keys a store holds: a text of short nested headers would
// otherwise take a hundred times its size in memory.
inline constexpr size_t kMaxRegistryKeys = 100000;

// The root of a name such as "hkey_current_user" (case-insensitive); any
// other name, the empty one too, is HKEY_LOCAL_MACHINE.
TRegistryRoot RegistryRootByName(std::string_view name);
std::string_view RegistryRootName(TRegistryRoot root);

// A key path split at its backslashes, the second byte of a two-byte
// character never counting as one. Empty components (a leading, trailing
// or doubled backslash) are skipped; an empty path is the root itself.
std::vector<std::string> SplitRegistryPath(std::string_view path);

struct TRegistryValue {
  std::string Name;
  bool IsInt = false;
  int32_t Int = 0;
  std::string Text;
  bool operator==(const TRegistryValue&) const = default;
};

struct TRegistryKey {
  std::string Name;  // as first spelt; empty for a root
  // Sub-keys by their folded name (enumerated in that order); values in the
  // order they were first written.
  std::map<std::string, std::unique_ptr<TRegistryKey>> Keys;
  std::vector<TRegistryValue> Values;

  TRegistryKey* Key(std::string_view name) const;
  const TRegistryValue* Value(std::string_view name) const;
  // Sets (or adds) the value of that name; an existing value keeps its
  // spelling and place.
  void SetValue(std::string_view name, TRegistryValue value);
  bool DeleteValue(std::string_view name);
  bool operator==(const TRegistryKey& other) const;
};

class TRegistryTree {
 public:
  TRegistryTree();
  TRegistryTree(TRegistryTree&&) noexcept = default;
  TRegistryTree& operator=(TRegistryTree&&) noexcept = default;

  // The key at the path, null when it (or a parent) does not exist.
  const TRegistryKey* Find(TRegistryRoot root, std::string_view path) const;
  TRegistryKey* Find(TRegistryRoot root, std::string_view path);
  // The key at the path, made with its missing parents; null for a path
  // deeper than Windows allows (512 keys) and for new keys beyond
  // kMaxRegistryKeys.
  TRegistryKey* Create(TRegistryRoot root, std::string_view path);
  // Deletes a key with its values; a key that has sub-keys, a root and a
  // missing key are not deleted (false).
  bool DeleteKey(TRegistryRoot root, std::string_view path);

  // The text form; Parse is nullopt for a text that is not one (a value
  // before any key, an unknown root, a bad escape, number or type, too
  // many keys).
  std::string Write() const;
  static std::optional<TRegistryTree> Parse(std::string_view text);

  bool operator==(const TRegistryTree& other) const;

 private:
  TRegistryKey& Root(TRegistryRoot root) { return *roots_[static_cast<uint32_t>(root) & 0xF]; }
  const TRegistryKey& Root(TRegistryRoot root) const { return *roots_[static_cast<uint32_t>(root) & 0xF]; }

  std::vector<std::unique_ptr<TRegistryKey>> roots_;
  size_t keyCount_ = 0;  // below the roots
};

}  // namespace vnrun
