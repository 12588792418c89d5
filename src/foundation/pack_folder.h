// Packing a folder of files into a pack archive: what vnrun-pack does.
#pragma once

#include <string>
#include <vector>

namespace vnrun {

struct TPackFolderOptions {
  int version = 30;       // 10, 20 or 30
  bool writeHash = true;  // also write the ".hash" index beside the pack
  bool compress = true;
  bool scramble = true;
};

// Packs every regular file under sourceFolder (recursively, in sorted
// order). Entry names are the relative paths with backslashes, converted
// from the UTF-8 of the file system to Shift-JIS. Without writeHash a stale
// ".hash" beside the output is deleted. Returns false with a message in
// error (UTF-8) on failure; names receives the entry names when given.
bool BuildPackFromFolder(const std::string& sourceFolder, const std::string& packFileName,
                         const TPackFolderOptions& options, std::string* error,
                         std::vector<std::string>* names = nullptr);

}  // namespace vnrun
