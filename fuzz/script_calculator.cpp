// Fuzzes expression evaluation and the variable stores' saved records.
// Input: the first byte picks the mode and the routine level; the rest is
// either expressions separated by line breaks or a store record.
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/error_log.h"
#include "foundation/stream.h"
#include "foundation/written_files.h"
#include "script/calculator.h"

namespace {

void Prepare(vnrun::TRukCalculation& calc) {
  using namespace vnrun;
  const int local = 2;
  calc.Declare("i", "", false, 7, TScope::Game, TValueKind::Integer, 0);
  calc.Declare("a[4,4]", "", false, 7, TScope::Game, TValueKind::Integer, 0);
  calc.Declare("s", "", false, 7, TScope::Game, TValueKind::String, 0);
  calc.Declare("t[3]", "", false, 7, TScope::System, TValueKind::String, 0);
  calc.Declare("o[2]", "img", false, 7, TScope::Game, TValueKind::Object, 0);
  calc.Declare("u", "", true, 7, TScope::Game, TValueKind::Object, 0);
  calc.Declare("r", "", false, varlock::kRead, TScope::Game, TValueKind::Integer, 0);
  calc.Declare("n", "", false, 7, TScope::Local, TValueKind::Integer, local);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Error lines also go to a log file: keep it out of the current folder.
  char folder[] = "/tmp/vnrun-fuzz-calc-XXXXXX";
  if (mkdtemp(folder)) vnrun::SetWriteLocationForTests(false, folder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vnrun;
  if (size == 0) return 0;
  ResetErrorLogState();
  const uint8_t mode = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  TRukCalculation calc;
  Prepare(calc);
  calc.SetShowErrors((mode & 1) != 0);
  const int level = (mode >> 1) & 3;

  if (mode & 0x80) {
    // A store record, loaded and, when accepted, saved back identically.
    TMemoryStream in(rest.data(), rest.size());
    TValue& store = calc.Store(TScope::Game);
    if (store.LoadFromStream(in)) {
      TMemoryStream out;
      store.SaveToStream(out);
      if (out.Size() != in.Position() ||
          std::string_view(reinterpret_cast<const char*>(out.Memory()), out.Data().size()) !=
              rest.substr(0, static_cast<size_t>(in.Position()))) {
        std::abort();
      }
      calc.Calculate("i+1", level);
    }
    return 0;
  }

  size_t start = 0;
  for (int round = 0; round < 2; ++round) {  // the second round runs the parsed texts again
    start = 0;
    while (start <= rest.size()) {
      size_t end = rest.find('\n', start);
      if (end == std::string_view::npos) end = rest.size();
      TReturnValue v = calc.Calculate(rest.substr(start, end - start), level);
      if (v.Kind > TValueKind::Error) std::abort();
      start = end + 1;
    }
  }
  return 0;
}
