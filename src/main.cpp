// vnrun [GAME_FOLDER]: plays the game in that folder.
#include <cstdio>
#include <string>

#include "foundation/game_folder.h"

int main(int argc, char** argv) {
  std::string argument = argc > 1 ? argv[1] : "";
  std::string folder = vnrun::ResolveGameFolder(argument, vnrun::ExecutablePath());
  if (!vnrun::FolderHoldsGame(folder)) {
    std::fprintf(stderr, "vnrun: no game in %s (a game folder holds a \"GameData\" folder)\n", folder.c_str());
    return 2;
  }
  std::fprintf(stderr, "vnrun: game folder %s\n", folder.c_str());
  return 0;
}
