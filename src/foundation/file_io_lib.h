// The script object for text files of name=value lines in the game data.
// Stream form: the file name as one stream string; loading opens the file
// again, so the lines are those of the data at load time.
#pragma once

#include <string>
#include <string_view>

#include "foundation/string_list.h"

namespace vnrun {

class TStream;

class TFileIOLib {
 public:
  // Resolves the name through the game-file layer and loads its lines; false
  // (no lines, no name) when it does not resolve or open, or would leave the
  // game folder (which is also logged).
  bool Open(std::string_view name);
  // The value of the first line of that name; empty when absent.
  std::string GetValue(std::string_view name) const { return lines_.Value(name); }
  // The line, or empty at or past the end.
  std::string GetLine(int index) const;
  void Clear();
  void SaveToStream(TStream& stream) const;
  // Throws EStreamError on a truncated stream.
  void LoadFromStream(TStream& stream);

  const TStringList& Lines() const { return lines_; }
  const std::string& FileName() const { return fileName_; }

 private:
  TStringList lines_;
  std::string fileName_;
};

// 32 uppercase hexadecimal digits of 128 random bits from the operating
// system: a new identity on every call.
std::string NewUniqueIdString();

}  // namespace vnrun
