// Feeds arbitrary bytes to the saved forms of the unique string list, the
// search-path list and the text-file object, and to the script path rules.
// Loads either throw EStreamError or give a list that saves back to a stream
// that loads to the same list; a normalised path never leaves the game
// folder, never holds "/" and never begins with "\".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "foundation/error_log.h"
#include "foundation/file_io_lib.h"
#include "foundation/loose_files.h"
#include "foundation/ruk_path.h"
#include "foundation/ruk_string_list.h"
#include "foundation/stream.h"
#include "foundation/written_files.h"

using namespace vnrun;

namespace {

std::string gFolder;

std::string Bytes(const TMemoryStream& s) {
  return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
}

template <typename TList>
void RoundTrip(const uint8_t* data, size_t size) {
  TMemoryStream in(data, size);
  TList list;
  try {
    list.LoadFromStream(in);
  } catch (const EStreamError&) {
    return;
  }
  TMemoryStream out;
  list.SaveToStream(out);
  out.SetPosition(0);
  TList again;
  again.LoadFromStream(out);
  TMemoryStream out2;
  again.SaveToStream(out2);
  if (Bytes(out) != Bytes(out2)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The game folder and the error log live in a folder of their own.
  char folder[] = "/tmp/vnrun-fuzz-paths-XXXXXX";
  if (mkdtemp(folder)) {
    gFolder = folder;
    SetGameFolder(folder);
    SetWriteLocationForTests(true);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(gFolder, ec);
    });
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  ResetErrorLogState();
  const uint8_t mode = data[0];
  ++data;
  --size;
  switch (mode % 4) {
    case 0:
      RoundTrip<TRukStringList>(data, size);
      break;
    case 1:
      RoundTrip<TRukPath>(data, size);
      break;
    case 2: {
      TMemoryStream in(data, size);
      TFileIOLib file;
      try {
        file.LoadFromStream(in);
      } catch (const EStreamError&) {
      }
      break;
    }
    default: {
      const std::string_view path(reinterpret_cast<const char*>(data), size);
      TRukPath rules;
      const std::string p = rules.NormalizeScriptPath(path, mode & 4);
      if (ScriptPathLeavesFolder(p)) std::abort();
      if (p.find('/') != std::string::npos) std::abort();
      if (!p.empty() && p[0] == '\\') std::abort();
      if (ScriptErrorCount() > 4) std::abort();
      break;
    }
  }
  return 0;
}
