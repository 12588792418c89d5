// Feeds arbitrary bytes to the image object's save-game record loader. A
// record that loads must save again, and that record must load and save to
// the same state block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/game_file.h"
#include "foundation/loose_files.h"
#include "foundation/stream.h"
#include "foundation/system_data.h"
#include "graphics/jpeg_loader.h"
#include "screen/image_lib.h"
#include "screen/image_state.h"

namespace {

std::string SaveBytes(vnrun::TImageLib& obj) {
  vnrun::TMemoryStream out;
  obj.SaveState(out);
  return std::string(reinterpret_cast<const char*>(out.Memory()), out.Data().size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool once = [] {
    // Names in a record never reach real files here.
    vnrun::SetGameFolder("/nonexistent/vnrun-fuzz-image-record");
    vnrun::SetJpegFailureReporter([](const std::string&) {});
    return true;
  }();
  (void)once;
  vnrun::TMemoryStream in(data, size);
  vnrun::TImageLib obj(vnrun::GSystemData(), nullptr);
  if (!obj.LoadState(in)) return 0;
  obj.Update(-1, 16);
  const std::string first = SaveBytes(obj);
  vnrun::TImageLib again(vnrun::GSystemData(), nullptr);
  vnrun::TMemoryStream in2(first.data(), first.size());
  if (!again.LoadState(in2)) abort();
  const std::string second = SaveBytes(again);
  if (second.compare(0, vnrun::TImageState::kSize, first, 0, vnrun::TImageState::kSize) != 0) abort();
  return 0;
}
