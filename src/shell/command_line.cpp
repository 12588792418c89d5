/*
 * Turns argv into a TCommandLine in one pass. Options before a bare "--" are matched by name, and
 * one non-option word becomes the game folder. The first problem found is kept in Error and ends
 * the scan. Usage and version texts are fixed strings.
 */
#include "shell/command_line.h"

#include <charconv>
#include <string_view>

namespace vnrun {

namespace {

// A whole decimal number in 1..limit.
bool ParseCount(std::string_view text, int limit, int& out) {
  // from_chars must consume the whole text, so "12x", "", "+5" or a value past int all fail; "0"
  // fails the lower bound, and out stays unchanged on any failure.
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 1 || value > limit) return false;
  out = value;
  return true;
}

}  // namespace

TCommandLine ParseCommandLine(int argc, const char* const* argv) {
  TCommandLine c;
  bool options = true;
  for (int i = 1; i < argc && c.Error.empty(); ++i) {
    std::string_view a = argv[i];
    if (options && a == "--") {
      options = false;
      continue;
    }
    // A lone "-" is not an option and falls through to become the folder.
    if (options && a.size() > 1 && a[0] == '-') {
      std::string_view name = a, value;
      bool inlineValue = false;
      // Only words starting with "--" split at "=", so "--frames=30" gives name "--frames" and
      // value "30", while "-h=1" stays whole and is an unknown option.
      if (size_t eq = a.find('='); eq != std::string_view::npos && a.rfind("--", 0) == 0) {
        name = a.substr(0, eq);
        value = a.substr(eq + 1);
        inlineValue = true;
      }
      if (name == "--help" || name == "-h") {
        c.Help = true;
      } else if (name == "--version") {
        c.Version = true;
      } else if (name == "--headless") {
        c.Headless = true;
      } else if (name == "--frames" || name == "--frame-ms") {
        if (!inlineValue) {
          if (i + 1 >= argc) {
            c.Error = std::string(name) + " needs a number";
            break;
          }
          value = argv[++i];
        }
        // Frames accepts up to a billion and frame-ms up to 5000; an explicit 0 is rejected, so 0
        // only ever means the default.
        int& target = name == "--frames" ? c.Frames : c.FrameMs;
        const int limit = name == "--frames" ? 1000000000 : 5000;
        if (!ParseCount(value, limit, target))
          c.Error =
              std::string(name) + ": \"" + std::string(value) + "\" is not a number from 1 to " + std::to_string(limit);
      } else {
        c.Error = "unknown option " + std::string(a);
      }
      // Checked after the branch above, so "--help=x" still sets Help but also reports an error.
      if ((name == "--help" || name == "-h" || name == "--version" || name == "--headless") && inlineValue)
        c.Error = std::string(name) + " takes no value";
      continue;
    }
    if (!c.Folder.empty()) {
      c.Error = "more than one game folder given";
      break;
    }
    c.Folder = std::string(a);
    // An empty argument "" is not an option, so it lands here and is reported.
    if (c.Folder.empty()) c.Error = "the game folder is empty";
  }
  return c;
}

std::string UsageText() {
  return "usage: vnrun [OPTIONS] [GAME_FOLDER]\n"
         "Plays the game in GAME_FOLDER; without it, the game beside the executable\n"
         "(a folder holding \"GameData\"), else the current folder.\n"
         "\n"
         "  --headless     no window and no sound device (silent audio that keeps time)\n"
         "  --frames N     end after N frames\n"
         "  --frame-ms M   a virtual clock: every frame advances exactly M milliseconds,\n"
         "                 with no sleeping (a deterministic run)\n"
         "  --help         this text\n"
         "  --version      the program's version\n";
}

std::string VersionText() { return "vnrun 0.1\n"; }

}  // namespace vnrun
