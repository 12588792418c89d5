// Feeds arbitrary bytes to the saved settings of the scripts' text-input
// dialog; whatever loads must save and load back to the same fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "foundation/stream.h"
#include "shell/text_dialog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vnrun::TMemoryStream in(data, size);
  vnrun::TRukTextDialog dialog;
  try {
    dialog.LoadFromStream(in);
  } catch (const vnrun::EStreamError&) {
    return 0;
  }
  vnrun::TMemoryStream out;
  dialog.SaveToStream(out);
  out.Seek(0, vnrun::TSeekOrigin::Begin);
  vnrun::TRukTextDialog again;
  again.LoadFromStream(out);
  if (again.Caption() != dialog.Caption() || again.Prompt() != dialog.Prompt() || again.Text() != dialog.Text() ||
      again.MaxLength() != dialog.MaxLength())
    std::abort();
  return 0;
}
