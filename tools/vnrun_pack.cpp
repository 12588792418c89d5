// vnrun-pack: packs a folder of game data into a pack archive and its
// ".hash" index.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/pack_folder.h"

namespace {

// Exit status 2 marks a bad command line; --help prints the same text but exits 0.
int Usage() {
  std::fprintf(stderr,
               "usage: vnrun-pack [--version 1|2|3] [--no-hash] [--no-compress] [--no-scramble]\n"
               "                  SOURCE_FOLDER OUTPUT.pack\n"
               "Packs every file under SOURCE_FOLDER; entry names are the relative paths\n"
               "with backslashes, in Shift-JIS. Writes OUTPUT.hash beside the pack unless\n"
               "--no-hash is given (a stale one is then removed). Version 3 is the default.\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  vnrun::TPackFolderOptions options;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--version" && i + 1 < argc) {
      const std::string v = argv[++i];
      // Short and internal forms map to one value, so "2" and "20" both store 20; a missing value
      // makes --version fall through to the unknown-option branch.
      if (v == "1" || v == "10")
        options.version = 10;
      else if (v == "2" || v == "20")
        options.version = 20;
      else if (v == "3" || v == "30")
        options.version = 30;
      else
        return Usage();
    } else if (arg == "--no-hash") {
      options.writeHash = false;
    } else if (arg == "--no-compress") {
      options.compress = false;
    } else if (arg == "--no-scramble") {
      options.scramble = false;
    } else if (arg == "-h" || arg == "--help") {
      Usage();
      return 0;
    } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
      return Usage();
    } else {
      paths.push_back(arg);
    }
  }
  // Exactly one source folder and one output pack are required, in that order.
  if (paths.size() != 2) return Usage();

  std::string error;
  std::vector<std::string> names;
  // On failure error holds the reason and the exit status is 1; on success the count of entry
  // names is reported.
  if (!vnrun::BuildPackFromFolder(paths[0], paths[1], options, &error, &names)) {
    std::fprintf(stderr, "vnrun-pack: %s\n", error.c_str());
    return 1;
  }
  std::printf("vnrun-pack: %zu entries into %s\n", names.size(), paths[1].c_str());
  return 0;
}
