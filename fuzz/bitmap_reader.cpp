// Feeds arbitrary bytes to the Windows bitmap reader, as a picture of its
// own and as the colour image of a container.
#include <cstddef>
#include <cstdint>

#include "graphics/image_loading.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vnrun;
  for (TAlphaFill fill : {TAlphaFill::Opaque, TAlphaFill::Clear}) {
    try {
      auto bitmap = DecodeBmpBitmap(data, size, fill);
      if (!bitmap || bitmap->Empty()) __builtin_trap();
      volatile uint32_t sink = bitmap->ScanLine(bitmap->Height() - 1)[bitmap->Width() - 1];
      (void)sink;
    } catch (const EImageDecodeError&) {
    }
  }
  return 0;
}
