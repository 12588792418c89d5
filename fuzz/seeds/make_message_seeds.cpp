// Writes the seed corpus of fuzz_message_record: saved message windows
// (horizontal with ruby and commands part-typed, vertical past a page, a
// fresh one) typed with a font of fixed metrics.
//
//   make_message_seeds CORPUS_FOLDER    (normally fuzz/corpus)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/sjis_utf8.h"
#include "foundation/stream.h"
#include "foundation/system_data.h"
#include "screen/message_fixture.h"
#include "screen/message_lib.h"

namespace fs = std::filesystem;
using namespace vnrun;

namespace {

// Saves the window's state into memory, creates the seed's folder if it is missing, then writes
// every byte the save produced to the file.
void Write(const fs::path& path, TMessageLib& msg) {
  TMemoryStream out;
  msg.SaveState(out);
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(out.Memory()), static_cast<std::streamsize>(out.Data().size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_message_seeds CORPUS_FOLDER\n");
    return 2;
  }
  const fs::path dir = fs::path(argv[1]) / "fuzz_message_record";
  // Declared outside the three blocks so that it outlives every window that is handed its address
  // through SetGlyphs.
  test::TFixedGlyphs glyphs;
  {
    int32_t autoPlayTimer = 0;
    TMessageLib msg(GSystemData(), autoPlayTimer, nullptr, nullptr);
    msg.SetGlyphs(&glyphs);
    // Nothing is set beyond the glyphs, so this seed is the saved state of an untouched window.
    Write(dir / "fresh", msg);
  }
  {
    int32_t autoPlayTimer = 0;
    TMessageLib msg(GSystemData(), autoPlayTimer, nullptr, nullptr);
    msg.SetGlyphs(&glyphs);
    msg.SetBracketIndent(16);
    msg.SetActorName("actor");
    msg.SetTextArea(10, 10, 200, 100);
    msg.SetDelay(10);
    msg.AddText(
        UTF8ToSJIS("[c,$ff102030][s,24,24]「こんにちは」[rb,漢字,かんじ]の[w,100]"
                   "テスト、です。[n][pc,center][lim,300]abc[i,8][np,50]終"));
    // Update runs before Show and before the save, so the seed records typing progress and not
    // only the queued text.
    msg.Update(-1, 200);
    msg.Show();
    Write(dir / "horizontal_typing", msg);
  }
  {
    int32_t autoPlayTimer = 0;
    TMessageLib msg(GSystemData(), autoPlayTimer, nullptr, nullptr);
    msg.SetGlyphs(&glyphs);
    // Vertical layout, a small area, zero delay and auto-scroll together make up the past-a-page
    // seed, saved without any Update call.
    msg.SetVertical(true);
    msg.SetTextArea(96, 96);
    msg.SetDelay(0);
    msg.SetAutoScroll(true);
    msg.AddText(UTF8ToSJIS("あいうえおかきくけこさしすせそ[rb,縦,たて]"));
    Write(dir / "vertical_scrolled", msg);
  }
  return 0;
}
