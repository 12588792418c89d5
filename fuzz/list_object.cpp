// Feeds arbitrary bytes to the saved contents of a script string list;
// whatever loads must save back to the bytes it was read from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/stream.h"
#include "objects/kinds/list_object.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vnrun::TMemoryStream in(data, size);
  vnrun::TRukObjectDataStringList list("0_l,0");
  if (!list.LoadFromStream(in)) {
    if (list.Lines().Count() != 0) std::abort();  // a refused list is left as it was
    return 0;
  }
  vnrun::TMemoryStream out;
  list.SaveToStream(out);
  const size_t used = static_cast<size_t>(in.Position());
  if (out.Data().size() != used || std::memcmp(out.Memory(), data, used) != 0) std::abort();
  return 0;
}
