#include "sound/sound_head.h"

#include <algorithm>
#include <cstring>

#include "foundation/sjis.h"
#include "foundation/stream.h"
#include "sound/wave_loader.h"

namespace vnrun {

namespace {

int64_t Refused(size_t headSize) { return static_cast<int64_t>(headSize); }

bool IdIs(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

}  // namespace

int64_t WaveBytesNeeded(const uint8_t* head, size_t headSize, int64_t size) {
  // The chunks LoadWave walks, in its order; it reads nothing after the
  // data chunk.
  uint64_t at = 0;
  while (at + 8 <= headSize) {
    const uint8_t* chunk = head + at;
    if (IdIs(chunk, "RIFF")) {
      at += 12;
      continue;
    }
    const uint64_t length = LoadU32LE(chunk + 4);
    if (IdIs(chunk, "fmt ") || IdIs(chunk, "fact")) {
      at += 8 + length;
    } else if (IdIs(chunk, "data")) {
      // More samples than the loader converts (each sample takes at least
      // its own bytes decoded): it refuses them unread.
      if (static_cast<int64_t>(length) > kMaxDecodedSoundBytes + 3) return Refused(headSize);
      return static_cast<int64_t>(std::min<uint64_t>(at + 8 + length, static_cast<uint64_t>(size)));
    } else {
      return Refused(headSize);
    }
  }
  // No data chunk within the first bytes.
  return Refused(headSize);
}

int64_t OggBytesNeeded(const uint8_t* head, size_t headSize, int64_t) {
  // The decoder looks for its first page over the first 64 KiB, as here.
  constexpr size_t kSyncSpan = 65536;
  for (size_t at = 0; at <= std::min(headSize, kSyncSpan) && at + 27 <= headSize; ++at)
    if (IdIs(head + at, "OggS") && head[at + 4] == 0) return -1;
  return Refused(headSize);
}

TEntryNeed SoundEntryNeed(const std::string& name) {
  const size_t dot = name.find_last_of(".\\/");
  const std::string ext =
      dot == std::string::npos || name[dot] != '.' ? std::string() : LowerCaseMBCS(name.substr(dot));
  if (ext == ".wav") return WaveBytesNeeded;
  if (ext == ".ogg") return OggBytesNeeded;
  return [](const uint8_t*, size_t, int64_t) -> int64_t { return 0; };
}

TEntryNeed OggEntryNeed() { return OggBytesNeeded; }

}  // namespace vnrun
