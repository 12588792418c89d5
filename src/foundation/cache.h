// Named-object caches: decoded objects (file streams, sounds, images, motion
// data) kept under normalised names so that a name used again is not read
// and decoded again.
//
// Entries count their users with a lock count; unlocked entries age (a life
// of 4096, renewed by every use and lowered by every trim) and are evicted
// when the unlocked bytes exceed the limit, when they age out, or when the
// cache holds 512 entries or more (at most 256 evictions per trim).
//
// Objects are shared: the cache holds one reference, each caller its own.
// An evicted or cleared entry only drops the cache's reference, so an object
// a caller still holds stays alive until the caller lets it go. The limits,
// lives and trims count entries exactly as if the cache owned the objects.
// Not thread-safe: caches belong to the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/stream.h"

namespace vnrun {

inline constexpr int32_t kCacheLife = 4096;
inline constexpr size_t kCacheEntryCap = 512;
inline constexpr int kCacheEvictionsPerTrim = 256;

// The untyped core of every cache: entries, limit and trimming.
class TCacheCore {
 public:
  struct TEntry {
    std::string key;
    uint32_t hash = 0;
    uint32_t size = 0;
    std::shared_ptr<void> object;
    int32_t lock = 0;
    int32_t hits = 0;
    int32_t life = 0;
  };

  virtual ~TCacheCore() = default;

  // Lower-cases ASCII letters, keeping both bytes of Shift-JIS characters.
  virtual std::string NormalizeKey(std::string_view name) const;

  // -1 when absent.
  int IndexOf(std::string_view name) const;
  bool Contains(std::string_view name) const { return IndexOf(name) >= 0; }
  void Trim(bool force);
  void SetLimit(uint32_t bytes);
  uint32_t GetLimit() const { return limit_; }
  uint64_t UnlockedBytes() const;
  // Evicts the unlocked entries as a trim with limit 0 does.
  void Flush();
  // Drops every entry, locked or not (callers keep their references).
  void Clear();

  size_t Count() const { return entries_.size(); }
  // Read-only view of the entries, for inspection and tests.
  const std::vector<TEntry>& Entries() const { return entries_; }
  const TEntry* FindEntry(std::string_view name) const;

 protected:
  // Appends an entry locked once; false when the key is present.
  bool AddObject(std::shared_ptr<void> object, uint32_t size, std::string_view name);
  std::shared_ptr<void> GetObject(std::string_view name, bool lock, bool touch);
  // The entry's object when present (locked, used); nullptr otherwise.
  std::shared_ptr<void> AcquireExisting(std::string_view name);
  void ReleaseObject(const void* object);

 private:
  uint32_t limit_ = 0;
  std::vector<TEntry> entries_;
};

// A cache of objects of type T. Derived caches supply LoadItem and ItemSize
// (and NormalizeKey when their names follow another rule).
template <typename T>
class TCache : public TCacheCore {
 public:
  using TObjectPtr = std::shared_ptr<T>;

  // Builds the object from size bytes of source (source may be null for
  // caches that load by name); nullptr when it cannot.
  virtual TObjectPtr LoadItem(TStream* source, int64_t size, const std::string& key) = 0;
  virtual uint32_t ItemSize(const T& object) const = 0;

  // False when the key is present already (the cache is then unchanged);
  // else the object is added locked once and the cache trimmed.
  bool Add(TObjectPtr object, std::string_view name) {
    if (!object) return false;
    uint32_t size = ItemSize(*object);
    return AddObject(std::static_pointer_cast<void>(std::move(object)), size, name);
  }
  // touch renews the life; touch or lock counts a hit; lock adds a lock.
  TObjectPtr Get(std::string_view name, bool lock, bool touch) {
    return std::static_pointer_cast<T>(GetObject(name, lock, touch));
  }
  // The cached object, locked; else LoadItem's object, added (and so locked).
  // A cached hit moves source forward by size bytes without reading them.
  TObjectPtr Acquire(TStream* source, int64_t size, std::string_view name) {
    if (auto existing = AcquireExisting(name)) {
      if (source && size > 0) source->Seek(size, TSeekOrigin::Current);
      return std::static_pointer_cast<T>(existing);
    }
    TObjectPtr object = LoadItem(source, size, NormalizeKey(name));
    if (!object) return nullptr;
    Add(object, name);
    return object;
  }
  // Hands back one lock; an object no entry holds is just let go.
  void Release(const TObjectPtr& object) {
    if (object) ReleaseObject(object.get());
  }
};

// Copies of memory streams.
class TMemoryStreamCache : public TCache<TMemoryStream> {
 public:
  // A copy of the whole source stream (its position is left at the end).
  TObjectPtr LoadItem(TStream* source, int64_t size, const std::string& key) override;
  uint32_t ItemSize(const TMemoryStream& object) const override;
  // Positions the stream at 0 and acquires the whole of it under name.
  TObjectPtr AddStream(TStream& stream, std::string_view name);
};

// The file cache of the game-file layer: keys follow NormalizeName.
class TFileMemoryCache : public TMemoryStreamCache {
 public:
  std::string NormalizeKey(std::string_view name) const override;
};

// The byte limits the shell gives the process-wide caches from the
// cache-size setting. A negative setting counts as 0.
struct TCacheLimits {
  uint32_t image = 0;  // the setting itself
  uint32_t wave = 0;   // min(setting / 6, 8 MiB)
  uint32_t file = 0;   // setting / 4 + 8 MiB
};
TCacheLimits CacheLimitsFromSize(int32_t cacheSize);

}  // namespace vnrun
