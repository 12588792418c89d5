// TLabelLog: a name-to-number table kept in the system-data file. The
// interpreter uses one as the read-position log (the furthest line offset
// reached under each traced label) and one as the file-view counter (how
// often each data name matching the script's patterns was opened).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/hash_table.h"

namespace vnrun {

class TStream;

class TLabelLog {
 public:
  static constexpr int kBuckets = 256;

  TLabelLog() : table_(kBuckets) {}

  // False for an empty key, or (without force) when the stored value is
  // already value or more; otherwise stores value and gives true.
  bool Add(std::string_view key, int32_t value, bool force);
  // The stored value, -1 when absent.
  int32_t Get(std::string_view key) const;
  void Clear() { table_.Clear(); }
  int Count() const { return table_.Count(); }

  // The hash table's stored block. Loading a block that cannot be used gives
  // false and leaves the log empty.
  bool SaveToStream(TStream& stream) const;
  bool LoadFromStream(TStream& stream);

 private:
  THashTable table_;
};

// The file-view patterns of an interpreter: a flag byte (set: counting is
// off) and 64 texts of at most 15 bytes, each a length byte and 15 bytes.
inline constexpr int kFilePatternCount = 64;
inline constexpr size_t kFilePatternMax = 15;
struct TFilePatternBlock {
  std::array<uint8_t, 1 + kFilePatternCount * 16> Bytes{};

  bool Off() const { return Bytes[0] != 0; }
  void SetOff(bool off) { Bytes[0] = off ? 1 : 0; }
  // The pattern text (empty outside 0..63).
  std::string Pattern(int index) const;
  // Stores at most 15 bytes of text.
  void SetPattern(int index, std::string_view text);
  void Clear() { Bytes.fill(0); }
};

// The largest count the file-view counter keeps.
inline constexpr int32_t kFileViewCountMax = 0xFFFFFF;

// Counts one opening of a data name: unless the block is off, a non-empty
// name is normalised; names beginning "system\" or "$$$" are ignored; a name
// in which any non-empty pattern occurs has its count raised by one (kept
// within 1 and kFileViewCountMax). True when a count was stored.
bool CountFileView(TLabelLog& log, const TFilePatternBlock& patterns, std::string_view name);

}  // namespace vnrun
