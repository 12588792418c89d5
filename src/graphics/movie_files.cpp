/*
 * Finds a movie's disk path by trying the pack folder and then the game folder, taking the first
 * folder where the lookup finds the file. The result is accepted only when its canonical path lies
 * inside the game folder.
 */
#include "graphics/movie_files.h"

#include <filesystem>

#include "foundation/game_file.h"
#include "foundation/loose_files.h"
#include "foundation/ruk_path.h"

namespace vnrun {

namespace {

namespace fs = std::filesystem;

// Both paths are resolved through links first, and a failure on either answers false. The folder
// gets a trailing slash so that a sibling such as /game2 does not pass as inside /game.
bool Inside(const std::string& path, const std::string& folder) {
  std::error_code ec;
  const std::string real = fs::canonical(path, ec).string();
  if (ec) return false;
  std::string base = fs::canonical(folder, ec).string();
  if (ec) return false;
  if (base.empty() || base.back() != '/') base += '/';
  return real.compare(0, base.size(), base) == 0;
}

std::string Under(std::string folder, std::string_view name) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty()) return {};
  return ResolveUnder(folder, "movie\\" + std::string(name), false);
}

}  // namespace

std::string FindMovieFile(std::string_view name) {
  if (name.empty() || ScriptPathLeavesFolder(name)) return {};
  for (const std::string& base : {PackFolder(), GameFolder()}) {
    const std::string found = Under(base, name);
    // The first folder holding the file decides: if that file leads outside the game folder, the
    // other folder is not tried.
    if (!found.empty()) return Inside(found, GameFolder()) ? found : std::string();
  }
  return {};
}

}  // namespace vnrun
