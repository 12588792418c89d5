// Windows icon files as the main window reads "system\etc\icon.ico".
#include <cstddef>
#include <cstdint>

#include "graphics/icon_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vnrun::DecodeIconBitmap(data, size);
  return 0;
}
