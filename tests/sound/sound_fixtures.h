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
// Ogg pages of a file: where each starts, its header and body lengths.
struct TOggPage {
  size_t at = 0, headerLen = 0, bodyLen = 0;
};
std::vector<TOggPage> OggPages(const std::string& ogg);
// Recomputes the page's checksum after its bytes were changed.
void ResealOggPage(std::string& ogg, const TOggPage& page);
// The file with one byte of the page's body (its middle) changed and the
// page's checksum recomputed, so only the decoder sees the damage.
std::string DamageOggPage(const std::string& ogg, size_t pageIndex);
// The file with the granule position of its last page set to granule.
std::string WithLastGranule(const std::string& ogg, int64_t granule);

// Interleaved 16-bit PCM decoded straight through vorbisfile (no conversion).
std::vector<int16_t> DecodeOggReference(const std::string& ogg);
// A RIFF WAVE file of 16-bit PCM.
std::string MakeWav(const std::vector<int16_t>& pcm, int rate, int channels);
// A stereo sine of frames frames at hz with the given amplitude.
std::vector<int16_t> Sine(size_t frames, double hz, double amplitude, int channels = 2, int rate = 44100);

}  // namespace vnrun::test
