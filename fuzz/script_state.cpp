// Fuzzes the saved streams of the interpreter's control state: the thread of
// routines and blocks, and the label logs (read-position log, file-view
// counter). Input: the first byte picks the reader, the rest is the stream.
// A stream that loads must save and load again to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/error_log.h"
#include "foundation/stream.h"
#include "script/label_log.h"
#include "script/script_state.h"

namespace {

template <class T>
void RoundTrip(const uint8_t* data, size_t size) {
  vnrun::TMemoryStream in;
  in.WriteBuffer(data, size);
  in.SetPosition(0);
  T first;
  if (!first.LoadFromStream(in)) return;
  vnrun::TMemoryStream saved;
  if (!first.SaveToStream(saved)) std::abort();
  saved.SetPosition(0);
  T second;
  if (!second.LoadFromStream(saved)) std::abort();
  vnrun::TMemoryStream again;
  second.SaveToStream(again);
  if (again.Size() != saved.Size() ||
      std::memcmp(again.Memory(), saved.Memory(), static_cast<size_t>(saved.Size())) != 0)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  vnrun::ResetErrorLogState();
  switch (data[0] % 3) {
    case 0:
      RoundTrip<vnrun::TScriptThread>(data + 1, size - 1);
      break;
    case 1:
      RoundTrip<vnrun::TScriptRoutine>(data + 1, size - 1);
      break;
    default: {
      RoundTrip<vnrun::TLabelLog>(data + 1, size - 1);
      // A loaded log answers and grows without trouble.
      vnrun::TMemoryStream in;
      in.WriteBuffer(data + 1, size - 1);
      in.SetPosition(0);
      vnrun::TLabelLog log;
      if (log.LoadFromStream(in)) {
        vnrun::TFilePatternBlock patterns;
        patterns.SetPattern(0, "cg");
        vnrun::CountFileView(log, patterns, "cg\\a.png");
        log.Add("x.s@@top", log.Get("x.s@@top") + 1, false);
      }
      break;
    }
  }
  return 0;
}
