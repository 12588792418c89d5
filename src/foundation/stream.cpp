/*
 * Builds the whole-buffer and little-endian field helpers of TStream on top of the virtual Read
 * and Write. It also holds a vector-backed memory stream and a file stream that does positioned
 * POSIX I/O. ReadBuffer and WriteBuffer test the inMemory_ flag and call TMemoryStream's inline
 * Take and Put directly. Other streams take the virtual path, which throws EStreamError on any
 * short transfer.
 */
#include "foundation/stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace vnrun {

// A short read goes the slow way, which reads what there is and throws.
void TStream::ReadBuffer(void* buffer, size_t count) {
  if (inMemory_ && count) {
    // The cast is valid because only TMemoryStream sets inMemory_. A zero count skips the fast
    // path, and the slow path then returns at once.
    if (const uint8_t* p = static_cast<TMemoryStream*>(this)->Take(count)) {
      std::memcpy(buffer, p, count);
      return;
    }
  }
  ReadBufferSlow(buffer, count);
}

void TStream::WriteBuffer(const void* buffer, size_t count) {
  // Put always stores every byte, so the memory path has no failure case.
  if (inMemory_ && count) return static_cast<TMemoryStream*>(this)->Put(buffer, count);
  WriteBufferSlow(buffer, count);
}

uint8_t TStream::ReadU8() {
  uint8_t b;
  ReadBuffer(&b, 1);
  return b;
}
uint16_t TStream::ReadU16() {
  uint8_t b[2];
  ReadBuffer(b, 2);
  return LoadU16LE(b);
}
uint32_t TStream::ReadU32() {
  uint8_t b[4];
  ReadBuffer(b, 4);
  return LoadU32LE(b);
}
uint64_t TStream::ReadU64() {
  uint8_t b[8];
  ReadBuffer(b, 8);
  return LoadU64LE(b);
}

void TStream::ReadBufferSlow(void* buffer, size_t count) {
  if (count == 0) return;
  if (Read(buffer, count) != count) throw EStreamError("stream read error");
}

void TStream::WriteBufferSlow(const void* buffer, size_t count) {
  if (count == 0) return;
  if (Write(buffer, count) != count) throw EStreamError("stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count == 0) {
    // A count of 0 copies the whole source from its start. For example, 100000 bytes go in two
    // passes of 65536 and 34464, and 100000 is returned.
    source.SetPosition(0);
    count = source.Size();
  }
  uint8_t buf[65536];
  int64_t left = count;
  while (left > 0) {
    size_t n = static_cast<size_t>(std::min<int64_t>(left, sizeof buf));
    // A source that runs short throws after earlier passes were already written.
    source.ReadBuffer(buf, n);
    WriteBuffer(buf, n);
    left -= static_cast<int64_t>(n);
  }
  return count;
}

float TStream::ReadF32() {
  uint32_t u = ReadU32();
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
double TStream::ReadF64() {
  uint64_t u = ReadU64();
  double d;
  std::memcpy(&d, &u, 8);
  return d;
}
void TStream::WriteU8(uint8_t v) { WriteBuffer(&v, 1); }
void TStream::WriteU16(uint16_t v) {
  uint8_t b[2];
  StoreU16LE(b, v);
  WriteBuffer(b, 2);
}
void TStream::WriteU32(uint32_t v) {
  uint8_t b[4];
  StoreU32LE(b, v);
  WriteBuffer(b, 4);
}
void TStream::WriteU64(uint64_t v) {
  uint8_t b[8];
  StoreU64LE(b, v);
  WriteBuffer(b, 8);
}
void TStream::WriteF32(float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  WriteU32(u);
}
void TStream::WriteF64(double v) {
  uint64_t u;
  std::memcpy(&u, &v, 8);
  WriteU64(u);
}

std::string TStream::ReadBytes(size_t count) {
  // Checking before allocating keeps a corrupt, huge count from reserving memory it could never
  // fill.
  if (static_cast<int64_t>(count) > Remaining()) throw EStreamError("stream read error");
  std::string s(count, '\0');
  ReadBuffer(s.data(), count);
  return s;
}

TMemoryStream::TMemoryStream(const void* data, size_t size)
    : data_(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size) {
  inMemory_ = true;
}

size_t TMemoryStream::Read(void* buffer, size_t count) {
  if (pos_ >= Size()) return 0;
  size_t n = std::min<size_t>(count, static_cast<size_t>(Size() - pos_));
  std::memcpy(buffer, data_.data() + pos_, n);
  pos_ += static_cast<int64_t>(n);
  return n;
}

size_t TMemoryStream::Write(const void* buffer, size_t count) {
  if (count == 0) return 0;
  Put(buffer, count);
  return count;
}

void TMemoryStream::PutInside(const void* buffer, size_t count) {
  // The position may lie past the end after a Seek. The resize then zero-fills the gap: with size
  // 10, position 20 and a 4-byte write, the size becomes 24 and bytes 10..19 are zero.
  size_t end = static_cast<size_t>(pos_) + count;
  if (end > data_.size()) {
    // Growing by at least double keeps repeated writes amortised.
    if (end > data_.capacity()) data_.reserve(std::max(end, data_.capacity() * 2));
    data_.resize(end);
  }
  std::memcpy(data_.data() + pos_, buffer, count);
  pos_ = static_cast<int64_t>(end);
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == TSeekOrigin::Begin ? 0 : origin == TSeekOrigin::Current ? pos_ : Size();
  // Negative results clamp to 0, but positions past the end are kept. Reads there return 0 bytes.
  pos_ = std::max<int64_t>(0, base + offset);
  return pos_;
}

void TMemoryStream::SetSize(size_t size) {
  data_.resize(size);
  pos_ = std::min<int64_t>(pos_, static_cast<int64_t>(size));
}

// These two call the file stream's own Read and Write: the whole-buffer
// helpers test for a memory stream first, needlessly here.
void TMemoryStream::LoadFromFile(const std::string& path) {
  TFileStream f(path, TFileStream::TMode::Read);
  // The size is taken once from fstat, and a read that delivers fewer bytes throws.
  data_.resize(static_cast<size_t>(f.Size()));
  pos_ = 0;
  if (!data_.empty() && f.Read(data_.data(), data_.size()) != data_.size()) throw EStreamError("stream read error");
}

void TMemoryStream::SaveToFile(const std::string& path) const {
  TFileStream f(path, TFileStream::TMode::Create);
  if (!data_.empty() && f.Write(data_.data(), data_.size()) != data_.size()) throw EStreamError("stream write error");
}

void TMemoryStream::LoadFromStream(TStream& source) {
  source.SetPosition(0);
  int64_t size = source.Size();
  data_.resize(static_cast<size_t>(size));
  // Throws when the source yields fewer bytes than its Size; the position is reset only after a
  // full read.
  source.ReadBuffer(data_.data(), data_.size());
  pos_ = 0;
}

TFileStream::TFileStream(const std::string& path, TMode mode) {
  // A FIFO or device planted under a data name would block open() or read()
  // forever: open without blocking, insist on a regular file, then read
  // normally. Files we create or rewrite are never reached through a link.
  int flags = mode == TMode::Read     ? O_RDONLY
              : mode == TMode::Create ? (O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW)
                                      : (O_RDWR | O_NOFOLLOW);
  // O_NONBLOCK keeps open() of a FIFO from waiting for a writer. O_CLOEXEC keeps the descriptor
  // out of spawned processes. The mode 0644 matters only when O_CREAT creates the file.
  fd_ = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd_ < 0) throw EStreamError("cannot open file: " + path);
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    // Directories are refused silently; every other non-regular file gets the note on standard
    // error.
    const bool special = !S_ISDIR(st.st_mode);
    ::close(fd_);
    fd_ = -1;
    if (special) std::fprintf(stderr, "vnrun: %s is not a regular file; skipped\n", path.c_str());
    throw EStreamError("cannot open file: " + path);
  }
  const int fl = ::fcntl(fd_, F_GETFL);
  // If F_GETFL fails, the descriptor stays non-blocking.
  if (fl >= 0) ::fcntl(fd_, F_SETFL, fl & ~O_NONBLOCK);
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

size_t TFileStream::Read(void* buffer, size_t count) {
  size_t done = 0;
  auto* out = static_cast<uint8_t*>(buffer);
  while (done < count) {
    // pread and pwrite use the stream's own pos_ and never the descriptor's offset, so Seek only
    // updates the field. An interrupted call is retried. End of file or an error stops the loop
    // and returns the bytes done so far.
    ssize_t n = ::pread(fd_, out + done, count - done, pos_);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
    pos_ += n;
  }
  return done;
}

size_t TFileStream::Write(const void* buffer, size_t count) {
  size_t done = 0;
  const auto* in = static_cast<const uint8_t*>(buffer);
  while (done < count) {
    ssize_t n = ::pwrite(fd_, in + done, count - done, pos_);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
    pos_ += n;
  }
  return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  // End is measured from the current fstat size, so it includes bytes just written.
  int64_t base = origin == TSeekOrigin::Begin ? 0 : origin == TSeekOrigin::Current ? pos_ : Size();
  pos_ = std::max<int64_t>(0, base + offset);
  return pos_;
}

int64_t TFileStream::Size() const {
  struct stat st {};
  // Reports 0 when fstat fails.
  if (::fstat(fd_, &st) != 0) return 0;
  return st.st_size;
}

int64_t TFileStream::Position() const { return pos_; }

void TFileStream::Flush() { ::fsync(fd_); }

std::unique_ptr<TMemoryStream> ReadWholeFile(const std::string& path) {
  // Open failures and short reads both come back as nullptr. Other exceptions, such as allocation
  // failure, still propagate.
  try {
    auto m = std::make_unique<TMemoryStream>();
    m->LoadFromFile(path);
    return m;
  } catch (const EStreamError&) {
    return nullptr;
  }
}

}  // namespace vnrun
