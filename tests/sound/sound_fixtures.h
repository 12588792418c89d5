// Sound files made in memory for the sound tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vnrun::test {

// A fresh folder under the temporary folder, removed on destruction.
class TSoundTempFolder {
 public:
  TSoundTempFolder();
  ~TSoundTempFolder();
  TSoundTempFolder(const TSoundTempFolder&) = delete;
  TSoundTempFolder& operator=(const TSoundTempFolder&) = delete;
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }
  void WriteFile(const std::string& relative, const std::string& bytes) const;

 private:
  std::string path_;
};

// Encodes interleaved 16-bit PCM as Ogg Vorbis; comments are "NAME=value".
std::string MakeOgg(const std::vector<int16_t>& pcm, int rate, int channels,
                    const std::vector<std::string>& comments = {});
// Interleaved 16-bit PCM decoded straight through vorbisfile (no conversion).
std::vector<int16_t> DecodeOggReference(const std::string& ogg);
// A RIFF WAVE file of 16-bit PCM.
std::string MakeWav(const std::vector<int16_t>& pcm, int rate, int channels);
// A stereo sine of frames frames at hz with the given amplitude.
std::vector<int16_t> Sine(size_t frames, double hz, double amplitude, int channels = 2, int rate = 44100);

}  // namespace vnrun::test
