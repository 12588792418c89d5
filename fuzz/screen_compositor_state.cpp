// Feeds arbitrary bytes to the screen compositor's save-data loader: the
// fixed record, the transition object's state and the JPEG snapshots. A
// state that loads must compose a frame and save again, and that save must
// load.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/loose_files.h"
#include "foundation/stream.h"
#include "foundation/system_data.h"
#include "graphics/jpeg_loader.h"
#include "graphics/ruk_graphic.h"
#include "screen/transition_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool once = [] {
    // Names in a record never reach real files here.
    vnrun::SetGameFolder("/nonexistent/vnrun-fuzz-screen-compositor");
    vnrun::SetJpegFailureReporter([](const std::string&) {});
    vnrun::GSystemData().ScreenWidth = 64;
    vnrun::GSystemData().ScreenHeight = 48;
    return true;
  }();
  (void)once;
  vnrun::TRukGraphic graphic(std::make_unique<vnrun::TImageTransitionPlayer>(vnrun::GSystemData(), nullptr));
  vnrun::TMemoryStream in(data, size);
  try {
    graphic.LoadFromStream(in);
  } catch (const vnrun::EStreamError&) {
    return 0;
  }
  graphic.Update(16);
  graphic.Render(false, 1, 1, 1, 1, 65536);
  graphic.Update(1 << 30);
  graphic.Render(true, 1, 1, 1, 1, 65536);
  vnrun::TMemoryStream out;
  graphic.SaveToStream(out);
  out.SetPosition(0);
  vnrun::TRukGraphic again(std::make_unique<vnrun::TImageTransitionPlayer>(vnrun::GSystemData(), nullptr));
  again.LoadFromStream(out);
  return 0;
}
