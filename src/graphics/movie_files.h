// Where the movie players find a file the script names: "movie\" + name
// under the pack folder ("GameData\") or under the game folder, the pack
// folder's file winning when both exist.
#pragma once

#include <string>
#include <string_view>

namespace vnrun {

// The file's disk path; empty when neither folder holds a regular file of
// that name, or when the name (or a link on its way) leads out of the game
// folder.
std::string FindMovieFile(std::string_view name);

}  // namespace vnrun
