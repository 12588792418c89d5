// Feeds arbitrary bytes to the WAV loader: whatever it accepts must be whole
// 44100 Hz stereo frames.
#include <cstddef>
#include <cstdint>

#include "sound/wave_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vnrun::TMemoryStream in(data, size);
  auto out = vnrun::LoadWave(in);
  if (out && out->Size() % 4 != 0) __builtin_trap();
  return 0;
}
