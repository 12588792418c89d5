// Feeds arbitrary bytes to the scroll bar's save-game record loader. A record
// that loads must place its thumb without dividing by zero, save again, and
// that record must load and save to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/game_file.h"
#include "foundation/loose_files.h"
#include "foundation/stream.h"
#include "foundation/system_data.h"
#include "graphics/jpeg_loader.h"
#include "screen/image_scroll_bar.h"

namespace {

std::string SaveBytes(vnrun::TImageScrollBar& bar) {
  vnrun::TMemoryStream out;
  bar.SaveState(out);
  return std::string(reinterpret_cast<const char*>(out.Memory()), out.Data().size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool once = [] {
    // Names in a record never reach real files here.
    vnrun::SetGameFolder("/nonexistent/vnrun-fuzz-scroll-bar-record");
    vnrun::SetJpegFailureReporter([](const std::string&) {});
    return true;
  }();
  (void)once;
  vnrun::TMemoryStream in(data, size);
  vnrun::TImageScrollBar bar(vnrun::GSystemData(), nullptr);
  if (!bar.LoadState(in)) return 0;
  if (bar.Max() < 1 || bar.Value() < 0 || bar.Value() > bar.Max()) abort();
  bar.Click(-1, 5, 5);
  bar.Update(16);
  const std::string first = SaveBytes(bar);
  vnrun::TImageScrollBar again(vnrun::GSystemData(), nullptr);
  vnrun::TMemoryStream in2(first.data(), first.size());
  if (!again.LoadState(in2)) abort();
  if (SaveBytes(again) != first) abort();
  return 0;
}
