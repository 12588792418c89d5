/*
 * Resolves the user's folders from the environment and user-dirs.dirs. UserFolderPath trims HOME,
 * asks UserDirsEntry for the folder's line, and falls back to a fixed name under home; DataHome
 * and Home come from the environment alone. Every call rereads the environment and the file, so
 * nothing is cached.
 */
#include "platform/user_folders.h"

#include <cstdlib>
#include <fstream>
#include <string_view>

namespace vnrun {

namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// Stops at one character, so "/" stays "/" while "/home/u//" becomes "/home/u".
std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The value of one "XDG_<KEY>_DIR=..." line of user-dirs.dirs: a quoted path
// that is absolute or starts with "$HOME/". Empty when the file does not
// give one the desktop would accept.
std::string UserDirsEntry(const std::string& home, std::string_view key) {
  // A relative XDG_CONFIG_HOME is ignored, just like an unset one.
  std::string config = Environment("XDG_CONFIG_HOME");
  if (config.empty() || config[0] != '/') {
    if (home.empty()) return {};
    config = home + "/.config";
  }
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  const std::string wanted = "XDG_" + std::string(key) + "_DIR=";
  while (std::getline(in, line)) {
    // The first line with the key decides, even when its value is rejected.
    if (line.compare(0, wanted.size(), wanted) != 0) continue;
    std::string_view value = std::string_view(line).substr(wanted.size());
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return {};
    value = value.substr(1, value.size() - 2);
    // substr(5) keeps the slash: "$HOME/Music" with home "/home/u" gives "/home/u/Music".
    if (value.substr(0, 6) == "$HOME/") return home.empty() ? std::string() : home + std::string(value.substr(5));
    if (value == "$HOME") return home;
    if (!value.empty() && value.front() == '/') return std::string(value);
    return {};
  }
  return {};
}

}  // namespace

std::string UserFolderPath(TUserFolder which) {
  const std::string home = WithoutTrailingSlashes(Environment("HOME"));
  const auto userDir = [&](std::string_view key, const char* fallback) {
    std::string path = UserDirsEntry(home, key);
    // With no usable entry, for example, the result is "/home/u/Desktop"; with no home it stays
    // empty.
    if (path.empty() && !home.empty()) path = home + "/" + fallback;
    return WithoutTrailingSlashes(path);
  };
  switch (which) {
    case TUserFolder::Desktop:
      return userDir("DESKTOP", "Desktop");
    case TUserFolder::Documents:
      return userDir("DOCUMENTS", "Documents");
    case TUserFolder::Music:
      return userDir("MUSIC", "Music");
    case TUserFolder::Videos:
      return userDir("VIDEOS", "Videos");
    case TUserFolder::Pictures:
      return userDir("PICTURES", "Pictures");
    case TUserFolder::DataHome: {
      const std::string data = Environment("XDG_DATA_HOME");
      // A relative XDG_DATA_HOME is ignored.
      if (!data.empty() && data[0] == '/') return WithoutTrailingSlashes(data);
      return home.empty() ? std::string() : home + "/.local/share";
    }
    case TUserFolder::Home:
      return home;
  }
  // Reached only for a value outside the enumerators.
  return {};
}

}  // namespace vnrun
