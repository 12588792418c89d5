/*
 * Maps a game's library name to a shared library under the game folder and opens it for
 * TDLLObject, whose Load opens the file, then lets the subclass's ResolveEntries bind the exports.
 */
#include "objects/libraries/dll_object.h"

#include "foundation/loose_files.h"
#include "foundation/sjis.h"
#include "objects/libraries/library_messages.h"

namespace vnrun {

std::string SharedLibraryName(std::string_view name) {
  // Example: "Foo.DLL" normalizes its last four characters to ".dll" and becomes "Foo.so";
  // "foo.dl" is returned as it is.
  if (name.size() >= 4 && NormalizeName(name.substr(name.size() - 4)) == ".dll") {
    return std::string(name.substr(0, name.size() - 4)) + ".so";
  }
  return std::string(name);
}

std::string FindSharedLibrary(std::string_view name) {
  if (name.empty()) return {};
  return ResolveLooseFile(SharedLibraryName(name));
}

std::string MissingEntryMessage(std::string_view entry) {
  std::string text(library_msg::kEntryMissingHead);
  text.append(entry);
  text.append(library_msg::kEntryMissingTail);
  return text;
}

bool TDLLObject::Load(std::string_view name) {
  // A second Load while a library is open returns false and leaves the first in place; when
  // ResolveEntries throws, the result is false and the library stays open.
  if (IsLoaded()) return false;
  const std::string path = FindSharedLibrary(name);
  if (path.empty() || !OpenLibrary(path)) return false;
  try {
    return ResolveEntries();
  } catch (const std::exception&) {
    return false;
  }
}

bool TDLLObject::OpenLibrary(const std::string& path) {
  if (!library_.Open(path)) return false;
  modulePath_ = library_.Path();
  return true;
}

void TDLLObject::CloseLibrary() {
  library_.Close();
  modulePath_.clear();
}

}  // namespace vnrun
