/*
 * Writes pack archives. Each Add writes an entry's bytes at once, compressed and scrambled as the
 * options ask, and keeps a record of them. Finish then appends the name index, a hash block and a
 * trailer in one write and closes the file. Versions are normalised to 10, 20 or 30. Version 30
 * draws a random key table in the constructor, and its checksum gives the seed used for entry data
 * and names; other versions keep seed 0. After Finish, Add refuses, and the destructor finishes a
 * writer left unfinished. Hash index files are written separately from a writer's names.
 */
#include "foundation/pack_writer.h"

#include <cstring>
#include <random>
#include <stdexcept>

#include "foundation/bpe.h"
#include "foundation/checksum.h"
#include "foundation/hash_table.h"
#include "foundation/pack_format.h"
#include "foundation/scramble.h"
#include "foundation/sjis.h"
#include "foundation/stream_string.h"

namespace vnrun {

namespace {

int NormalVersion(int version) {
  switch (version) {
    case 1:
    case 10:
      return 10;
    case 2:
    case 20:
      return 20;
    case 3:
    case 30:
      return 30;
    default:
      throw std::invalid_argument("pack version must be 10, 20 or 30");
  }
}

}  // namespace

// The dot counts only after the last slash or backslash. So "a/b.pack" gives "a/b.hash", while
// "dir.v1/pack" gives "dir.v1/pack.hash".
std::string ReplaceFileExtension(const std::string& fileName, std::string_view extension) {
  const size_t slash = fileName.find_last_of("/\\");
  const size_t dot = fileName.find_last_of('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExtension ? fileName.substr(0, dot) : fileName) + std::string(extension);
}

TFilePackWriter::TFilePackWriter(const std::string& fileName, int version) : version_(NormalVersion(version)) {
  file_ = std::make_unique<TFileStream>(fileName, TFileStream::TMode::Create);
  if (version_ == 30) {
    std::random_device rd;
    // Each byte is taken modulo 255, which keeps the values in 0..254.
    for (auto& b : keyTable_) b = static_cast<uint8_t>(rd() % 255);
    seed_ = PackSeedFromKeyTable(keyTable_);
  }
}

TFilePackWriter::~TFilePackWriter() {
  // Errors are swallowed here, because an exception leaving a destructor would end the process. A
  // caller that needs to know about failures calls Finish itself.
  if (!finished_) {
    try {
      Finish();
    } catch (const std::exception&) {
    }
  }
}

void TFilePackWriter::SetKeyTable(const uint8_t* keyTable256) {
  // Ignored for other versions and once an entry exists, because earlier entries were already
  // scrambled with the old seed.
  if (version_ != 30 || !names_.empty()) return;
  std::memcpy(keyTable_, keyTable256, sizeof keyTable_);
  seed_ = PackSeedFromKeyTable(keyTable_);
}

int TFilePackWriter::Add(std::string_view name, const void* data, size_t size, const TPackEntryOptions& options) {
  // The 65535 limit keeps every entry index within the 2-byte records of the hash block.
  if (finished_ || name.empty() || name.size() > 0xFFFF || names_.size() >= 65535) return -1;
  // Stored and expanded sizes are kept in 32-bit fields.
  if (size > 0xFFFFFFFFu) return -1;
  std::string key = NormalizeName(name);
  // Duplicates are judged on the normalised key, so two names that NormalizeName maps to the same
  // key are refused.
  if (normalisedNames_.count(key)) return -1;

  std::vector<uint8_t> stored(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
  uint32_t compressed = 0;
  if (options.compress && size > 0) {
    auto packed = BPECompress(std::make_unique<TMemoryStream>(data, size));
    // The compressed form is kept only when strictly smaller. Otherwise the raw copy is stored and
    // the compressed flag stays 0.
    if (packed && static_cast<size_t>(packed->Size()) < size) {
      stored = packed->TakeData();
      compressed = 1;
    }
  }
  // Scrambling comes after compression, so it applies to the bytes actually stored.
  if (options.scramble) ScrambleBuffer(stored.data(), stored.size(), 0, seed_);

  TRecord rec{};
  // The offset is the file position before the write, so entries lie back to back in the order
  // they were added.
  rec.offset = static_cast<uint64_t>(file_->Position());
  rec.storedSize = static_cast<uint32_t>(stored.size());
  rec.expandedSize = static_cast<uint32_t>(size);
  rec.compressed = compressed;
  rec.scrambled = options.scramble ? 1 : 0;
  // The checksum covers the stored bytes, after compression and scrambling.
  rec.checksum = Checksum64(stored.data(), stored.size());
  // An empty entry writes nothing but still gets a record with stored size 0.
  if (!stored.empty()) file_->WriteBuffer(stored.data(), stored.size());

  records_.push_back(rec);
  names_.emplace_back(name);
  normalisedNames_.insert(std::move(key));
  return static_cast<int>(names_.size() - 1);
}

void TFilePackWriter::Finish() {
  if (finished_) return;
  // The flag is set first, so if a write below throws, the writer counts as finished and the
  // destructor does not retry.
  finished_ = true;
  // Names use the key-table seed in version 30 and the fixed name seed otherwise.
  const uint32_t nameSeed = version_ == 30 ? seed_ : kPackNameSeed;
  // The index begins right after the last entry. The tail records this offset.
  const uint64_t indexOffset = static_cast<uint64_t>(file_->Position());

  TMemoryStream out;
  for (size_t i = 0; i < names_.size(); ++i) {
    // Each entry is a scrambled short name followed by a 28-byte little-endian record: u64 offset,
    // then u32 stored size, expanded size, compressed flag, scrambled flag and checksum.
    WriteShortString(out, ScrambleString(names_[i], 0, nameSeed));
    const TRecord& r = records_[i];
    uint8_t rec[kPackEntryRecordSize];
    StoreU64LE(rec, r.offset);
    StoreU32LE(rec + 8, r.storedSize);
    StoreU32LE(rec + 12, r.expandedSize);
    StoreU32LE(rec + 16, r.compressed);
    StoreU32LE(rec + 20, r.scrambled);
    StoreU32LE(rec + 24, r.checksum);
    out.WriteBuffer(rec, sizeof rec);
  }

  // The tail holds the signature from byte 0 (14 bytes, the rest zero), the u32 entry count at 16
  // and the u64 index offset at 20.
  uint8_t tail[kPackTailSize] = {};
  const std::string_view sig = version_ == 10 ? kPackSignature10 : version_ == 20 ? kPackSignature20 : kPackSignature30;
  std::memcpy(tail, sig.data(), sig.size());
  StoreU32LE(tail + 16, static_cast<uint32_t>(names_.size()));
  StoreU64LE(tail + 20, indexOffset);

  // Version 1.0 ends with the bare tail. Later versions add a hash block mapping each name to its
  // 2-byte entry index, then the trailer.
  if (version_ == 10) {
    out.WriteBuffer(tail, sizeof tail);
  } else {
    THashTable table(THashTable::kPackBuckets);
    for (size_t i = 0; i < names_.size(); ++i) {
      uint8_t rec[2];
      StoreU16LE(rec, static_cast<uint16_t>(i));
      table.Add(names_[i], rec, sizeof rec);
    }
    const int64_t hashStart = out.Size();
    table.SaveToStream(&out);
    const uint32_t hashSize = static_cast<uint32_t>(out.Size() - hashStart);

    // The trailer holds the 32-byte scrambled key string, the u32 hash block size at 32, the key
    // table at 36 (version 3.0 only) and the tail at 1060; 1060 + 28 = 1088 bytes.
    uint8_t trailer[kPackTrailerSize] = {};
    std::memcpy(trailer, kPackKeyString.data(), kPackKeyString.size());
    ScrambleBuffer(trailer, 32, 0, version_ == 20 ? kPackTrailerSeed : seed_);
    StoreU32LE(trailer + 32, hashSize);
    if (version_ == 30) std::memcpy(trailer + kPackTrailerKeyTableOffset, keyTable_, kPackKeyTableSize);
    std::memcpy(trailer + kPackTrailerTailOffset, tail, sizeof tail);
    out.WriteBuffer(trailer, sizeof trailer);
  }
  // The whole index goes out in one write, then the file is flushed and closed by the reset.
  file_->WriteBuffer(out.Memory(), static_cast<size_t>(out.Size()));
  file_->Flush();
  file_.reset();
}

void WritePackHashFile(const std::string& hashFileName, const std::vector<std::string>& names,
                       const std::vector<int>& entryIndexes) {
  THashTable table(THashTable::kIndexBuckets);
  // Pairs are taken only up to the length of the shorter list.
  for (size_t i = 0; i < names.size() && i < entryIndexes.size(); ++i) {
    uint8_t rec[2];
    StoreU16LE(rec, static_cast<uint16_t>(entryIndexes[i]));
    table.Add(names[i], rec, sizeof rec);
  }
  TMemoryStream out;
  table.SaveToStream(&out);
  out.SaveToFile(hashFileName);
}

void WritePackHashFile(const std::string& hashFileName, const TFilePackWriter& writer) {
  std::vector<int> indexes(writer.Names().size());
  // Entry i has index i, because Add returns the position in names_.
  for (size_t i = 0; i < indexes.size(); ++i) indexes[i] = static_cast<int>(i);
  WritePackHashFile(hashFileName, writer.Names(), indexes);
}

}  // namespace vnrun
