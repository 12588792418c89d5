// Feeds arbitrary hash blocks to THashTable::LoadFromStream. The first byte
// chooses between raw input and input taken as the expanded contents of a
// block whose header and packing are made right, so the bucket and entry
// parser is reached and not only the unpacking.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "foundation/bpe.h"
#include "foundation/hash_table.h"
#include "foundation/pack_format.h"
#include "foundation/scramble.h"

using namespace vnrun;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const uint8_t mode = data[0];
  const int buckets = (mode & 2) ? THashTable::kIndexBuckets : 16;
  TMemoryStream block;
  if (mode & 1) {
    const uint32_t entries = LoadU16LE(data + 1);
    const uint32_t dataSize = LoadU16LE(data + 3);
    auto packed = BPECompress(std::make_unique<TMemoryStream>(data + 5, size - 5));
    if (!packed) return 0;
    ScrambleBuffer(packed->Memory(), static_cast<size_t>(packed->Size()), 0, kHashIndexSeed);
    uint8_t header[kHashHeaderSize] = {};
    const std::string_view sig = (mode & 4) ? kHashSignature12 : kHashSignature13;
    std::memcpy(header, sig.data(), sig.size());
    StoreU32LE(header + 16, static_cast<uint32_t>(buckets));
    StoreU32LE(header + 20, entries);
    StoreU32LE(header + 24, dataSize);
    StoreU32LE(header + 28, static_cast<uint32_t>(packed->Size()));
    block.WriteBuffer(header, sizeof header);
    block.WriteBuffer(packed->Memory(), static_cast<size_t>(packed->Size()));
  } else {
    block.WriteBuffer(data + 1, size - 1);
  }
  block.SetPosition(0);

  THashTable table(buckets);
  try {
    table.LoadFromStream(block);
  } catch (const EHashTableError&) {
    if (table.Count() != 0) __builtin_trap();
    return 0;
  }
  uint8_t record[8];
  for (const char* name : {"a", "A", "ab", "x\\y.png"}) table.Find(name, record, sizeof record);
  if (table.Add("added", record, sizeof record)) {
    if (!table.Find("ADDED", record, sizeof record)) __builtin_trap();
  } else if (table.Count() < THashTable::kMaxEntries) {
    __builtin_trap();  // only a full table may refuse a name
  }

  // What was read must save and read back to the same count.
  TMemoryStream saved;
  table.SaveToStream(&saved);
  saved.SetPosition(0);
  THashTable again(buckets);
  try {
    again.LoadFromStream(saved);
  } catch (const EHashTableError&) {
    __builtin_trap();
  }
  if (again.Count() != table.Count()) __builtin_trap();
  return 0;
}
