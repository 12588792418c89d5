// Which folder is the game: the one named on the command line, else the
// executable's own folder when it holds a game, else the current folder.
#pragma once

#include <string>

namespace vnrun {

// True when the folder holds a "GameData" folder (any letter case).
bool FolderHoldsGame(const std::string& folder);
// argument: the command-line folder, or empty. exePath: /proc/self/exe's target.
std::string ResolveGameFolder(const std::string& argument, const std::string& exePath);
// The running executable's path.
std::string ExecutablePath();

}  // namespace vnrun
