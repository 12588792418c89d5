// Ogg Vorbis files made in memory, for the demo game's sounds, the sound
// tests and the sound benchmark.
#pragma once

#include <string>
#include <vector>

namespace vnrun {

struct TOggVorbisSettings {
  int rate = 44100;
  float quality = 0.5f;               // variable bit rate quality, -0.1 to 1
  int serial = 1;                     // the logical stream's serial number
  std::vector<std::string> comments;  // "NAME=value"
};

// Planar samples in -1 to 1, one vector per channel, all of one length,
// encoded as Ogg Vorbis: the file's bytes, or empty without channels, with
// channels of different lengths or when the encoder refuses the settings.
std::string EncodeOggVorbis(const std::vector<std::vector<float>>& channels, const TOggVorbisSettings& settings);

}  // namespace vnrun
