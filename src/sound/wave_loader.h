// Decoding whole sound files into the one format effects play from: 44100 Hz,
// 16-bit signed little-endian stereo, left then right.
#pragma once

#include <memory>
#include <string_view>

#include "foundation/stream.h"

namespace vnrun {

// The longest decoded sound accepted (about 25 minutes).
constexpr int64_t kMaxDecodedSoundBytes = int64_t{256} << 20;

// A RIFF WAVE of 16-bit PCM, 22050 or 44100 Hz, mono or stereo; nullptr when
// the file is anything else or its chunks do not fit the bytes present.
std::unique_ptr<TMemoryStream> LoadWave(TStream& stream);
// A whole Ogg Vorbis file (44100 or 22050 Hz, one or two channels).
std::unique_ptr<TMemoryStream> DecodeOggToStream(TStream& stream);
// By the lower-cased extension of name: ".wav" or ".ogg"; anything else none.
std::unique_ptr<TMemoryStream> LoadSoundByExtension(TStream& stream, std::string_view name);

}  // namespace vnrun
