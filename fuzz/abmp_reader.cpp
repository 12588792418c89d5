// Feeds arbitrary bytes to the layered-animation readers, then plays and
// draws whatever they accepted. The first byte picks the form: 0 the bytes as
// a ".b" file; 1-3 the bytes after an "abmp10" .. "abmp12" tag; 4 after an
// "ABMP7" header; 5 the bytes as the byte-pair packed body of an "abdata12"
// block (so the fuzzer reaches the motion records without knowing the codec);
// 6 the bytes as a one-image animation.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "foundation/bpe.h"
#include "foundation/stream.h"
#include "graphics/animation_bmp.h"
#include "graphics/cell_draw.h"

using namespace vnrun;

namespace {

void Tag(TMemoryStream& s, const char* tag) {
  char buffer[16] = {};
  std::strncpy(buffer, tag, sizeof buffer);
  s.WriteBuffer(buffer, sizeof buffer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int form = data[0] % 7;
  ++data;
  --size;
  TMemoryStream file;
  std::string name = "fuzz.b";
  switch (form) {
    case 1:
    case 2:
    case 3:
      Tag(file, ("abmp1" + std::to_string(form - 1)).c_str());
      break;
    case 4: {
      char header[8] = "ABMP7";
      file.WriteBuffer(header, sizeof header);
      break;
    }
    case 5: {
      Tag(file, "abmp12");
      Tag(file, "abdata12");
      auto packed = BPECompress(std::make_unique<TMemoryStream>(data, size));
      file.WriteU32(static_cast<uint32_t>(packed->Size()));
      file.WriteBuffer(packed->Memory(), static_cast<size_t>(packed->Size()));
      Tag(file, "abimage10");
      file.WriteU8(0);
      Tag(file, "absound10");
      file.WriteU8(0);
      size = 0;
      break;
    }
    case 6:
      name = "fuzz.png";
      break;
    default:
      break;
  }
  file.WriteBuffer(data, size);
  file.SetPosition(0);

  MotionDataManager().Clear();
  static TARGB8888CellDraw cell;
  if (cell.Width() != 64) cell.SetScreenSize(64, 64);
  TAnimationBMP a;
  a.LoadFromStream(&file, name);
  for (int m = 0; m < a.MotionCount() && m < 4; ++m) {
    a.SetMotion(m);
    for (int i = 0; i < 3; ++i) {
      a.Advance(70.0f * static_cast<float>(i + 1), false, 1, 2, 3);
      a.DrawEx(cell, 3, 4, 5, -1, 0xFFFFFF, 0, 255, 1, 1, 0, i == 2 ? 12345 : -1);
      a.HitTest(10, 10);
    }
    cell.ClearCommands();
  }
  return 0;
}
