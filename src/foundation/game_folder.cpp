/*
 * Chooses the game folder in priority order: a non-empty argument made absolute and normalised,
 * else the executable's parent folder when it holds a GameData directory, else the current folder.
 * ExecutablePath reads the /proc/self/exe link and gives an empty string when that fails.
 */
#include "foundation/game_folder.h"

#include <filesystem>
#include <system_error>

#include "foundation/string_list.h"

namespace fs = std::filesystem;

namespace vnrun {

bool FolderHoldsGame(const std::string& folder) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (SameTextASCII(entry.path().filename().string(), "GameData") && entry.is_directory(ec)) return true;
  }
  return false;
}

std::string ResolveGameFolder(const std::string& argument, const std::string& exePath) {
  std::error_code ec;
  if (!argument.empty()) return fs::absolute(argument, ec).lexically_normal().string();
  if (!exePath.empty()) {
    std::string dir = fs::path(exePath).parent_path().string();
    if (FolderHoldsGame(dir)) return dir;
  }
  return fs::current_path(ec).string();
}

std::string ExecutablePath() {
  std::error_code ec;
  auto p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

}  // namespace vnrun
