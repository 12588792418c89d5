// Feeds arbitrary pack files to TFilePack::Open and reads every entry. The
// first byte chooses raw input, or input followed by a version 1.0 tail or a
// version 2.0/3.0 trailer that passes the key check and carries a real hash
// block, so the entry index and the entries are reached.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "foundation/file_pack.h"
#include "foundation/hash_table.h"
#include "foundation/pack_format.h"
#include "foundation/scramble.h"

using namespace vnrun;

namespace {

// One scratch file per process, removed at exit.
struct TScratchFile {
  // The process ID in the name keeps concurrent fuzzing processes from sharing one file.
  std::string path = "/tmp/fuzz_pack_archive." + std::to_string(::getpid()) + ".pack";
  ~TScratchFile() { std::remove(path.c_str()); }
};

const std::string& PackPath() {
  // The function-local static is built on first use, and its destructor removes the file at exit.
  static const TScratchFile file;
  return file.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first eight bytes only steer the run, and the pack body starts at data + 8.
  if (size < 8) return 0;
  const uint8_t mode = data[0];
  // For example, a mode of 0x86 gives version 2 with the CRC check on and bit 6 clear.
  const int version = mode % 4;  // 0 raw, else 1.0, 2.0, 3.0
  const uint32_t count = data[1] % 16;
  const uint32_t indexOffset = LoadU16LE(data + 2);
  GCrcCheckEnabled = (mode & 0x80) != 0;

  std::string file(reinterpret_cast<const char*>(data + 8), size - 8);
  if (version) {
    uint8_t tail[kPackTailSize] = {};
    const std::string_view sig = version == 1 ? kPackSignature10 : version == 2 ? kPackSignature20 : kPackSignature30;
    std::memcpy(tail, sig.data(), sig.size());
    StoreU32LE(tail + 16, count);
    StoreU64LE(tail + 20, indexOffset);
    if (version == 1) {
      file.append(reinterpret_cast<char*>(tail), sizeof tail);
    } else {
      THashTable table(THashTable::kPackBuckets);
      // The low three bits of data[4] give up to seven entries, "a" to "g". The second record byte
      // is i & (data[4] >> 4), since the shift binds first.
      for (uint8_t i = 0; i < (data[4] & 7); ++i) {
        uint8_t rec[2] = {data[5 + (i % 3)], static_cast<uint8_t>(i & data[4] >> 4)};
        table.Add(std::string(1, static_cast<char>('a' + i)), rec, sizeof rec);
      }
      TMemoryStream hash;
      table.SaveToStream(&hash);
      file.append(reinterpret_cast<const char*>(hash.Memory()), static_cast<size_t>(hash.Size()));
      uint8_t trailer[kPackTrailerSize] = {};
      for (size_t i = 0; i < kPackKeyTableSize; ++i)
        trailer[kPackTrailerKeyTableOffset + i] = static_cast<uint8_t>(i * 7);
      std::memcpy(trailer, kPackKeyString.data(), kPackKeyString.size());
      // The seed for version 3 comes from the key table, so the table must be filled before this
      // line.
      ScrambleBuffer(trailer, 32, 0,
                     version == 2 ? kPackTrailerSeed : PackSeedFromKeyTable(trailer + kPackTrailerKeyTableOffset));
      // The hash block's size goes after the 32 scrambled bytes.
      StoreU32LE(trailer + 32, static_cast<uint32_t>(hash.Size()));
      std::memcpy(trailer + kPackTrailerTailOffset, tail, sizeof tail);
      file.append(reinterpret_cast<char*>(trailer), sizeof trailer);
    }
  }
  {
    // The stream closes at the end of this block, so the file is complete before TFilePack opens
    // it.
    std::ofstream out(PackPath(), std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
  }

  TFilePack pack(PackPath(), (mode & 0x40) != 0);
  if (pack.Invalid()) return 0;
  for (int i = 0; i < pack.Count() && i < 64; ++i) {
    try {
      auto entry = pack.OpenEntry(i);
      // An entry that opens must be positioned at its start.
      if (entry && entry->Position() != 0) __builtin_trap();
    } catch (const EFilePackError&) {
    }
  }
  // Names that may or may not exist must give -1 or an index within Count().
  for (const char* name : {"a", "B", "c", "d"}) {
    const int index = pack.IndexOf(name);
    if (index < -1 || index >= pack.Count()) __builtin_trap();
  }
  return 0;
}
