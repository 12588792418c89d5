// Feeds arbitrary bytes, under each name a picture or sound loader takes, to
// the checks that decide from a file's first bytes how much of it is read.
// The answer stays within the file, and where it is less than the whole file
// the loader comes to the same result from those bytes alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "foundation/stream.h"
#include "graphics/image_head.h"
#include "graphics/jpeg_loader.h"
#include "graphics/motion_movie.h"
#include "sound/sound_head.h"
#include "sound/wave_loader.h"

namespace {

// The decoded sound or movie frame count, as a text to compare.
std::string Result(const std::string& name, const uint8_t* data, size_t size) {
  if (name == "a.wav") {
    vnrun::TMemoryStream in(data, size);
    auto out = vnrun::LoadWave(in);
    return out ? std::string(reinterpret_cast<const char*>(out->Memory()), static_cast<size_t>(out->Size())) : "-";
  }
  vnrun::TMotionMovie movie;
  const bool loaded = movie.LoadFromStream(std::make_unique<vnrun::TMemoryStream>(data, size));
  return loaded ? std::to_string(movie.FrameCount()) : "-";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool once = [] {
    vnrun::SetJpegFailureReporter([](const std::string&) {});
    return true;
  }();
  (void)once;
  if (size < 1) return 0;
  static const char* const kNames[] = {"a.bmp", "a.png", "a.jpg", "a.argb", "a.b", "a.m", "a.wav", "a.ogg"};
  const std::string name = kNames[data[0] % 8];
  ++data;
  --size;
  const size_t head = std::min(size, vnrun::kEntryHeadBytes);
  const int64_t whole = static_cast<int64_t>(size);
  const bool sound = name == "a.wav" || name == "a.ogg";
  const int64_t need =
      sound ? vnrun::SoundEntryNeed(name)(data, head, whole) : vnrun::ImageBytesNeeded(name, data, head, whole);
  if (need < -1 || need > whole) abort();
  // Pictures are refused with their head, which here is the whole file; a
  // WAV and a motion movie end where their chunks say.
  if (need >= 0 && need < whole && (name == "a.wav" || name == "a.m") &&
      Result(name, data, static_cast<size_t>(need)) != Result(name, data, size))
    abort();
  return 0;
}
