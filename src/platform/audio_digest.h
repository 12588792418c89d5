// A digest of what an audio device mixed, kept for tests: the RMS of each
// 10 ms block (441 stereo frames) of the output, and a hash of every sample.
// It is kept only when a test asks for it, and it stores a bounded number of
// blocks; past that it still counts and hashes, so two long runs can still
// be compared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace vnrun {

class TAudioDigest {
 public:
  static constexpr size_t kBlockFrames = 441;
  // Ten hours of blocks: about 14 MB.
  static constexpr size_t kDefaultMaxBlocks = 10 * 3600 * 100;

  explicit TAudioDigest(size_t maxBlocks = kDefaultMaxBlocks) : maxBlocks_(maxBlocks) {}

  // Interleaved stereo output, in the order the device handed it out. Called
  // by the mixer; any thread.
  void Add(const int16_t* stereo, size_t frames);

  // Stereo frames seen so far.
  uint64_t Frames() const;
  // The RMS of each whole block, in sample units (0 to 32768), both
  // channels together; at most the bound given at construction.
  std::vector<float> Blocks() const;
  // FNV-1a over the samples as little-endian bytes (the partial block too).
  uint64_t Hash() const;

  // A text file: "frames N", "hash H" (16 hex digits), "blocks N", then one
  // line per stored block: its RMS rounded to a whole number.
  bool WriteFile(const std::string& path) const;
  struct TRecord {
    uint64_t Frames = 0;
    uint64_t Hash = 0;
    std::vector<float> Blocks;
  };
  // False when the file is missing or not a digest.
  static bool ReadFile(const std::string& path, TRecord& record);

 private:
  mutable std::mutex lock_;
  size_t maxBlocks_;
  uint64_t frames_ = 0;
  uint64_t hash_ = 14695981039346656037ull;
  double blockSum_ = 0;  // squares of the block being filled
  size_t blockFill_ = 0;
  std::vector<float> blocks_;
};

}  // namespace vnrun
