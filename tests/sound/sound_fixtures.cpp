/*
 * Helpers for the sound tests: a temporary folder, Ogg Vorbis encoding, a reference decode through
 * libvorbisfile from memory, a WAV builder and a sine generator. There are also tools that walk
 * Ogg pages and alter a body byte or the last granule position, then recompute the page checksum
 * so the change passes the CRC check and reaches the decoder.
 */
#include "sound/sound_fixtures.h"

#include <vorbis/vorbisfile.h>

#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "ogg_vorbis_writer.h"

namespace vnrun::test {

TSoundTempFolder::TSoundTempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vnrun-sound-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place. If it fails, path_ stays empty and the destructor
  // removes nothing.
  if (mkdtemp(pattern.data())) path_ = pattern;
}

TSoundTempFolder::~TSoundTempFolder() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

void TSoundTempFolder::WriteFile(const std::string& relative, const std::string& bytes) const {
  const std::filesystem::path p = std::filesystem::path(path_) / relative;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string MakeOgg(const std::vector<int16_t>& pcm, int rate, int channels, const std::vector<std::string>& comments) {
  // A channel count of zero or less returns an empty string instead of dividing by zero below.
  if (channels <= 0) return {};
  const size_t count = static_cast<size_t>(channels);
  // The interleaved samples become planar floats in -1..1. A trailing partial frame is dropped by
  // the integer division.
  std::vector<std::vector<float>> planar(count, std::vector<float>(pcm.size() / count));
  for (size_t i = 0; i < planar[0].size(); ++i)
    for (size_t c = 0; c < count; ++c) planar[c][i] = pcm[i * count + c] / 32768.0f;
  TOggVorbisSettings settings;
  settings.rate = rate;
  settings.quality = 0.6f;
  // A fixed serial and quality keep the encoder settings the same on every call.
  settings.serial = 1234;
  settings.comments = comments;
  return EncodeOggVorbis(planar, settings);
}

namespace {
struct TMem {
  const std::string* data;
  size_t pos = 0;
};
size_t MemRead(void* p, size_t s, size_t n, void* src) {
  auto* m = static_cast<TMem*>(src);
  size_t want = s * n, left = m->data->size() - m->pos, k = std::min(want, left);
  std::memcpy(p, m->data->data() + m->pos, k);
  m->pos += k;
  // Like fread, this counts whole items, so a partial item at the end of the data is not counted.
  // A size of 0 returns 0 to avoid dividing by zero.
  return s ? k / s : 0;
}
int MemSeek(void* src, ogg_int64_t off, int whence) {
  auto* m = static_cast<TMem*>(src);
  int64_t base = whence == SEEK_SET   ? 0
                 : whence == SEEK_CUR ? static_cast<int64_t>(m->pos)
                                      : static_cast<int64_t>(m->data->size());
  int64_t t = base + off;
  // Seeks before the start or past the end fail with -1 and leave the position unchanged.
  if (t < 0 || t > static_cast<int64_t>(m->data->size())) return -1;
  m->pos = static_cast<size_t>(t);
  return 0;
}
long MemTell(void* src) { return static_cast<long>(static_cast<TMem*>(src)->pos); }
}  // namespace

std::vector<int16_t> DecodeOggReference(const std::string& ogg) {
  TMem mem{&ogg};
  OggVorbis_File vf;
  std::vector<int16_t> out;
  // The close callback is null, so ov_clear leaves the TMem alone. A failed open returns an empty
  // vector.
  if (ov_open_callbacks(&mem, &vf, nullptr, 0, ov_callbacks{MemRead, MemSeek, nullptr, MemTell}) < 0) return out;
  char buf[4096];
  int bs = 0;
  long n;
  // The ov_read arguments request little-endian, 2-byte, signed samples, interleaved across
  // channels.
  while ((n = ov_read(&vf, buf, sizeof buf, 0, 2, 1, &bs)) > 0) {
    const size_t old = out.size();
    // n is a byte count, so it holds n / 2 samples.
    out.resize(old + static_cast<size_t>(n) / 2);
    std::memcpy(out.data() + old, buf, static_cast<size_t>(n));
  }
  ov_clear(&vf);
  return out;
}

// Builds a 44-byte canonical PCM header followed by the samples, all little-endian. The RIFF size
// is 36 plus the data size, the fmt chunk is 16 bytes with format 1, and the header also carries
// the byte rate, block align and 16 bits per sample.
std::string MakeWav(const std::vector<int16_t>& pcm, int rate, int channels) {
  std::string w;
  auto u32 = [&w](uint32_t v) {
    for (int i = 0; i < 4; ++i) w.push_back(static_cast<char>(v >> (8 * i)));
  };
  auto u16 = [&w](uint16_t v) {
    w.push_back(static_cast<char>(v));
    w.push_back(static_cast<char>(v >> 8));
  };
  const uint32_t data = static_cast<uint32_t>(pcm.size() * 2);
  w += "RIFF";
  u32(36 + data);
  w += "WAVE";
  w += "fmt ";
  u32(16);
  u16(1);
  u16(static_cast<uint16_t>(channels));
  u32(static_cast<uint32_t>(rate));
  u32(static_cast<uint32_t>(rate * channels * 2));
  u16(static_cast<uint16_t>(channels * 2));
  u16(16);
  w += "data";
  u32(data);
  for (int16_t s : pcm) u16(static_cast<uint16_t>(s));
  return w;
}

std::vector<int16_t> Sine(size_t frames, double hz, double amplitude, int channels, int rate) {
  std::vector<int16_t> pcm(frames * static_cast<size_t>(channels));
  for (size_t i = 0; i < frames; ++i) {
    const auto v = static_cast<int16_t>(
        std::lround(amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate)));
    // Every channel of a frame gets the same rounded value.
    for (int c = 0; c < channels; ++c) pcm[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] = v;
  }
  return pcm;
}

std::vector<TOggPage> OggPages(const std::string& ogg) {
  std::vector<TOggPage> pages;
  size_t i = 0;
  // An Ogg page header is 27 bytes, and byte 26 counts the lacing values that follow it. Walking
  // stops at the first missing OggS or at a truncated page.
  while (i + 27 <= ogg.size() && ogg.compare(i, 4, "OggS") == 0) {
    const size_t segments = static_cast<uint8_t>(ogg[i + 26]);
    if (i + 27 + segments > ogg.size()) break;
    size_t body = 0;
    // The body length is the sum of the lacing values.
    for (size_t k = 0; k < segments; ++k) body += static_cast<uint8_t>(ogg[i + 27 + k]);
    pages.push_back({i, 27 + segments, body});
    i += 27 + segments + body;
  }
  return pages;
}

void ResealOggPage(std::string& ogg, const TOggPage& page) {
  ogg_page og;
  og.header = reinterpret_cast<unsigned char*>(&ogg[page.at]);
  og.header_len = static_cast<long>(page.headerLen);
  og.body = reinterpret_cast<unsigned char*>(&ogg[page.at + page.headerLen]);
  og.body_len = static_cast<long>(page.bodyLen);
  // Recomputing the CRC lets libogg accept the edited page, so its contents reach the Vorbis
  // decoder.
  ogg_page_checksum_set(&og);
}

std::string DamageOggPage(const std::string& ogg, size_t pageIndex) {
  std::string out = ogg;
  const std::vector<TOggPage> pages = OggPages(out);
  if (pageIndex >= pages.size()) return out;
  const TOggPage& page = pages[pageIndex];
  // Flips bit 0x10 of the middle body byte.
  out[page.at + page.headerLen + page.bodyLen / 2] ^= 0x10;
  ResealOggPage(out, page);
  return out;
}

std::string WithLastGranule(const std::string& ogg, int64_t granule) {
  std::string out = ogg;
  const std::vector<TOggPage> pages = OggPages(out);
  if (pages.empty()) return out;
  const TOggPage& last = pages.back();
  // The granule position is a 64-bit little-endian field at header bytes 6..13.
  for (int k = 0; k < 8; ++k) out[last.at + 6 + k] = static_cast<char>(static_cast<uint64_t>(granule) >> (8 * k));
  ResealOggPage(out, last);
  return out;
}

}  // namespace vnrun::test
