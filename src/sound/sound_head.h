// How much of a sound file its loader reads, judged from the file's first
// bytes (see foundation/entry_need.h). A WAV is read as far as its header
// and data chunk say (chunks after the data chunk are never read); a header
// the loader refuses needs no more than the first bytes, on which the loader
// fails as it would on the whole file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/entry_need.h"

namespace vnrun {

// A RIFF WAVE as LoadWave reads it.
int64_t WaveBytesNeeded(const uint8_t* head, size_t headSize, int64_t size);
// An Ogg stream: all of it when an Ogg page begins within its first 64 KiB
// (where the decoder looks for one).
int64_t OggBytesNeeded(const uint8_t* head, size_t headSize, int64_t size);
// By the lower-cased extension of name: ".wav" or ".ogg"; 0 for any other.
TEntryNeed SoundEntryNeed(const std::string& name);
// An Ogg stream whatever the name (the stream channels play only Ogg).
TEntryNeed OggEntryNeed();

}  // namespace vnrun
