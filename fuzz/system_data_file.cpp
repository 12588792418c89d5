// Feeds arbitrary bytes to the "SystemData.dat" reader. The first byte
// chooses whether the rest is the whole file, or the sections after a valid
// header that the harness wraps in a valid container, so the three sections
// are reached.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "foundation/checksum.h"
#include "foundation/loose_files.h"
#include "foundation/scramble.h"
#include "foundation/stream.h"
#include "foundation/written_files.h"
#include "script/label_log.h"
#include "script/system_data_file.h"
#include "script/value_store.h"

namespace {

constexpr uint32_t kKey = 0x5A17C3;

struct TWorld {
  TWorld() {
    folder = (std::filesystem::temp_directory_path() / "vnrun-fuzz-sysdata-XXXXXX").string();
    if (mkdtemp(folder.data())) vnrun::SetGameFolder(folder);
    vnrun::SetWriteLocationForTests(true);
    std::filesystem::create_directories(folder + "/SaveData");
    // A valid header taken from a real write.
    vnrun::TValue store;
    vnrun::TLabelLog a, b;
    vnrun::WriteSystemDataFile("SystemData.dat", store, a, b, kKey);
  }
  std::string folder;
  // The storage of the store read last, which the next read reuses as a
  // loaded game reuses the one it replaced.
  vnrun::TValue kept;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TWorld* world = new TWorld;
  if (size < 1) return 0;
  vnrun::TMemoryStream file;
  if (data[0] & 1) {
    vnrun::TMemoryStream content;
    uint8_t header[304] = {};
    std::memcpy(header, vnrun::kSystemDataSignature, 12);
    std::memcpy(header + 16, "vnrunsystemdata0123456789abcdefg", 32);
    vnrun::ScrambleBuffer(header + 16, 32, 0, kKey);
    content.WriteBuffer(header, sizeof header);
    content.WriteBuffer(data + 1, size - 1);
    content.SetPosition(0);
    vnrun::WriteChecksummedStream(&content, &file);
  } else {
    file.WriteBuffer(data + 1, size - 1);
  }
  const std::string path = world->folder + "/SaveData/SystemData.dat";
  vnrun::AtomicWriteFile(path, file);
  vnrun::TValue store;
  store.TakeStorage(world->kept);
  vnrun::TLabelLog fileLog, readLog;
  vnrun::ReadSystemDataFile("SystemData.dat", store, fileLog, readLog, kKey);
  store.ClearKeepingStorage();
  world->kept.TakeStorage(store);
  return 0;
}
