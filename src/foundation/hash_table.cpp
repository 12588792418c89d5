/*
 * Keeps names in a fixed number of StringHash buckets, each entry pointing into one shared byte
 * store, and reads or writes the table as a header plus a BPE-packed, scrambled block. Locate
 * finds entries through a small cache of packed bucket/position values, falling back to a bucket
 * scan filtered by a second hash. Loading parses into locals and swaps them in only after every
 * check passes.
 */
#include "foundation/hash_table.h"

#include <algorithm>
#include <cstring>

#include "foundation/bpe.h"
#include "foundation/foundation_texts.h"
#include "foundation/pack_format.h"
#include "foundation/scramble.h"
#include "foundation/sjis.h"
#include "foundation/stream_string.h"

namespace vnrun {

// 12 writes the layout without second hashes; any other value writes 13.
int GHashVersion = 13;

namespace {

using foundation_msg::kWrongHeaderMessage;
using foundation_msg::kWrongSizeMessage;

constexpr int kCacheSlots = 32;
// Bucket and position share one 32-bit cache value.
constexpr int kMaxBuckets = 32767;

// Keeps at least one bucket so the modulo in Add and Locate never divides by zero, and at most
// kMaxBuckets so bucket << 16 stays below the int32 sign bit.
int ClampBuckets(int n) { return std::clamp(n, 1, kMaxBuckets); }

std::string AsciiLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  return text;
}

}  // namespace

THashTable::THashTable(int bucketCount)
    : bucketCount_(ClampBuckets(bucketCount)), buckets_(bucketCount_), cache_(kCacheSlots) {}

// Weights each byte by a factor from its position; stored per entry as a cheap filter before the
// full name compare.
uint32_t THashTable::SecondHash(std::string_view name) {
  uint32_t h = 0;
  uint32_t pos = 1;
  for (unsigned char c : name) {
    h += c * ((pos ^ 231u) & 255u);
    ++pos;
  }
  return h;
}

void THashTable::Clear() {
  for (auto& b : buckets_) b.clear();
  data_.clear();
  count_ = 0;
  cache_.Clear();
}

int32_t THashTable::Locate(const std::string& normalised) const {
  if (normalised.empty()) return -1;  // empty cache slots carry an empty key
  // A cached value is trusted only after checking that its bucket and position still hold exactly
  // this name; a stale one is removed and the bucket is scanned as if nothing were cached.
  int slot = cache_.IndexOf(normalised);
  if (slot >= 0) {
    int32_t v = cache_.Get(normalised, -1);
    if (v >= 0) {
      size_t b = static_cast<size_t>(v) >> 16;
      size_t p = static_cast<size_t>(v) & 0xFFFF;
      if (b < buckets_.size() && p < buckets_[b].size() && buckets_[b][p].name == normalised) return v;
    }
    cache_.Remove(normalised);
  }
  const size_t b = StringHash(normalised) % static_cast<uint32_t>(bucketCount_);
  const uint32_t h2 = SecondHash(normalised);
  const auto& bucket = buckets_[b];
  for (size_t p = 0; p < bucket.size(); ++p) {
    if (bucket[p].hash2 == h2 && bucket[p].name == normalised) {
      // Packs the hit as bucket << 16 | position (bucket 3, position 5 gives 196613) and caches it
      // for the next call.
      int32_t v = static_cast<int32_t>((b << 16) | p);
      cache_.Put(normalised, v);
      return v;
    }
  }
  return -1;
}

bool THashTable::Add(std::string_view name, const void* data, size_t size) {
  std::string key = NormalizeName(name);
  if (key.empty()) return false;
  int32_t v = Locate(key);
  if (v >= 0) {
    // An existing name keeps its offset and the new bytes overwrite its record there; the count is
    // unchanged.
    const TEntry& e = buckets_[static_cast<size_t>(v) >> 16][static_cast<size_t>(v) & 0xFFFF];
    // A loaded table may hold an offset anywhere up to the end of the store.
    if (e.offset + size > data_.size()) data_.resize(e.offset + size);
    if (size) std::memcpy(data_.data() + e.offset, data, size);
    return true;
  }
  if (count_ >= kMaxEntries) return false;
  const size_t b = StringHash(key) % static_cast<uint32_t>(bucketCount_);
  auto& bucket = buckets_[b];
  TEntry e;
  e.offset = data_.size();
  e.hash2 = SecondHash(key);
  e.name = key;
  if (size) {
    const auto* p = static_cast<const uint8_t*>(data);
    data_.insert(data_.end(), p, p + size);
  }
  bucket.push_back(std::move(e));
  ++count_;
  cache_.Put(key, static_cast<int32_t>((b << 16) | (bucket.size() - 1)));
  return true;
}

const uint8_t* THashTable::Lookup(std::string_view name, size_t* available) const {
  int32_t v = Locate(NormalizeName(name));
  if (v < 0) return nullptr;
  const TEntry& e = buckets_[static_cast<size_t>(v) >> 16][static_cast<size_t>(v) & 0xFFFF];
  // Offsets were checked against the store when loaded or added.
  if (available) *available = data_.size() - e.offset;
  static const uint8_t kEmpty = 0;
  // An offset equal to the store size gives a pointer to a static zero byte with available 0, so a
  // present name never yields nullptr.
  return e.offset < data_.size() ? data_.data() + e.offset : &kEmpty;
}

bool THashTable::Find(std::string_view name, void* buffer, size_t size) const {
  size_t available = 0;
  const uint8_t* record = Lookup(name, &available);
  if (!record) return false;
  // With no buffer or a zero size the call only tests presence; otherwise a record shorter than
  // size fails rather than copying partially.
  if (buffer && size) {
    if (size > available) return false;
    std::memcpy(buffer, record, size);
  }
  return true;
}

void THashTable::ForEachEntry(
    const std::function<void(const std::string& name, const uint8_t* record, size_t available)>& visit) const {
  static const uint8_t kEmpty = 0;
  for (const auto& bucket : buckets_) {
    for (const TEntry& e : bucket) {
      if (e.offset < data_.size())
        visit(e.name, data_.data() + e.offset, data_.size() - static_cast<size_t>(e.offset));
      else
        visit(e.name, &kEmpty, 0);
    }
  }
}

bool THashTable::LoadFromFile(const std::string& fileName) {
  auto m = ReadWholeFile(fileName);
  if (!m) return false;
  return LoadFromStream(*m);
}

bool THashTable::LoadFromStream(TStream& stream) {
  // A throw below leaves the table cleared; parsed data stays in locals until every check has
  // passed.
  Clear();
  loadedVersion_ = 0;
  std::vector<std::vector<TEntry>> buckets(buckets_.size());
  std::vector<uint8_t> data;
  uint32_t entryCount = 0;
  int version = 0;
  try {
    uint8_t header[kHashHeaderSize];
    stream.ReadBuffer(header, sizeof header);
    std::string text(reinterpret_cast<const char*>(header), 16);
    // The signature is cut at its first zero byte (at most 16 bytes) and compared ignoring ASCII
    // case.
    text.resize(std::strlen(text.c_str()));
    text = AsciiLower(text);
    if (text == AsciiLower(std::string(kHashSignature12)))
      version = 12;
    else if (text == AsciiLower(std::string(kHashSignature13)))
      version = 13;
    else
      throw EHashTableError(kWrongHeaderMessage);
    // Following words: bucket count, entry count, data size, packed size; the bucket count must
    // match, so a 256-bucket table refuses a 512-bucket file.
    if (LoadU32LE(header + 16) != static_cast<uint32_t>(bucketCount_)) throw EHashTableError(kWrongSizeMessage);
    entryCount = LoadU32LE(header + 20);
    const uint32_t dataSize = LoadU32LE(header + 24);
    const uint32_t packedSize = LoadU32LE(header + 28);
    if (entryCount > static_cast<uint32_t>(kMaxEntries)) throw EHashTableError("hash block: too many entries");
    if (packedSize > static_cast<uint64_t>(std::max<int64_t>(stream.Remaining(), 0)))
      throw EHashTableError("hash block: packed block is truncated");

    auto packed = std::make_unique<TMemoryStream>();
    packed->SetSize(packedSize);
    stream.ReadBuffer(packed->Memory(), packedSize);
    ScrambleBuffer(packed->Memory(), packedSize, 1, kHashIndexSeed);
    auto plain = BPEExpand(std::move(packed));
    if (!plain) throw EHashTableError("hash block: packed block does not expand");

    uint32_t total = 0;
    for (auto& bucket : buckets) {
      // Plain layout per bucket: a 16-bit count, then per entry a short string name, a 64-bit
      // offset and, in version 13 only, the 32-bit second hash.
      const uint16_t n = plain->ReadU16();
      total += n;
      // The running total is checked per bucket so a damaged count fails before reading far past
      // the real entries.
      if (total > entryCount) throw EHashTableError("hash block: bucket counts exceed the entry count");
      bucket.reserve(n);
      for (uint16_t i = 0; i < n; ++i) {
        TEntry e;
        e.name = ReadShortString(*plain);
        e.offset = plain->ReadU64();
        // Version 12 blocks carry no second hash, so it is recomputed from the name.
        e.hash2 = version == 13 ? plain->ReadU32() : SecondHash(e.name);
        if (e.offset > dataSize) throw EHashTableError("hash block: record offset outside the data");
        bucket.push_back(std::move(e));
      }
    }
    if (total != entryCount) throw EHashTableError("hash block: bucket counts differ from the entry count");
    if (dataSize > static_cast<uint64_t>(plain->Remaining())) throw EHashTableError("hash block: data is truncated");
    data.resize(dataSize);
    if (dataSize) plain->ReadBuffer(data.data(), dataSize);
  } catch (const EStreamError&) {
    throw EHashTableError("hash block: truncated");
  }
  buckets_ = std::move(buckets);
  data_ = std::move(data);
  count_ = static_cast<int>(entryCount);
  loadedVersion_ = version;
  return true;
}

bool THashTable::SaveToStream(TStream* stream) const {
  if (!stream) return false;
  // Writes the header only after packing succeeded, so a failed BPECompress leaves the stream
  // untouched.
  const bool v12 = GHashVersion == 12;
  auto plain = std::make_unique<TMemoryStream>();
  for (const auto& bucket : buckets_) {
    plain->WriteU16(static_cast<uint16_t>(bucket.size()));
    for (const auto& e : bucket) {
      WriteShortString(*plain, e.name);
      plain->WriteU64(e.offset);
      if (!v12) plain->WriteU32(e.hash2);
    }
  }
  if (!data_.empty()) plain->WriteBuffer(data_.data(), data_.size());
  plain->SetPosition(0);
  auto packed = BPECompress(std::move(plain));
  if (!packed) return false;
  const size_t packedSize = static_cast<size_t>(packed->Size());
  ScrambleBuffer(packed->Memory(), packedSize, 0, kHashIndexSeed);

  // Zero-filled so a signature shorter than 16 bytes is followed by the zero byte the loader cuts
  // at.
  uint8_t header[kHashHeaderSize] = {};
  const std::string_view sig = v12 ? kHashSignature12 : kHashSignature13;
  std::memcpy(header, sig.data(), sig.size());
  StoreU32LE(header + 16, static_cast<uint32_t>(bucketCount_));
  StoreU32LE(header + 20, static_cast<uint32_t>(count_));
  StoreU32LE(header + 24, static_cast<uint32_t>(data_.size()));
  StoreU32LE(header + 28, static_cast<uint32_t>(packedSize));
  stream->WriteBuffer(header, sizeof header);
  stream->WriteBuffer(packed->Memory(), packedSize);
  return true;
}

}  // namespace vnrun
