// A record of many small fields built in one growing buffer and handed to its
// stream in a single write: a store of ten thousand variables would otherwise
// cost ten thousand rounds through the stream's virtual write.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "foundation/stream.h"
#include "foundation/stream_string.h"

namespace vnrun {

class TByteWriter {
 public:
  void U8(uint8_t v) { bytes_.push_back(v); }
  void U16(uint16_t v) {
    uint8_t* p = Grow(2);
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
  }
  void U32(uint32_t v) {
    uint8_t* p = Grow(4);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  // Little-endian words, as many as the span holds.
  void I32s(const int32_t* values, size_t count) {
    uint8_t* p = Grow(count * 4);
    for (size_t i = 0; i < count; ++i, p += 4) {
      const auto v = static_cast<uint32_t>(values[i]);
      for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(v >> (8 * k));
    }
  }
  void Bytes(const void* data, size_t count) {
    const auto* b = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), b, b + count);
  }
  // The stream string form of WriteShortString, cut the same way.
  void ShortString(std::string_view text) {
    const size_t n = ShortStringLength(text);
    U16(static_cast<uint16_t>(n));
    Bytes(text.data(), n);
  }

  size_t Size() const { return bytes_.size(); }
  // Writes what was gathered and starts again, keeping the capacity.
  void FlushTo(TStream& stream) {
    stream.WriteBuffer(bytes_.data(), bytes_.size());
    bytes_.clear();
  }

 private:
  uint8_t* Grow(size_t count) {
    const size_t at = bytes_.size();
    if (at + count > bytes_.capacity()) bytes_.reserve(std::max(at + count, bytes_.capacity() * 2));
    bytes_.resize(at + count);
    return bytes_.data() + at;
  }
  std::vector<uint8_t> bytes_;
};

}  // namespace vnrun
