// Feeds arbitrary bytes to the save-file reader. The first byte chooses
// whether the rest is the whole file, or a payload the harness wraps in a
// valid checksummed container so the header, counts and data are reached.
#include <cstddef>
#include <cstdint>

#include "foundation/checksum.h"
#include "foundation/stream.h"
#include "screen/ruk_save_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  vnrun::TRukSaveData save(0x1234);
  if (data[0] & 1) {
    vnrun::TMemoryStream payload(data + 1, size - 1);
    vnrun::TMemoryStream file;
    vnrun::WriteChecksummedStream(&payload, &file);
    save.LoadFromBytes(file.Memory(), static_cast<size_t>(file.Size()), true, true);
  } else {
    save.LoadFromBytes(data + 1, size - 1, (data[0] & 2) != 0, (data[0] & 4) != 0);
  }
  return 0;
}
