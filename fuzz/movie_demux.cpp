// Feeds arbitrary bytes to the movie decoder through the same input the
// player reads files with, then decodes a few pictures and some sound and
// converts the pictures as a display that takes only BGRA would get them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/movie_decoder.h"
#include "platform/headless/headless_display.h"

extern "C" {
#include <libavutil/log.h>
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vnrun;
  static const bool quiet = [] {
    av_log_set_level(AV_LOG_QUIET);
    return true;
  }();
  (void)quiet;
  static THeadlessDisplay display;
  display.SetOverlayTakesYUV(false);
  TMovieDecoder decoder;
  std::string error;
  if (!decoder.Open(MovieInputFromBytes(std::vector<uint8_t>(data, data + size)), error)) return 0;
  std::vector<int16_t> sound(4096 * 2);
  int pictures = 0;
  for (int step = 0; step < 64 && pictures < 4; ++step) {
    const bool more = decoder.DecodeSteps(1);
    TMovieFrame frame;
    while (decoder.TakeFirstFrame(frame)) {
      TOverlayFrame overlay;
      if (decoder.OverlayOf(frame, &display, overlay))
        OverlayFramePixel(overlay, overlay.Width / 2, overlay.Height / 2);
      ++pictures;
    }
    decoder.TakeAudio(sound.data(), 4096);
    if (!more) break;
  }
  // A seek back to the start and a little more.
  decoder.Seek(0);
  decoder.DecodeSteps(4);
  return 0;
}
