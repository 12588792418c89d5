// Byte streams: the abstract stream, the memory stream every loader hands
// around, the file stream, and little-endian field access. Saved records are
// always written field by field through these helpers, never as raw structs.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vnrun {

// A read past the end of a stream, or a failed write.
class EStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TSeekOrigin { Begin, Current, End };

class TMemoryStream;

class TStream {
 public:
  virtual ~TStream() = default;

  // Reads up to count bytes; returns how many were read.
  virtual size_t Read(void* buffer, size_t count) = 0;
  // Writes count bytes; returns how many were written.
  virtual size_t Write(const void* buffer, size_t count) = 0;
  // Returns the new position.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t Size() const = 0;
  virtual int64_t Position() const = 0;

  void SetPosition(int64_t pos) { Seek(pos, TSeekOrigin::Begin); }
  int64_t Remaining() const { return Size() - Position(); }

  // Whole-buffer transfers: a short read or write throws EStreamError.
  void ReadBuffer(void* buffer, size_t count);
  void WriteBuffer(const void* buffer, size_t count);
  // Copies count bytes from source (all of it from position 0 when count is 0).
  int64_t CopyFrom(TStream& source, int64_t count);

  uint8_t ReadU8();
  uint16_t ReadU16();
  uint32_t ReadU32();
  uint64_t ReadU64();
  int8_t ReadI8() { return static_cast<int8_t>(ReadU8()); }
  int16_t ReadI16() { return static_cast<int16_t>(ReadU16()); }
  int32_t ReadI32() { return static_cast<int32_t>(ReadU32()); }
  int64_t ReadI64() { return static_cast<int64_t>(ReadU64()); }
  float ReadF32();
  double ReadF64();

  void WriteU8(uint8_t v);
  void WriteU16(uint16_t v);
  void WriteU32(uint32_t v);
  void WriteU64(uint64_t v);
  void WriteI8(int8_t v) { WriteU8(static_cast<uint8_t>(v)); }
  void WriteI16(int16_t v) { WriteU16(static_cast<uint16_t>(v)); }
  void WriteI32(int32_t v) { WriteU32(static_cast<uint32_t>(v)); }
  void WriteI64(int64_t v) { WriteU64(static_cast<uint64_t>(v)); }
  void WriteF32(float v);
  void WriteF64(double v);
  void WriteBytes(const std::string& bytes) { WriteBuffer(bytes.data(), bytes.size()); }
  // Reads exactly count bytes as a string (throws when fewer remain).
  std::string ReadBytes(size_t count);

  // The memory stream this is, or nullptr: readers of many small fields take
  // its bytes directly.
  TMemoryStream* InMemory();

 protected:
  // Set by TMemoryStream alone: its reads and writes are served in place,
  // without a virtual call per field (a game stream holds hundreds of
  // thousands).
  bool inMemory_ = false;

 private:
  void ReadBufferSlow(void* buffer, size_t count);
  void WriteBufferSlow(const void* buffer, size_t count);
};

// A growable in-memory stream. Loaders return these, owned by the caller.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() { inMemory_ = true; }
  explicit TMemoryStream(std::vector<uint8_t> data) : data_(std::move(data)) { inMemory_ = true; }
  TMemoryStream(const void* data, size_t size);

  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() const override { return static_cast<int64_t>(data_.size()); }
  int64_t Position() const override { return pos_; }

  // Sets the size; new bytes are zero. The position is kept, clamped to the size.
  void SetSize(size_t size);
  void Reserve(size_t capacity) { data_.reserve(capacity); }
  void Clear() {
    data_.clear();
    pos_ = 0;
  }
  uint8_t* Memory() { return data_.data(); }
  const uint8_t* Memory() const { return data_.data(); }
  std::vector<uint8_t>& Data() { return data_; }
  const std::vector<uint8_t>& Data() const { return data_; }
  std::vector<uint8_t> TakeData() {
    pos_ = 0;
    return std::move(data_);
  }

  // Loads the whole file (throws EStreamError when it cannot be read).
  void LoadFromFile(const std::string& path);
  void SaveToFile(const std::string& path) const;
  void LoadFromStream(TStream& source);

  // The next count bytes, taken, or nullptr (nothing taken) when fewer
  // remain.
  const uint8_t* Take(size_t count) {
    const size_t size = data_.size();
    if (pos_ < 0 || static_cast<uint64_t>(pos_) > size || count > size - static_cast<size_t>(pos_)) return nullptr;
    const uint8_t* p = data_.data() + pos_;
    pos_ += static_cast<int64_t>(count);
    return p;
  }

  // Writes count bytes at the position. Appending, the common case, copies
  // the bytes once instead of zero-filling the new room first.
  void Put(const void* buffer, size_t count) {
    if (static_cast<uint64_t>(pos_) != data_.size()) return PutInside(buffer, count);
    const auto* p = static_cast<const uint8_t*>(buffer);
    if (data_.capacity() - data_.size() < count) data_.reserve(std::max(data_.size() + count, data_.capacity() * 2));
    data_.insert(data_.end(), p, p + count);
    pos_ += static_cast<int64_t>(count);
  }

 private:
  void PutInside(const void* buffer, size_t count);

  std::vector<uint8_t> data_;
  int64_t pos_ = 0;
};

inline TMemoryStream* TStream::InMemory() { return inMemory_ ? static_cast<TMemoryStream*>(this) : nullptr; }

// A stream over a file on disk.
class TFileStream : public TStream {
 public:
  enum class TMode { Read, Create, ReadWrite };
  // Throws EStreamError when the file cannot be opened or is no regular
  // file (a FIFO or device is refused without blocking, with a note on
  // standard error). Create and ReadWrite never follow a link in the last
  // component.
  TFileStream(const std::string& path, TMode mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() const override;
  int64_t Position() const override;
  void Flush();
  int Handle() const { return fd_; }

 private:
  int fd_ = -1;
  int64_t pos_ = 0;
};

// Little-endian access to raw memory (no alignment assumed).
inline uint16_t LoadU16LE(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}
inline uint32_t LoadU32LE(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
         (static_cast<uint32_t>(b[3]) << 24);
}
inline uint64_t LoadU64LE(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  return static_cast<uint64_t>(LoadU32LE(b)) | (static_cast<uint64_t>(LoadU32LE(b + 4)) << 32);
}
inline void StoreU16LE(void* p, uint16_t v) {
  auto* b = static_cast<uint8_t*>(p);
  b[0] = static_cast<uint8_t>(v);
  b[1] = static_cast<uint8_t>(v >> 8);
}
inline void StoreU32LE(void* p, uint32_t v) {
  auto* b = static_cast<uint8_t*>(p);
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void StoreU64LE(void* p, uint64_t v) {
  StoreU32LE(p, static_cast<uint32_t>(v));
  StoreU32LE(static_cast<uint8_t*>(p) + 4, static_cast<uint32_t>(v >> 32));
}

// Reads a whole file into memory; nullptr when it cannot be read.
std::unique_ptr<TMemoryStream> ReadWholeFile(const std::string& path);

}  // namespace vnrun
