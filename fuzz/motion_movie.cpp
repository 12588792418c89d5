// Feeds arbitrary bytes to the motion-movie reader and walks its frames
// forwards, backwards and by time.
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/stream.h"
#include "graphics/jpeg_loader.h"
#include "graphics/motion_movie.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vnrun;
  // The JPEG failure reporter is silenced once per process, on the first input, so frames that
  // fail to decode print nothing.
  static const bool quiet = [] {
    SetJpegFailureReporter([](const std::string&) {});
    return true;
  }();
  (void)quiet;
  TARGB8888Movie movie;
  if (!movie.LoadFromStream(std::make_unique<TMemoryStream>(data, size))) __builtin_trap();
  TMotionMovie& m = *movie.Movie();
  const int count = m.FrameCount();
  // Out-of-range frames are sought as well as valid ones. For example, a count of 10 gives frames
  // 9, 1, 5, 0, 15, -3, and a count of 1000 or more puts -7 in place of count + 5.
  for (int frame : {count - 1, 1, count / 2, 0, count < 1000 ? count + 5 : -7, -3}) {
    m.SeekFrame(frame);
    m.DecodeCurrentFrame();
  }
  // The times cover the start, a third, the end, a negative time and one far past any total.
  for (int t : {0, m.TotalTime() / 3, m.TotalTime(), -100, 1 << 30}) movie.Image()->OnSetFrame(t);
  return 0;
}
