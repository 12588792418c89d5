// The byte-pair codec: a byte-pair compressor with block limits and a stream
// header, and its expander.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/stream.h"

namespace vnrun {

constexpr uint32_t kBPEMagic = 0xFF435031u;
constexpr uint32_t kBPEMaxExpandedSize = 0x4000000u;  // 64 MiB
// The most a packed stream of the largest expanded size takes: the bytes
// themselves when they do not pack, plus each block's table and length.
constexpr uint64_t kBPEMaxPackedSize = uint64_t{kBPEMaxExpandedSize} + kBPEMaxExpandedSize / 16 + 1024;

// Both consume the stream they are given and return a new memory stream at
// position 0; the expander returns nullptr for a stream it refuses.
std::unique_ptr<TMemoryStream> BPECompress(std::unique_ptr<TStream> source);
std::unique_ptr<TMemoryStream> BPEExpand(std::unique_ptr<TStream> source);
std::unique_ptr<TMemoryStream> BPEProcess(std::unique_ptr<TStream> source, bool expand);

// The compressor written plainly, step by step: the reference BPECompress
// must match byte for byte, and many times slower.
std::unique_ptr<TMemoryStream> BPECompressScalar(std::unique_ptr<TStream> source);

}  // namespace vnrun
