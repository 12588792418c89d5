// Writing pack archives (versions 1.0, 2.0, 3.0) and ".hash" index files.
// The runtime only reads packs; vnrun-pack, the tests and the demo build use
// this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "foundation/stream.h"

namespace vnrun {

struct TPackEntryOptions {
  bool compress = true;  // stored as a byte-pair stream when that is smaller
  bool scramble = true;  // scrambled with the pack seed
};

class TFilePackWriter {
 public:
  // version: 10, 20 or 30 (1, 2 and 3 are accepted too). Throws EStreamError
  // when the file cannot be created, std::invalid_argument for a bad version.
  TFilePackWriter(const std::string& fileName, int version);
  ~TFilePackWriter();
  TFilePackWriter(const TFilePackWriter&) = delete;
  TFilePackWriter& operator=(const TFilePackWriter&) = delete;

  // Version 3.0 only: the key table the pack seed derives from (values
  // 0..254). Random unless set before the first Add.
  void SetKeyTable(const uint8_t* keyTable256);

  // Appends an entry; returns its index, or -1 for an empty name, a name
  // already added (compared after NormalizeName) or a full pack (65535).
  // The name is stored as given (Shift-JIS, backslashes).
  int Add(std::string_view name, const void* data, size_t size, const TPackEntryOptions& options = {});
  int Add(std::string_view name, std::string_view bytes, const TPackEntryOptions& options = {}) {
    return Add(name, bytes.data(), bytes.size(), options);
  }

  // Writes the entry index, hash block and trailer and closes the file.
  // Throws EStreamError on a failed write. Called by the destructor when
  // not called before (errors then ignored).
  void Finish();

  int Count() const { return static_cast<int>(names_.size()); }
  const std::vector<std::string>& Names() const { return names_; }
  uint32_t Seed() const { return seed_; }

 private:
  struct TRecord {
    uint64_t offset;
    uint32_t storedSize, expandedSize, compressed, scrambled, checksum;
  };
  std::unique_ptr<TFileStream> file_;
  int version_;
  uint32_t seed_ = 0;
  uint8_t keyTable_[256] = {};
  std::vector<std::string> names_;
  std::unordered_set<std::string> normalisedNames_;
  std::vector<TRecord> records_;
  bool finished_ = false;
};

// Writes a ".hash" index file mapping each listed name to its entry index
// in the pack (a 2-byte record). Throws EStreamError on a failed write.
void WritePackHashFile(const std::string& hashFileName, const std::vector<std::string>& names,
                       const std::vector<int>& entryIndexes);
// The same for every entry of a finished writer.
void WritePackHashFile(const std::string& hashFileName, const TFilePackWriter& writer);

// fileName with its extension replaced (".pack" -> ".hash"); the extension is
// appended when there is none.
std::string ReplaceFileExtension(const std::string& fileName, std::string_view extension);

}  // namespace vnrun
