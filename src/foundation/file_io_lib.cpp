/*
 * Script object holding the lines of one game text file. Open resolves the name through the
 * game-file layer and loads its lines; the stream form stores only the name, and loading reopens
 * it, so restored lines are whatever the data holds then.
 */
#include "foundation/file_io_lib.h"

#include "foundation/error_log.h"
#include "foundation/game_file.h"
#include "foundation/ruk_path.h"
#include "foundation/stream.h"
#include "foundation/stream_string.h"

namespace vnrun {

bool TFileIOLib::Open(std::string_view name) {
  // Cleared first, so any failure below leaves neither lines nor a name.
  Clear();
  if (ScriptPathLeavesFolder(name)) {
    ErrorLog(std::string(kPathOutsideWarning) + std::string(name));
    return false;
  }
  const std::string resolved = ResolveGameFile(name);
  if (resolved.empty()) return false;
  auto stream = OpenGameFile(resolved);
  if (!stream) return false;
  lines_.LoadFromStream(*stream);
  fileName_ = name;
  return true;
}

std::string TFileIOLib::GetLine(int index) const {
  // A negative index and one at or past the end both give an empty string.
  if (index < 0 || static_cast<size_t>(index) >= lines_.Count()) return {};
  return lines_[static_cast<size_t>(index)];
}

void TFileIOLib::Clear() {
  lines_.Clear();
  fileName_.clear();
}

void TFileIOLib::SaveToStream(TStream& stream) const { WriteShortString(stream, fileName_); }

void TFileIOLib::LoadFromStream(TStream& stream) {
  const std::string name = ReadShortString(stream);
  Clear();
  // An empty saved name means nothing was open; a failed reopen leaves the object empty instead of
  // failing the load.
  if (!name.empty()) Open(name);
}

}  // namespace vnrun
