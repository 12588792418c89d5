// Reading pack archives (versions 1.0, 2.0, 3.0) and the pair of a ".hash"
// index with the ".pack" archive of the same base name.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/entry_need.h"
#include "foundation/foundation_texts.h"
#include "foundation/hash_table.h"
#include "foundation/stream.h"

namespace vnrun {

// Process-wide checksum switch of pack reading; on at start.
extern bool GCrcCheckEnabled;

// Reading a pack entry failed (damaged record, unreadable bytes, a byte-pair
// stream that does not expand). From THashFilePack::Open what() is the
// Shift-JIS text "パッケージからの読み込みに失敗しました:" followed by the name.
class EFilePackError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Called with the entry's name (as stored) when its checksum does not match.
using TCrcErrorProc = std::function<void(const std::string& name)>;

struct TPackEntryRecord {
  uint64_t offset = 0;  // of the stored bytes, relative to base
  uint32_t storedSize = 0;
  uint32_t expandedSize = 0;
  uint32_t compressed = 0;  // nonzero: a byte-pair stream
  uint32_t scrambled = 0;   // nonzero: scrambled with the pack seed
  uint32_t checksum = 0;    // Checksum64 of the stored bytes
};

class TFilePack {
 public:
  // Opens the file when it exists (the whole file), else creates an empty
  // version 1.0 pack there. Check Invalid() afterwards; never throws.
  TFilePack(const std::string& fileName, bool keepOpen);
  ~TFilePack();
  TFilePack(const TFilePack&) = delete;
  TFilePack& operator=(const TFilePack&) = delete;

  // Opens the pack lying in [base, end) of the file; base == end means the
  // whole file. False (and Invalid()) for a missing file, an unknown
  // signature, a failed key check or any count, offset or size that does not
  // fit the range. Never throws.
  bool Open(const std::string& fileName, uint64_t base = 0, uint64_t end = 0);

  // Entry index of the name, or -1. Case of ASCII letters does not matter.
  int IndexOf(std::string_view name) const;
  bool Exists(std::string_view name) const { return IndexOf(name) >= 0; }

  // The entry's bytes, expanded and unscrambled, in a new stream at 0.
  // nullptr for an index out of range or a checksum mismatch (after the
  // checksum-error procedure was called with the entry's name). Throws
  // EFilePackError for a damaged entry. With need, an entry stored plain and
  // too large for its checksum to be checked is read only as far as need
  // answers from its first bytes (see entry_need.h); the stream then holds
  // just those bytes, and partial (when given) says so.
  std::unique_ptr<TMemoryStream> OpenEntry(int index, const TEntryNeed* need = nullptr, bool* partial = nullptr);
  std::unique_ptr<TMemoryStream> OpenByName(std::string_view name) { return OpenEntry(IndexOf(name)); }

  void SetCrcErrorProc(TCrcErrorProc proc) { onCrcError_ = std::move(proc); }

  bool Invalid() const { return invalid_; }
  // Why the last Open failed (plain ASCII), empty when it did not.
  const std::string& ErrorText() const { return errorText_; }
  int Version() const { return version_; }  // 10, 20, 30; 0 when invalid
  int Count() const { return static_cast<int>(records_.size()); }
  const std::string& EntryName(int index) const { return names_.at(index); }
  const TPackEntryRecord& EntryRecord(int index) const { return records_.at(index); }
  const std::string& FileName() const { return fileName_; }
  uint32_t Seed() const { return seed_; }
  const THashTable* HashIndex() const { return hashIndex_.get(); }

 private:
  bool Fail(std::string text);
  void CreateNew(const std::string& fileName);
  bool EnsureOpen();
  void CloseUnlessKept();

  std::unique_ptr<THashTable> hashIndex_;
  std::unique_ptr<TFileStream> file_;
  std::vector<TPackEntryRecord> records_;
  std::vector<std::string> names_;
  std::vector<std::string> normalisedNames_;
  uint64_t indexOffset_ = 0;
  bool keepOpen_ = false;
  std::string fileName_;
  uint64_t base_ = 0;
  uint64_t end_ = 0;
  bool writable_ = false;
  TCrcErrorProc onCrcError_;
  bool invalid_ = false;
  uint32_t seed_ = 0;
  uint8_t keyTable_[256] = {};
  int version_ = 0;
  std::string errorText_;
};

class THashFilePack {
 public:
  // fileName's extension is replaced by ".hash" and ".pack". With create,
  // both files are deleted and an empty index and pack made. Without, the
  // ".hash" file is loaded when it exists and the ".pack" file opened when it
  // exists; a damaged ".hash" or an invalid pack marks this object invalid.
  // Never throws.
  THashFilePack(const std::string& fileName, bool keepOpen, bool create = false);
  ~THashFilePack();

  bool Invalid() const { return invalid_; }
  const std::string& ErrorText() const { return errorText_; }

  // False without a pack. With a ".hash" index only the names it lists exist.
  bool Exists(std::string_view name) const;
  // The entry's bytes, or nullptr when the name is absent or the entry failed
  // its checksum (the checksum-error procedure was told). Throws
  // EFilePackError with "パッケージからの読み込みに失敗しました:" + name
  // (Shift-JIS) when the entry is damaged; callers log it and yield nothing.
  std::unique_ptr<TMemoryStream> Open(std::string_view name, const TEntryNeed* need = nullptr, bool* partial = nullptr);

  void SetCrcErrorProc(TCrcErrorProc proc);

  TFilePack* Pack() { return pack_.get(); }
  const THashTable* HashIndex() const { return hashIndex_.get(); }
  const std::string& HashFileName() const { return hashFileName_; }
  const std::string& PackFileName() const { return packFileName_; }

 private:
  int EntryIndex(std::string_view name) const;

  bool invalid_ = false;
  std::unique_ptr<THashTable> hashIndex_;
  std::unique_ptr<TFilePack> pack_;
  std::string hashFileName_;
  std::string packFileName_;
  std::string errorText_;
};

}  // namespace vnrun
