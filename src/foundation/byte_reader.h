// The reading side of TByteWriter: many small little-endian fields taken
// straight from a memory stream's bytes, each checked against the end, with
// the stream's position brought up to date only when asked. A store of ten
// thousand variables would otherwise cost ten thousand rounds through the
// stream for every field.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/stream.h"

namespace vnrun {

class TByteReader {
 public:
  // Reads from the stream's position on; the stream is not moved until Sync.
  explicit TByteReader(TMemoryStream& stream) : stream_(stream) { Resume(); }

  uint8_t U8() { return *Take(1); }
  uint16_t U16() { return LoadU16LE(Take(2)); }
  uint32_t U32() { return LoadU32LE(Take(4)); }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  // A stream string (u16 length, then the bytes), viewed in place: the view
  // lasts as long as the stream's bytes are not changed.
  std::string_view ShortString() {
    const uint16_t n = U16();
    return {reinterpret_cast<const char*>(Take(n)), n};
  }
  void ShortString(std::string& text) { text.assign(ShortString()); }
  // The next count bytes, taken; throws EStreamError when fewer remain.
  const uint8_t* Take(size_t count) {
    if (count > static_cast<size_t>(end_ - p_)) throw EStreamError("stream read error");
    const uint8_t* at = p_;
    p_ += count;
    return at;
  }
  size_t Remaining() const { return static_cast<size_t>(end_ - p_); }

  // Moves the stream to what has been read, for a reader of the stream itself.
  void Sync() { stream_.SetPosition(static_cast<int64_t>(p_ - stream_.Memory())); }
  // Goes on from the stream's position after someone else read from it.
  void Resume() {
    const size_t size = stream_.Data().size();
    const auto pos = static_cast<size_t>(std::clamp<int64_t>(stream_.Position(), 0, static_cast<int64_t>(size)));
    p_ = stream_.Memory() + pos;
    end_ = stream_.Memory() + size;
  }
  TMemoryStream& Stream() { return stream_; }

 private:
  TMemoryStream& stream_;
  const uint8_t* p_ = nullptr;
  const uint8_t* end_ = nullptr;
};

// Runs read(TByteReader&) over the stream from its position and leaves the
// stream after what was read. Any other kind of stream is taken into memory
// first; the rare reader of one pays for a copy.
template <class F>
auto ReadThrough(TStream& stream, F&& read) {
  if (TMemoryStream* memory = stream.InMemory()) {
    TByteReader in(*memory);
    auto result = read(in);
    in.Sync();
    return result;
  }
  const int64_t start = stream.Position();
  TMemoryStream rest;
  rest.SetSize(static_cast<size_t>(std::max<int64_t>(stream.Remaining(), 0)));
  stream.ReadBuffer(rest.Memory(), rest.Data().size());
  rest.SetPosition(0);
  TByteReader in(rest);
  auto result = read(in);
  in.Sync();
  stream.SetPosition(start + rest.Position());
  return result;
}

}  // namespace vnrun
