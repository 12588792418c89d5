// Feeds arbitrary bytes to the backlog store's stream loader, then checks
// that what loaded saves and reloads to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/stream.h"
#include "screen/ruk_log_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vnrun::TMemoryStream in(data, size);
  vnrun::TRukLogData log;
  if (!log.LoadFromStream(in)) return 0;
  for (int n = 0; n < log.Count(); ++n) (void)log.GetPlainText(n);
  vnrun::TMemoryStream out;
  log.SaveToStream(out);
  vnrun::TRukLogData again;
  out.SetPosition(0);
  if (!again.LoadFromStream(out)) abort();
  vnrun::TMemoryStream out2;
  again.SaveToStream(out2);
  if (out2.Size() != out.Size() || memcmp(out2.Memory(), out.Memory(), static_cast<size_t>(out.Size())) != 0) abort();
  return 0;
}
