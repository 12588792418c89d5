// Feeds arbitrary bytes to the ".argb" loader (PNG, JPEG and bitmap blocks
// inside) through the image's own loading routine.
#include <cstddef>
#include <cstdint>
#include <string>

#include "graphics/argb8888.h"
#include "graphics/image_loading.h"
#include "graphics/jpeg_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vnrun;
  static const bool quiet = [] {
    SetJpegFailureReporter([](const std::string&) {});
    return true;
  }();
  (void)quiet;
  TARGB8888 image(false);
  TByteSpanStream stream(data, size);
  try {
    if (!image.LoadFromStream(&stream, "fuzz.argb")) __builtin_trap();
  } catch (const EARGBLoadError&) {
    if (image.GetWidth() != 0) __builtin_trap();
  }
  return 0;
}
