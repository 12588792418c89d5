/*
 * Reads pack archives and ".hash"/".pack" pairs. Open parses the fixed tail at the end of the
 * pack's range, checks the signature and, for 2.0 and 3.0, the trailer's key check and hash block,
 * then reads the entry index into three parallel vectors: records, stored names and normalised
 * names. OpenEntry reads one entry's stored bytes, checks small entries against their checksum,
 * unscrambles and expands them. THashFilePack looks names up through its ".hash" index when that
 * fits the pack, else through the pack's own directory. The file handle is closed after each read
 * unless keepOpen.
 */
#include "foundation/file_pack.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "foundation/bpe.h"
#include "foundation/checksum.h"
#include "foundation/pack_format.h"
#include "foundation/pack_writer.h"
#include "foundation/scramble.h"
#include "foundation/sjis.h"
#include "foundation/stream_string.h"

namespace vnrun {

// Read by OpenEntry; when off, no entry is checksummed, so with a need procedure every plain entry
// takes the partial-read path.
bool GCrcCheckEnabled = true;

// The top four bits are cleared, so the seed fits in 28 bits; the constructor and a 3.0 Open both
// derive it this way.
uint32_t PackSeedFromKeyTable(const uint8_t* keyTable) { return Checksum64(keyTable, kPackKeyTableSize) & 0x0FFFFFFFu; }

namespace {

// The text up to the first zero byte, ASCII letters lower-cased.
std::string FieldText(const uint8_t* p, size_t width) {
  std::string s;
  // Stops at width or at the first zero byte: a 16-byte signature field holding "FilePackVer1.0"
  // and zero padding gives the 14-character "filepackver1.0".
  for (size_t i = 0; i < width && p[i]; ++i) {
    char c = static_cast<char>(p[i]);
    s += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
  }
  return s;
}

int VersionOfSignature(const std::string& sig) {
  // Compared after FieldText lower-cases, so letter case in the stored signature does not matter;
  // anything else gives 0.
  if (sig == "filepackver1.0") return 10;
  if (sig == "filepackver2.0") return 20;
  if (sig == "filepackver3.0") return 30;
  return 0;
}

// Closes a pack's file on leaving a read unless the pack keeps it open.
class TCloseGuard {
 public:
  // Holds a reference to the pack's own pointer, so the destructor closes the pack's handle on
  // every exit from OpenEntry, including throws.
  explicit TCloseGuard(std::unique_ptr<TFileStream>& file, bool keep) : file_(file), keep_(keep) {}
  ~TCloseGuard() {
    if (!keep_) file_.reset();
  }

 private:
  std::unique_ptr<TFileStream>& file_;
  bool keep_;
};

// Reads the entry index through a small window of the file; throws
// EStreamError when a read would pass the end of the index.
class TIndexReader {
 public:
  TIndexReader(TFileStream& file, uint64_t begin, uint64_t end) : file_(file), pos_(begin), end_(end) {}
  // Copies across window boundaries: asking for 10 bytes with 4 left in the window copies 4,
  // refills, then copies the other 6.
  void Read(void* out, size_t n) {
    auto* dst = static_cast<uint8_t*>(out);
    while (n > 0) {
      if (at_ == buffer_.size()) Refill();
      const size_t take = std::min(n, buffer_.size() - at_);
      std::memcpy(dst, buffer_.data() + at_, take);
      at_ += take;
      dst += take;
      n -= take;
    }
  }

 private:
  void Refill() {
    // Reaching the end while bytes are still wanted means a count or name length claimed more than
    // the index holds; Open turns this into a failed pack.
    if (pos_ >= end_) throw EStreamError("pack index is truncated");
    // The window is at most 64 KiB, and smaller for the last stretch of the index.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(end_ - pos_, 1 << 16));
    buffer_.resize(n);
    file_.SetPosition(static_cast<int64_t>(pos_));
    file_.ReadBuffer(buffer_.data(), n);
    pos_ += n;
    at_ = 0;
  }
  TFileStream& file_;
  uint64_t pos_, end_;
  std::vector<uint8_t> buffer_;
  size_t at_ = 0;
};

// The file itself when it exists, else a file of the same folder whose name
// differs only in the case of ASCII letters ("DATA0.PACK" for "DATA0.pack"):
// data copied from a case-insensitive disk keeps whatever case it had.
std::string ExistingAnyCase(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The directory scan runs only when the exact name is missing.
  if (fs::exists(path, ec)) return path;
  auto lower = [](const std::string& name) {
    return FieldText(reinterpret_cast<const uint8_t*>(name.data()), name.size());
  };
  const fs::path p(path);
  const std::string wanted = lower(p.filename().string());
  const fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
  // An unreadable folder ends the scan and the path comes back unchanged; among several case
  // variants the first one the iteration meets wins.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (lower(name) == wanted) return (folder / name).string();
  }
  return path;
}

// True when path names a regular file (through links). Anything else that
// exists under a pack's name (a FIFO, a device, a folder) is skipped as if it
// were missing, with one note: opening it could block or fail later.
bool RegularFileExists(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, so a link to a regular file counts as one.
  if (::stat(path.c_str(), &st) != 0) return false;
  if (S_ISREG(st.st_mode)) return true;
  std::fprintf(stderr, "vnrun: %s is not a regular file; skipped\n", path.c_str());
  return false;
}

// A ".hash" index fits a pack when each of its records points at an entry
// whose own name is the record's name; one left from another pack does not.
bool IndexFitsPack(const THashTable& index, const TFilePack& pack) {
  bool fits = true;
  index.ForEachEntry([&](const std::string& name, const uint8_t* record, size_t available) {
    // Once a record fails, the remaining ones are skipped.
    if (!fits) return;
    // A record must hold at least the 16-bit entry number.
    if (available < 2) {
      fits = false;
      return;
    }
    const int entry = LoadU16LE(record);
    // Both names go through NormalizeName, so ASCII case differences alone do not make the index
    // unfit.
    fits = entry < pack.Count() && NormalizeName(pack.EntryName(entry)) == NormalizeName(name);
  });
  return fits;
}

}  // namespace

// ---------------------------------------------------------------- TFilePack

TFilePack::TFilePack(const std::string& fileName, bool keepOpen) : keepOpen_(keepOpen), fileName_(fileName) {
  // A random key table and seed come first; on success Open and CreateNew replace both.
  std::random_device rd;
  for (auto& b : keyTable_) b = static_cast<uint8_t>(rd() % 255);
  seed_ = PackSeedFromKeyTable(keyTable_);
  std::error_code ec;
  // base and end of 0 make Open use the whole file.
  if (std::filesystem::exists(fileName, ec))
    Open(fileName, 0, 0);
  else
    CreateNew(fileName);
}

TFilePack::~TFilePack() = default;

// Leaves an empty invalid pack: no records, no hash index, version 0 and the file closed, so Count
// is 0 and every lookup misses. Always false, so callers can return its result.
bool TFilePack::Fail(std::string text) {
  invalid_ = true;
  errorText_ = std::move(text);
  version_ = 0;
  hashIndex_.reset();
  records_.clear();
  names_.clear();
  normalisedNames_.clear();
  file_.reset();
  return false;
}

void TFilePack::CreateNew(const std::string& fileName) {
  // An empty version 1.0 pack, so the file opens again later.
  try {
    TFileStream f(fileName, TFileStream::TMode::Create);
    // A zeroed tail with only the 1.0 signature: entry count 0 and index offset 0, which Open
    // later reads as an empty index.
    uint8_t tail[kPackTailSize] = {};
    std::memcpy(tail, kPackSignature10.data(), kPackSignature10.size());
    f.WriteBuffer(tail, sizeof tail);
  } catch (const EStreamError&) {
    Fail("cannot create the pack file");
    return;
  }
  fileName_ = fileName;
  writable_ = true;
  invalid_ = false;
  version_ = 10;
  base_ = 0;
  end_ = kPackTailSize;
  std::memset(keyTable_, 0, sizeof keyTable_);
  seed_ = 0;
}

bool TFilePack::Open(const std::string& fileName, uint64_t base, uint64_t end) {
  // Every field is reset first, so opening again on the same object starts from nothing.
  invalid_ = false;
  errorText_.clear();
  version_ = 0;
  hashIndex_.reset();
  records_.clear();
  names_.clear();
  normalisedNames_.clear();
  writable_ = false;
  fileName_ = fileName;
  file_.reset();

  try {
    file_ = std::make_unique<TFileStream>(fileName, TFileStream::TMode::Read);
  } catch (const EStreamError&) {
    return Fail("cannot open the pack file");
  }
  const uint64_t fileSize = static_cast<uint64_t>(std::max<int64_t>(file_->Size(), 0));
  if (base == end) {
    base = 0;
    end = fileSize;
  }
  // A reversed range or one reaching past the end of the file is refused before any read.
  if (base > end || end > fileSize) return Fail("pack range lies outside the file");
  const uint64_t range = end - base;
  if (range < kPackTailSize) return Fail("pack is too short");
  base_ = base;
  end_ = end;

  try {
    uint8_t tail[kPackTailSize];
    // The tail is the last kPackTailSize bytes of the range: a 16-byte signature, a 32-bit entry
    // count at 16 and a 64-bit index offset at 20.
    file_->SetPosition(static_cast<int64_t>(end - kPackTailSize));
    file_->ReadBuffer(tail, sizeof tail);
    const int version = VersionOfSignature(FieldText(tail, 16));
    if (!version) return Fail("unknown pack signature");
    const uint32_t count = LoadU32LE(tail + 16);
    const uint64_t indexOffset = LoadU64LE(tail + 20);

    uint32_t nameSeed = kPackNameSeed;
    // Relative to base; a 1.0 pack ends its index at the tail, later versions move the end back
    // before the trailer and hash block.
    uint64_t indexEnd = range - kPackTailSize;  // the entry index lies before this
    if (version == 10) {
      std::memset(keyTable_, 0, sizeof keyTable_);
      seed_ = 0;
    } else {
      if (range < kPackTrailerSize) return Fail("pack is too short for its trailer");
      uint8_t trailer[kPackTrailerSize];
      file_->SetPosition(static_cast<int64_t>(end - kPackTrailerSize));
      file_->ReadBuffer(trailer, sizeof trailer);
      uint32_t checkSeed;
      // 2.0 keeps a zero key table and checks with a fixed seed; 3.0 takes its key table from the
      // trailer and uses the derived seed both for the check and for entry names.
      if (version == 20) {
        std::memset(keyTable_, 0, sizeof keyTable_);
        seed_ = 0;
        checkSeed = kPackTrailerSeed;
      } else {
        std::memcpy(keyTable_, trailer + kPackTrailerKeyTableOffset, kPackKeyTableSize);
        seed_ = PackSeedFromKeyTable(keyTable_);
        checkSeed = seed_;
        nameSeed = seed_;
      }
      uint8_t check[32];
      std::memcpy(check, trailer, sizeof check);
      // The first 32 trailer bytes, unscrambled, must read as the key string up to their first
      // zero byte; the wrong seed yields other text and the pack is refused.
      ScrambleBuffer(check, sizeof check, 1, checkSeed);
      const std::string checkText(reinterpret_cast<const char*>(check),
                                  strnlen(reinterpret_cast<const char*>(check), sizeof check));
      if (checkText != kPackKeyString) return Fail("pack key check failed");

      const uint32_t hashSize = LoadU32LE(trailer + 32);
      // hashSize is compared with the space before the trailer, so the subtraction below cannot
      // wrap around.
      if (hashSize > range - kPackTrailerSize) return Fail("hash block lies outside the pack");
      indexEnd = range - kPackTrailerSize - hashSize;
      TMemoryStream block;
      block.SetSize(hashSize);
      file_->SetPosition(static_cast<int64_t>(base + indexEnd));
      file_->ReadBuffer(block.Memory(), hashSize);
      auto table = std::make_unique<THashTable>(THashTable::kPackBuckets);
      // A separate try, so a damaged hash block gets its own message rather than the
      // truncated-index one.
      try {
        table->LoadFromStream(block);
      } catch (const EHashTableError&) {
        return Fail("pack hash block is damaged");
      }
      hashIndex_ = std::move(table);
    }

    // Each entry takes at least a name length and a record. The index is
    // read in slices, so memory follows the entries actually read, never the
    // span a damaged tail claims (a sparse file may claim gigabytes).
    constexpr uint64_t kMinEntrySize = 2 + kPackEntryRecordSize;
    if (indexOffset > indexEnd) return Fail("entry index lies outside the pack");
    // Every entry needs at least kMinEntrySize bytes, so the span between index offset and index
    // end caps the count before anything is allocated.
    if (count > (indexEnd - indexOffset) / kMinEntrySize) return Fail("entry count does not fit the pack");
    // Entry numbers are 16-bit in hash records, so larger counts could not be addressed.
    if (count > static_cast<uint32_t>(THashTable::kMaxEntries)) return Fail("entry count above 65535");

    TIndexReader index(*file_, base + indexOffset, base + indexEnd);
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t len[2];
      index.Read(len, sizeof len);
      // Name lengths are 16-bit little-endian, at most 65535 bytes; names are stored scrambled
      // with nameSeed.
      std::string raw(LoadU16LE(len), '\0');
      index.Read(raw.data(), raw.size());
      std::string name = ScrambleString(raw, 1, nameSeed);
      uint8_t r[kPackEntryRecordSize];
      index.Read(r, sizeof r);
      // Record layout: 64-bit offset at 0, then 32-bit stored size, expanded size, compressed
      // flag, scrambled flag and checksum at 8, 12, 16, 20 and 24.
      TPackEntryRecord rec;
      rec.offset = LoadU64LE(r);
      rec.storedSize = LoadU32LE(r + 8);
      rec.expandedSize = LoadU32LE(r + 12);
      rec.compressed = LoadU32LE(r + 16);
      rec.scrambled = LoadU32LE(r + 20);
      rec.checksum = LoadU32LE(r + 24);
      records_.push_back(rec);
      normalisedNames_.push_back(NormalizeName(name));
      names_.push_back(std::move(name));
    }
    // Set only after every entry was read, so an index that throws halfway leaves version 0
    // through Fail.
    indexOffset_ = indexOffset;
    version_ = version;
  } catch (const EStreamError&) {
    return Fail("pack index is truncated");
  } catch (const std::bad_alloc&) {
    return Fail("pack index is too large");
  }
  // Closed unless kept; OpenEntry reopens through EnsureOpen.
  if (!keepOpen_) file_.reset();
  return true;
}

int TFilePack::IndexOf(std::string_view name) const {
  // With a hash block, lookup goes only through it and the entry number is checked against Count.
  if (hashIndex_) {
    uint8_t rec[2];
    if (!hashIndex_->Find(name, rec, sizeof rec)) return -1;
    const int index = LoadU16LE(rec);
    return index < Count() ? index : -1;
  }
  // Without one, a linear scan of normalised names; with duplicate names the first entry wins.
  const std::string key = NormalizeName(name);
  for (size_t i = 0; i < normalisedNames_.size(); ++i)
    if (normalisedNames_[i] == key) return static_cast<int>(i);
  return -1;
}

bool TFilePack::EnsureOpen() {
  if (file_) return true;
  try {
    file_ = std::make_unique<TFileStream>(fileName_, TFileStream::TMode::Read);
  } catch (const EStreamError&) {
    return false;
  }
  return true;
}

std::unique_ptr<TMemoryStream> TFilePack::OpenEntry(int index, const TEntryNeed* need, bool* partial) {
  if (partial) *partial = false;
  if (index < 0 || index >= Count()) return nullptr;
  const TPackEntryRecord& rec = records_[static_cast<size_t>(index)];
  const std::string& name = names_[static_cast<size_t>(index)];
  // Checked so nothing can overflow: the offset against the range first, then the size against
  // what is left after it.
  const uint64_t range = end_ - base_;
  if (rec.offset > range || rec.storedSize > range - rec.offset)
    throw EFilePackError("pack entry lies outside the pack: " + name);
  // More bytes than any packed stream the expander takes: refused before
  // they are read.
  if (rec.compressed && rec.storedSize > kBPEMaxPackedSize) throw EFilePackError("pack entry does not expand: " + name);
  if (!EnsureOpen()) throw EFilePackError("cannot reopen the pack file: " + fileName_);
  // Placed after EnsureOpen so the handle opened there is closed on every exit below unless kept.
  TCloseGuard guard(file_, keepOpen_);

  // Only entries under kPackChecksumLimit are checked, and only while GCrcCheckEnabled is on.
  const bool checksummed = rec.storedSize < kPackChecksumLimit && GCrcCheckEnabled;
  auto m = std::make_unique<TMemoryStream>();
  // Read and unscramble the first count bytes (whole 64-bit words, or all).
  auto readHead = [&](uint64_t count) {
    // Rounds up to whole 64-bit words, capped by the stored size: 10 becomes 16, but with a stored
    // size of 12 it stays 12.
    count = std::min<uint64_t>(rec.storedSize, (count + 7) / 8 * 8);
    m->SetSize(static_cast<size_t>(count));
    file_->SetPosition(static_cast<int64_t>(base_ + rec.offset));
    file_->ReadBuffer(m->Memory(), static_cast<size_t>(count));
    if (rec.scrambled) UnscrambleHead(m->Memory(), static_cast<size_t>(count), rec.storedSize, seed_);
  };
  try {
    // The loader decides only for plain entries with no checksum, and only when a need procedure
    // is actually set.
    if (need && *need && !rec.compressed && !checksummed) {
      // Nothing to check the whole against: the loader's answer from the
      // first bytes decides how many are read.
      readHead(std::min<uint64_t>(rec.storedSize, kEntryHeadBytes));
      const int64_t wanted = (*need)(m->Memory(), m->Data().size(), static_cast<int64_t>(rec.storedSize));
      // With a stored size of 5000000 and a 1 MiB head, an answer of 2000 keeps 2000 bytes with no
      // second read and sets partial; -1 rereads all 5000000.
      const uint64_t count = wanted < 0 || static_cast<uint64_t>(wanted) >= rec.storedSize
                                 ? rec.storedSize
                                 : static_cast<uint64_t>(wanted);
      // The head is read again from the start only when more than it holds is wanted.
      if (count > m->Data().size()) readHead(count);
      // Also trims the bytes the word rounding added past the answer.
      m->SetSize(static_cast<size_t>(count));
      m->SetPosition(0);
      if (partial) *partial = count < rec.storedSize;
      return m;
    }
    m->SetSize(rec.storedSize);
    file_->SetPosition(static_cast<int64_t>(base_ + rec.offset));
    file_->ReadBuffer(m->Memory(), rec.storedSize);
  } catch (const EStreamError&) {
    throw EFilePackError("pack entry cannot be read: " + name);
  }
  // The checksum covers the bytes as stored, before unscrambling and expansion.
  if (checksummed && Checksum64(m->Memory(), rec.storedSize) != rec.checksum) {
    m.reset();
    if (onCrcError_) onCrcError_(name);
    return nullptr;
  }
  // Unscrambled with the pack seed before expansion, so the expander gets plain byte-pair data.
  if (rec.scrambled) ScrambleBuffer(m->Memory(), rec.storedSize, 1, seed_);
  if (rec.compressed) {
    m->SetPosition(0);
    // BPEExpand takes the stream; nullptr means it did not expand.
    auto expanded = BPEExpand(std::move(m));
    if (!expanded) throw EFilePackError("pack entry does not expand: " + name);
    m = std::move(expanded);
  }
  m->SetPosition(0);
  return m;
}

// ------------------------------------------------------------ THashFilePack

THashFilePack::THashFilePack(const std::string& fileName, bool keepOpen, bool create)
    : hashFileName_(ReplaceFileExtension(fileName, ".hash")), packFileName_(ReplaceFileExtension(fileName, ".pack")) {
  std::error_code ec;
  if (create) {
    // Removal errors go into ec and are ignored, so a missing file is no failure.
    std::filesystem::remove(hashFileName_, ec);
    std::filesystem::remove(packFileName_, ec);
    hashIndex_ = std::make_unique<THashTable>(THashTable::kIndexBuckets);
    // The pack file was just removed, so the TFilePack constructor creates an empty 1.0 pack.
    pack_ = std::make_unique<TFilePack>(packFileName_, keepOpen);
  } else {
    // Without create, each name is matched case-insensitively in its folder.
    hashFileName_ = ExistingAnyCase(hashFileName_);
    packFileName_ = ExistingAnyCase(packFileName_);
    if (RegularFileExists(hashFileName_)) {
      hashIndex_ = std::make_unique<THashTable>(THashTable::kIndexBuckets);
      try {
        // A load that returns false or throws marks the pair invalid with a message naming the
        // hash file.
        if (!hashIndex_->LoadFromFile(hashFileName_)) {
          invalid_ = true;
          errorText_ = "cannot read the hash index " + hashFileName_;
        }
      } catch (const std::exception& e) {
        invalid_ = true;
        errorText_ = std::string(e.what()) + " (" + hashFileName_ + ")";
      }
    }
    // Without a regular ".pack" file pack_ stays null and every lookup misses.
    if (RegularFileExists(packFileName_)) pack_ = std::make_unique<TFilePack>(packFileName_, keepOpen);
    // The fit is checked only when both loaded cleanly; an unfit index is dropped and lookups fall
    // back to the pack's own directory.
    if (!invalid_ && hashIndex_ && pack_ && !pack_->Invalid() && !IndexFitsPack(*hashIndex_, *pack_)) {
      std::fprintf(stderr, "vnrun: %s does not index %s; the pack's own directory is used\n", hashFileName_.c_str(),
                   packFileName_.c_str());
      hashIndex_.reset();
    }
  }
  // An invalid pack makes the pair invalid in either mode.
  if (pack_ && pack_->Invalid()) {
    invalid_ = true;
    errorText_ = pack_->ErrorText() + " (" + packFileName_ + ")";
  }
}

THashFilePack::~THashFilePack() = default;

void THashFilePack::SetCrcErrorProc(TCrcErrorProc proc) {
  if (pack_) pack_->SetCrcErrorProc(std::move(proc));
}

int THashFilePack::EntryIndex(std::string_view name) const {
  // No pack or an invalid pack means no entries, even when the hash index lists the name.
  if (!pack_ || pack_->Invalid()) return -1;
  if (!hashIndex_) return pack_->IndexOf(name);
  uint8_t rec[2];
  // The first two bytes of a hash record are the entry number, checked against Count.
  if (!hashIndex_->Find(name, rec, sizeof rec)) return -1;
  const int index = LoadU16LE(rec);
  return index < pack_->Count() ? index : -1;
}

bool THashFilePack::Exists(std::string_view name) const { return EntryIndex(name) >= 0; }

std::unique_ptr<TMemoryStream> THashFilePack::Open(std::string_view name, const TEntryNeed* need, bool* partial) {
  if (partial) *partial = false;
  const int index = EntryIndex(name);
  if (index < 0) return nullptr;
  try {
    // Every exception from OpenEntry is rethrown as EFilePackError with the fixed message and the
    // requested name; a nullptr from a checksum mismatch passes through.
    return pack_->OpenEntry(index, need, partial);
  } catch (const std::exception&) {
    throw EFilePackError(std::string(kPackReadFailedMessage) + std::string(name));
  }
}

}  // namespace vnrun
