// How much of a game file its loader needs, judged from its first bytes.
//
// A game folder is untrusted: an entry can claim gigabytes it does not hold
// (a sparse file in a pack) under a name its loader reads. The game-file
// layer shows the loader the entry's first bytes before reading the rest,
// and reads no further than the loader's answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace vnrun {

// The first bytes a loader is shown: at most this many.
inline constexpr size_t kEntryHeadBytes = size_t{1} << 20;

// Answers how many bytes from the start of an entry of size bytes the
// loader reads, from its first headSize bytes: -1 (or size or more) for all
// of them. A loader answers headSize for a damaged header or one that claims
// more than it decodes: it then fails on the head as it would on the whole,
// which is never read.
using TEntryNeed = std::function<int64_t(const uint8_t* head, size_t headSize, int64_t size)>;

}  // namespace vnrun
