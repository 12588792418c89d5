// Where a movie's bytes come from: the one file the player opened, or bytes
// in memory (the fuzz target). The demuxer reads through this and nothing
// else, so a movie can never make it open another file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vnrun {

class TMovieInput {
 public:
  virtual ~TMovieInput() = default;
  // Up to size bytes; 0 at the end, -1 on an error.
  virtual int Read(uint8_t* data, int size) = 0;
  // To an absolute offset; false when it lies outside the file.
  virtual bool SeekTo(int64_t offset) = 0;
  virtual int64_t Position() const = 0;
  virtual int64_t Size() const = 0;
  // Another reader of the same bytes with a position of its own.
  virtual std::unique_ptr<TMovieInput> Clone() const = 0;
};

// The regular file at path (an absolute disk path), or nullptr.
std::unique_ptr<TMovieInput> OpenMovieFile(const std::string& path);
std::unique_ptr<TMovieInput> MovieInputFromBytes(std::vector<uint8_t> bytes);

}  // namespace vnrun
