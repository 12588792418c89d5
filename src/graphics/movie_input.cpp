/*
 * Implements the two movie inputs: a file reader whose clones share one descriptor, closed when
 * the last reader goes, and a memory reader whose clones share one immutable byte vector. Each
 * reader keeps its own offset. SeekTo only checks bounds and stores the offset, and Read starts
 * from it and advances it by what it returned.
 */
#include "graphics/movie_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vnrun {

namespace {

// The one descriptor of the opened file, shared by its readers.
struct TFileHandle {
  explicit TFileHandle(int fd) : Fd(fd) {}
  ~TFileHandle() { ::close(Fd); }
  int Fd;
};

class TFileMovieInput : public TMovieInput {
 public:
  TFileMovieInput(std::shared_ptr<TFileHandle> file, int64_t size) : file_(std::move(file)), size_(size) {}

  int Read(uint8_t* data, int size) override {
    for (;;) {
      // Each reader keeps its own position: pread never moves the shared one.
      const ssize_t n = ::pread(file_->Fd, data, static_cast<size_t>(std::max(size, 0)), position_);
      // A negative size reads zero bytes. EINTR retries, any other failure gives -1, and an offset
      // at or past the end yields 0.
      if (n >= 0) {
        position_ += n;
        return static_cast<int>(n);
      }
      if (errno != EINTR) return -1;
    }
  }
  bool SeekTo(int64_t offset) override {
    // An offset equal to the size is allowed; the next Read then returns 0.
    if (offset < 0 || offset > size_) return false;
    position_ = offset;
    return true;
  }
  int64_t Position() const override { return position_; }
  int64_t Size() const override { return size_; }
  // The clone starts at offset 0, not at this reader's position.
  std::unique_ptr<TMovieInput> Clone() const override { return std::make_unique<TFileMovieInput>(file_, size_); }

 private:
  std::shared_ptr<TFileHandle> file_;
  int64_t size_;
  int64_t position_ = 0;
};

class TMemoryMovieInput : public TMovieInput {
 public:
  explicit TMemoryMovieInput(std::shared_ptr<const std::vector<uint8_t>> bytes) : bytes_(std::move(bytes)) {}

  int Read(uint8_t* data, int size) override {
    // position_ never exceeds the size, because SeekTo bounds it and Read adds at most what
    // remains, so the subtraction cannot wrap.
    const size_t n = std::min(bytes_->size() - position_, static_cast<size_t>(std::max(size, 0)));
    if (n) std::memcpy(data, bytes_->data() + position_, n);
    position_ += n;
    return static_cast<int>(n);
  }
  bool SeekTo(int64_t offset) override {
    if (offset < 0 || static_cast<uint64_t>(offset) > bytes_->size()) return false;
    position_ = static_cast<size_t>(offset);
    return true;
  }
  int64_t Position() const override { return static_cast<int64_t>(position_); }
  int64_t Size() const override { return static_cast<int64_t>(bytes_->size()); }
  std::unique_ptr<TMovieInput> Clone() const override { return std::make_unique<TMemoryMovieInput>(bytes_); }

 private:
  std::shared_ptr<const std::vector<uint8_t>> bytes_;
  size_t position_ = 0;
};

}  // namespace

std::unique_ptr<TMovieInput> OpenMovieFile(const std::string& path) {
  // Non-blocking so that a FIFO planted in the game folder cannot hold the
  // open; only a regular file is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat st {};
  // The type is checked on the descriptor already open, not by path again. A failed fstat or a
  // non-regular file closes the descriptor and is refused.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  // The shared handle now owns the descriptor and closes it. The size from fstat is fixed here for
  // this reader and every clone.
  return std::make_unique<TFileMovieInput>(std::make_shared<TFileHandle>(fd), static_cast<int64_t>(st.st_size));
}

std::unique_ptr<TMovieInput> MovieInputFromBytes(std::vector<uint8_t> bytes) {
  return std::make_unique<TMemoryMovieInput>(std::make_shared<const std::vector<uint8_t>>(std::move(bytes)));
}

}  // namespace vnrun
