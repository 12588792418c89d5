// Feeds arbitrary bytes to the message window's save-game record loader. A
// record that loads must save again, and that record must load and save to
// the same text part (the image part is covered by fuzz_image_record).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/game_file.h"
#include "foundation/loose_files.h"
#include "foundation/stream.h"
#include "foundation/system_data.h"
#include "graphics/jpeg_loader.h"
#include "screen/message_lib.h"

namespace {

// Every glyph fills its cell, so the pen moves as with a real font.
class TFuzzGlyphs final : public vnrun::TMessageGlyphs {
 public:
  void DrawText(vnrun::TARGB8888& surface, int x, int y, const std::string&, int width, int height, uint32_t colour,
                int, bool) override {
    surface.FillRect(x, y, x + width, y + height, colour);
  }
  void TextExtent(const std::string&, int width, int height, int, bool, int& w, int& h) override {
    w = width;
    h = height;
  }
};

std::string SaveBytes(vnrun::TMessageLib& obj) {
  vnrun::TMemoryStream out;
  obj.SaveState(out);
  return std::string(reinterpret_cast<const char*>(out.Memory()), out.Data().size());
}

size_t TextPart(const vnrun::TMessageLib& obj) {
  return vnrun::TMessageTextState::kSize + 4 * 2 + obj.Text().size() + obj.BacklogText().size() +
         obj.HangingList().size() + obj.PushDownList().size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool once = [] {
    vnrun::SetGameFolder("/nonexistent/vnrun-fuzz-message-record");
    vnrun::SetJpegFailureReporter([](const std::string&) {});
    return true;
  }();
  (void)once;
  static TFuzzGlyphs glyphs;
  vnrun::TMemoryStream in(data, size);
  int32_t autoPlayTimer = 0;
  vnrun::TMessageLib obj(vnrun::GSystemData(), autoPlayTimer, nullptr, nullptr);
  obj.SetGlyphs(&glyphs);
  if (!obj.LoadState(in)) return 0;
  const std::string first = SaveBytes(obj);
  const size_t tail = TextPart(obj);
  obj.Update(-1, 16);
  obj.Click(-1);
  obj.Update(-1, 16);
  vnrun::TMessageLib again(vnrun::GSystemData(), autoPlayTimer, nullptr, nullptr);
  again.SetGlyphs(&glyphs);
  vnrun::TMemoryStream in2(first.data(), first.size());
  if (!again.LoadState(in2)) abort();
  const std::string second = SaveBytes(again);
  if (second.size() != first.size() || tail > first.size() ||
      second.compare(second.size() - tail, tail, first, first.size() - tail, tail) != 0)
    abort();
  return 0;
}
