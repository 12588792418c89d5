// vnrun [GAME_FOLDER]: plays the game in that folder.
//
// The window, sound and frame loop are not wired up yet: for now the program
// opens the game's data the way the engine will, checks that its first
// script loads, and says what it found.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "foundation/error_log.h"
#include "foundation/game_file.h"
#include "foundation/game_folder.h"
#include "foundation/loose_files.h"
#include "foundation/sjis_utf8.h"
#include "script/reader.h"

namespace {

// A fatal start-up error goes to "ERRORLOG.txt" in Shift-JIS; the player at a
// terminal reads it here too.
void EchoErrorLog() {
  const vnrun::TStringList lines = vnrun::ScriptErrorList();
  for (size_t i = 0; i < lines.Count(); ++i) std::fprintf(stderr, "%s\n", vnrun::SJISToUTF8(lines[i]).c_str());
}

int Run(int argc, char** argv) {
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

  // Until the main window installs its own: a damaged packed file is named.
  SetCrcErrorHandler([](const std::string& name) {
    std::fprintf(stderr, "vnrun: %s fails its checksum\n", SJISToUTF8(name).c_str());
  });

  if (!OpenPackSet("GameData\\")) {
    EchoErrorLog();
    std::fprintf(stderr, "vnrun: the pack archives under GameData could not be opened\n");
    return 1;
  }
  int packs = 0;
  for (int i = 0; i < kPackSlotCount; ++i) packs += PackSlotUsed(i) ? 1 : 0;
  std::fprintf(stderr, "vnrun: %d pack archive(s) open\n", packs);

  TRukReader reader;
  if (!reader.Load("StartUp.s", false)) {
    EchoErrorLog();
    std::fprintf(stderr, "vnrun: the first script \"StartUp.s\" could not be loaded\n");
    ClosePackSet();
    return 1;
  }
  std::fprintf(stderr, "vnrun: \"StartUp.s\" loaded with %zu label(s)%s\n", reader.LabelCount(),
               reader.FindLabel("@@top") >= 0 ? ", entry label \"@@top\" found" : "; no \"@@top\" label");
  ClosePackSet();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "vnrun: out of memory\n");
    return 3;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vnrun: %s\n", e.what());
    return 3;
  }
}
