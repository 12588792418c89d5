// A hashed name index with one fixed-size data record per name. It is also
// the ".hash" index file and the hash block inside version 2.0/3.0 packs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/stream.h"
#include "foundation/string_cache.h"

namespace vnrun {

// A hash block that cannot be read: wrong version text, wrong bucket count,
// or damaged contents. what() is Shift-JIS for the first two.
class EHashTableError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Version written by SaveToStream: 13 (default) or 12.
extern int GHashVersion;

class THashTable {
 public:
  static constexpr int kPackBuckets = 256;   // inside packs
  static constexpr int kIndexBuckets = 512;  // ".hash" files
  static constexpr int kMaxEntries = 65535;

  explicit THashTable(int bucketCount);

  void Clear();
  // Names are normalised (NormalizeName) first. False for an empty name or a
  // full table; an existing name has its record overwritten.
  bool Add(std::string_view name, const void* data, size_t size);
  // Copies size bytes of the name's record into buffer (when given and size
  // is nonzero). False when absent or when the record would reach past the
  // end of the data store.
  bool Find(std::string_view name, void* buffer, size_t size) const;
  // The name's record: a pointer into the data store, valid until the next
  // Add, Clear or load, and the number of bytes from there to the end of the
  // store. nullptr when absent.
  const uint8_t* Lookup(std::string_view name, size_t* available = nullptr) const;

  // Calls visit with every stored name (as stored), its record and the bytes
  // from the record to the end of the data store, bucket by bucket.
  void ForEachEntry(
      const std::function<void(const std::string& name, const uint8_t* record, size_t available)>& visit) const;

  // False when the file does not exist or cannot be read; otherwise as
  // LoadFromStream.
  bool LoadFromFile(const std::string& fileName);
  // Reads a hash block at the stream's position. Throws EHashTableError for
  // a block it cannot use and leaves the table empty then; true otherwise.
  bool LoadFromStream(TStream& stream);
  // False for a null stream.
  bool SaveToStream(TStream* stream) const;

  int BucketCount() const { return bucketCount_; }
  int Count() const { return count_; }
  size_t DataSize() const { return data_.size(); }
  // Version of the last block loaded (12 or 13), 0 before any.
  int LoadedVersion() const { return loadedVersion_; }

  static uint32_t SecondHash(std::string_view name);

 private:
  struct TEntry {
    std::string name;
    uint64_t offset = 0;
    uint32_t hash2 = 0;
  };
  // Bucket and position of the normalised name, or -1.
  int32_t Locate(const std::string& normalised) const;

  int bucketCount_;
  std::vector<std::vector<TEntry>> buckets_;
  std::vector<uint8_t> data_;
  int count_ = 0;
  int loadedVersion_ = 0;
  // Remembers bucket * 65536 + position of recently found names; positions
  // stay valid while the data store grows.
  mutable TStringCache cache_;
};

}  // namespace vnrun
