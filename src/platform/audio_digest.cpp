/*
 * Folds interleaved stereo output into a running hash, a frame count and per-block RMS values, all
 * under one lock so the mixer and a test can call in from different threads. Each full block of
 * kBlockFrames frames becomes one stored RMS until maxBlocks_ is reached. The accessors copy state
 * under the same lock. WriteFile and ReadFile store and parse that state as a text record.
 */
#include "platform/audio_digest.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace vnrun {

void TAudioDigest::Add(const int16_t* stereo, size_t frames) {
  std::lock_guard guard(lock_);
  for (size_t i = 0; i < frames; ++i) {
    for (int c = 0; c < 2; ++c) {
      const int16_t s = stereo[2 * i + static_cast<size_t>(c)];
      const uint16_t u = static_cast<uint16_t>(s);
      // One FNV-1a step per byte, low byte first: the sample -2 (bits 0xFFFE) hashes 0xFE, then
      // 0xFF.
      hash_ = (hash_ ^ (u & 0xFFu)) * 1099511628211ull;
      hash_ = (hash_ ^ (u >> 8)) * 1099511628211ull;
      blockSum_ += static_cast<double>(s) * static_cast<double>(s);
    }
    if (++blockFill_ == kBlockFrames) {
      // Past the bound the block's sum is still cleared, so later blocks are dropped, not merged.
      // The mean runs over 2 × 441 samples: every sample at 1000 gives sqrt(882e6 / 882) = 1000.
      if (blocks_.size() < maxBlocks_)
        blocks_.push_back(static_cast<float>(std::sqrt(blockSum_ / (2.0 * kBlockFrames))));
      blockSum_ = 0;
      blockFill_ = 0;
    }
  }
  // Counts frames still sitting in an unfinished block too.
  frames_ += frames;
}

uint64_t TAudioDigest::Frames() const {
  std::lock_guard guard(lock_);
  return frames_;
}

std::vector<float> TAudioDigest::Blocks() const {
  std::lock_guard guard(lock_);
  return blocks_;
}

uint64_t TAudioDigest::Hash() const {
  std::lock_guard guard(lock_);
  return hash_;
}

bool TAudioDigest::WriteFile(const std::string& path) const {
  std::lock_guard guard(lock_);
  std::ofstream out(path, std::ios::trunc);
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016" PRIx64, hash_);
  out << "frames " << frames_ << "\nhash " << hash << "\nblocks " << blocks_.size() << "\n";
  // Rounded, so blocks read back from a file match the in-memory ones only to within 0.5.
  for (float rms : blocks_) out << std::lround(rms) << "\n";
  return static_cast<bool>(out);
}

bool TAudioDigest::ReadFile(const std::string& path, TRecord& record) {
  std::ifstream in(path);
  std::string word, hash;
  size_t count = 0;
  // The three headers must come in this fixed order, each followed by its value.
  if (!(in >> word) || word != "frames" || !(in >> record.Frames >> word) || word != "hash" || !(in >> hash >> word) ||
      word != "blocks" || !(in >> count))
    return false;
  std::istringstream hex(hash);
  if (!(hex >> std::hex >> record.Hash)) return false;
  record.Blocks.clear();
  // Stops at count or at the first unreadable value; fewer values than the header promised fails
  // the read.
  for (double rms = 0; record.Blocks.size() < count && in >> rms;) record.Blocks.push_back(static_cast<float>(rms));
  return record.Blocks.size() == count;
}

}  // namespace vnrun
