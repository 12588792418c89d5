/*
 * Decodes whole WAV and Ogg Vorbis files into one memory stream of 44100 Hz 16-bit stereo frames,
 * four bytes each. LoadWave walks the RIFF chunks, taking the format before the data and
 * converting on the first data chunk; DecodeOggToStream copies the input and decodes it through
 * TOggData; LoadSoundByExtension picks between them. Refused files and caught stream or Ogg errors
 * yield nullptr.
 */
#include "sound/wave_loader.h"

#include <algorithm>
#include <cstring>

#include "foundation/sjis.h"
#include "sound/ogg_data.h"

namespace vnrun {

namespace {

// Chunk ids match regardless of ASCII case, so "riff" or "FMT " also match.
bool SameId(const uint8_t* id, const char* name) {
  for (int i = 0; i < 4; ++i) {
    uint8_t a = id[i], b = static_cast<uint8_t>(name[i]);
    if (a >= 'A' && a <= 'Z') a = static_cast<uint8_t>(a + 32);
    if (b >= 'A' && b <= 'Z') b = static_cast<uint8_t>(b + 32);
    if (a != b) return false;
  }
  return true;
}

struct TWaveFormat {
  int channels = 0;
  int rate = 0;
};

bool ReadFormat(TStream& in, uint32_t size, TWaveFormat* format) {
  // Under 16 bytes cannot hold the six fields read below.
  if (size < 16 || size > in.Remaining()) return false;
  const uint16_t tag = in.ReadU16();
  const uint16_t channels = in.ReadU16();
  const uint32_t rate = in.ReadU32();
  in.ReadU32();  // bytes per second
  in.ReadU16();  // block align
  const uint16_t bits = in.ReadU16();
  // Skips any extension bytes so the next chunk id is read in place.
  in.Seek(size - 16, TSeekOrigin::Current);
  // Only PCM tag 1, mono or stereo, 16-bit, 44100 or 22050 Hz passes.
  if (tag != 1 || (channels != 1 && channels != 2) || (rate != 44100 && rate != 22050) || bits != 16) return false;
  format->channels = channels;
  format->rate = static_cast<int>(rate);
  return true;
}

bool ConvertData(TStream& in, uint32_t size, const TWaveFormat& format, TMemoryStream& out) {
  if (size > in.Remaining()) return false;
  const size_t inFrame = static_cast<size_t>(format.channels) * 2;
  // A trailing partial frame is dropped: 10 bytes give 5 mono frames or 2 stereo ones.
  const size_t frames = size / inFrame;
  // Each 22050 Hz frame is written twice to reach 44100 Hz.
  const size_t dup = format.rate == 22050 ? 2 : 1;
  if (static_cast<int64_t>(frames * 4 * dup) > kMaxDecodedSoundBytes) return false;
  std::vector<uint8_t> raw(size);
  in.ReadBuffer(raw.data(), size);
  std::vector<uint8_t>& dst = out.Data();
  // Stereo at 44100 Hz already matches the output layout and is copied whole.
  if (format.channels == 2 && dup == 1) {
    dst.assign(raw.begin(), raw.begin() + static_cast<ptrdiff_t>(frames * 4));
  } else {
    dst.resize(frames * 4 * dup);
    uint8_t* d = dst.data();
    for (size_t i = 0; i < frames; ++i) {
      const uint8_t* s = raw.data() + i * inFrame;
      // A mono sample goes to both left and right.
      uint8_t frame[4] = {s[0], s[1], s[format.channels == 2 ? 2 : 0], s[format.channels == 2 ? 3 : 1]};
      for (size_t k = 0; k < dup; ++k, d += 4) std::memcpy(d, frame, 4);
    }
  }
  out.SetPosition(0);
  return true;
}

}  // namespace

std::unique_ptr<TMemoryStream> LoadWave(TStream& in) {
  try {
    in.SetPosition(0);
    auto out = std::make_unique<TMemoryStream>();
    TWaveFormat format;
    bool haveFormat = false;
    uint8_t id[4];
    while (in.Remaining() >= 4) {
      in.ReadBuffer(id, 4);
      if (SameId(id, "RIFF")) {
        // The RIFF size and form type are read past, so the walk continues into the chunks inside.
        in.ReadU32();
        in.ReadU32();  // form type
      } else if (SameId(id, "fmt ")) {
        const uint32_t size = in.ReadU32();
        if (!ReadFormat(in, size, &format)) return nullptr;
        haveFormat = true;
      } else if (SameId(id, "fact")) {
        const uint32_t size = in.ReadU32();
        if (size > in.Remaining()) return nullptr;
        in.Seek(size, TSeekOrigin::Current);
      } else if (SameId(id, "data")) {
        const uint32_t size = in.ReadU32();
        if (!haveFormat || !ConvertData(in, size, format, *out)) return nullptr;
        return out;
      } else {
        // Any other chunk id refuses the whole file.
        return nullptr;
      }
    }
    // The bytes ran out before any data chunk.
    return nullptr;
  } catch (const EStreamError&) {
    return nullptr;
  }
}

std::unique_ptr<TMemoryStream> DecodeOggToStream(TStream& stream) {
  try {
    auto copy = std::make_unique<TMemoryStream>();
    stream.SetPosition(0);
    copy->LoadFromStream(stream);
    TOggData decoder(0);
    decoder.Open(std::move(copy));
    // The frame count is the file's claim: refused above the limit before
    // it is multiplied.
    const int64_t frameBytes = 4 * (decoder.Rate() == 22050 ? 2 : 1);
    // With the 256 MiB limit, a 22050 Hz file claiming more than 33554432 frames is refused.
    if (decoder.TotalFrames() > kMaxDecodedSoundBytes / frameBytes) return nullptr;
    int64_t bytes = decoder.TotalFrames() * frameBytes;
    // At least 32768 bytes, then rounded up to a whole KiB: 40000 becomes 40960.
    bytes = std::max<int64_t>(bytes, 32768);
    bytes = (bytes + 1023) / 1024 * 1024;
    auto out = std::make_unique<TMemoryStream>();
    out->SetSize(static_cast<size_t>(bytes));
    decoder.DecodeAll(out->Memory(), static_cast<size_t>(bytes));
    out->SetPosition(0);
    return out;
  } catch (const EOggError&) {
    return nullptr;
  } catch (const EStreamError&) {
    return nullptr;
  }
}

std::unique_ptr<TMemoryStream> LoadSoundByExtension(TStream& stream, std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return nullptr;
  // The extension keeps its dot, so "Sound.WAV" gives ".wav"; a name with no dot returned nullptr
  // above.
  const std::string ext = LowerCaseMBCS(name.substr(dot));
  if (ext == ".wav") return LoadWave(stream);
  if (ext == ".ogg") return DecodeOggToStream(stream);
  return nullptr;
}

}  // namespace vnrun
