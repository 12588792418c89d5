// Feeds arbitrary bytes to the sound layer's saved-state loader: effect and
// stream channel records, over an empty game folder and a stepped device.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "foundation/error_log.h"
#include "foundation/loose_files.h"
#include "sound/sound.h"

namespace {

struct TWorld {
  TWorld() {
    std::string folder = (std::filesystem::temp_directory_path() / "vnrun-fuzz-sound-XXXXXX").string();
    if (mkdtemp(folder.data())) vnrun::SetGameFolder(folder);
    component.ChannelCount = 16;
    component.NotifyThreads = false;
    component.SetDebugOption(0);
    component.Initialize();
  }
  vnrun::TSteppedAudioDevice device;
  vnrun::TDDSD7 component{&device};
  vnrun::TSound sound{component, 16384};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TWorld* world = new TWorld;
  vnrun::TMemoryStream in(data, size);
  world->sound.LoadState(in);
  vnrun::TMemoryStream out;
  world->sound.SaveState(out);
  world->sound.StopAll();
  vnrun::ResetErrorLogState();
  return 0;
}
