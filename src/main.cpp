// vnrun [GAME_FOLDER]: plays the game in that folder.
//
// The window, sound and frame loop are not wired up yet: for now the program
// opens the game's data the way the engine will, checks that its first
// script loads, and says what it found.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "foundation/error_log.h"
#include "foundation/game_file.h"
#include "foundation/game_folder.h"
#include "foundation/loose_files.h"
#include "script/reader.h"

int main(int argc, char** argv) {
  using namespace vnrun;
  std::string argument = argc > 1 ? argv[1] : "";
  std::string folder = ResolveGameFolder(argument, ExecutablePath());
  if (!FolderHoldsGame(folder)) {
    std::fprintf(stderr, "vnrun: no game in %s (a game folder holds a \"GameData\" folder)\n", folder.c_str());
    return 2;
  }
  if (::chdir(folder.c_str()) != 0) {
    std::fprintf(stderr, "vnrun: cannot enter %s\n", folder.c_str());
    return 2;
  }
  SetGameFolder(folder);
  std::fprintf(stderr, "vnrun: game folder %s\n", folder.c_str());

  if (!OpenPackSet("GameData\\")) {
    std::fprintf(stderr, "vnrun: the pack archives under GameData could not be opened\n");
    return 1;
  }
  int packs = 0;
  for (int i = 0; i < kPackSlotCount; ++i) packs += PackSlotUsed(i) ? 1 : 0;
  std::fprintf(stderr, "vnrun: %d pack archive(s) open\n", packs);

  TRukReader reader;
  if (!reader.Load("StartUp.s", false)) {
    std::fprintf(stderr, "vnrun: the first script \"StartUp.s\" could not be loaded\n");
    ClosePackSet();
    return 1;
  }
  std::fprintf(stderr, "vnrun: \"StartUp.s\" loaded with %zu label(s)%s\n", reader.LabelCount(),
               reader.FindLabel("@@top") >= 0 ? ", entry label \"@@top\" found" : "; no \"@@top\" label");
  ClosePackSet();
  return 0;
}
