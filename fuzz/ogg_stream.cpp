// Feeds arbitrary bytes to the stream decoder through its memory-stream
// callbacks: open, loop tags, reading with loops, seeking, silence skipping,
// and whole-file decoding for effects.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/ogg_data.h"
#include "sound/wave_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vnrun::TOggData d(16384);
  try {
    d.Open(std::make_unique<vnrun::TMemoryStream>(data, size));
  } catch (const vnrun::EOggError&) {
    return 0;
  }
  const double eq[4] = {1.0, 0.2, 1.5, 0.7};
  d.SetEQ4(eq, 0);
  d.SetAGC(0.5);
  d.Play(true);
  std::vector<uint8_t> block(8192);
  for (int i = 0; i < 12; ++i) d.FillHalf(block.size(), 0);
  d.Seek(d.TotalTime() / 2);
  d.Read(block.data(), block.size(), 0);
  d.SkipSilence(100);
  d.GetPosition();
  d.GetLevel(2);
  // The decoder itself refuses lengths above the effect limit.
  vnrun::TMemoryStream in(data, size);
  auto all = vnrun::DecodeOggToStream(in);
  if (all && all->Size() % 1024 != 0) __builtin_trap();
  return 0;
}
