#include "graphics/movie_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vnrun {

namespace {

class TFileMovieInput : public TMovieInput {
 public:
  TFileMovieInput(int fd, int64_t size) : fd_(fd), size_(size) {}
  ~TFileMovieInput() override { ::close(fd_); }

  int Read(uint8_t* data, int size) override {
    for (;;) {
      const ssize_t n = ::read(fd_, data, static_cast<size_t>(std::max(size, 0)));
      if (n >= 0) {
        position_ += n;
        return static_cast<int>(n);
      }
      if (errno != EINTR) return -1;
    }
  }
  bool SeekTo(int64_t offset) override {
    if (offset < 0 || offset > size_ || ::lseek(fd_, offset, SEEK_SET) < 0) return false;
    position_ = offset;
    return true;
  }
  int64_t Position() const override { return position_; }
  int64_t Size() const override { return size_; }

 private:
  int fd_;
  int64_t size_;
  int64_t position_ = 0;
};

class TMemoryMovieInput : public TMovieInput {
 public:
  explicit TMemoryMovieInput(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  int Read(uint8_t* data, int size) override {
    const size_t n = std::min(bytes_.size() - position_, static_cast<size_t>(std::max(size, 0)));
    if (n) std::memcpy(data, bytes_.data() + position_, n);
    position_ += n;
    return static_cast<int>(n);
  }
  bool SeekTo(int64_t offset) override {
    if (offset < 0 || static_cast<uint64_t>(offset) > bytes_.size()) return false;
    position_ = static_cast<size_t>(offset);
    return true;
  }
  int64_t Position() const override { return static_cast<int64_t>(position_); }
  int64_t Size() const override { return static_cast<int64_t>(bytes_.size()); }

 private:
  std::vector<uint8_t> bytes_;
  size_t position_ = 0;
};

}  // namespace

std::unique_ptr<TMovieInput> OpenMovieFile(const std::string& path) {
  // Non-blocking so that a FIFO planted in the game folder cannot hold the
  // open; only a regular file is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<TFileMovieInput>(fd, static_cast<int64_t>(st.st_size));
}

std::unique_ptr<TMovieInput> MovieInputFromBytes(std::vector<uint8_t> bytes) {
  return std::make_unique<TMemoryMovieInput>(std::move(bytes));
}

}  // namespace vnrun
