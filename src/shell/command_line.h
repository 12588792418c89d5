// The options of the vnrun executable:
//   vnrun [--headless] [--frames N] [--frame-ms M] [GAME_FOLDER]
//   vnrun --help | --version
#pragma once

#include <string>

namespace vnrun {

struct TCommandLine {
  std::string Folder;  // empty: the default game folder rule
  bool Headless = false;
  int Frames = 0;   // 0: until the game ends or the window closes
  int FrameMs = 0;  // 0: the real clock; else each frame advances exactly this
  bool Help = false;
  bool Version = false;
  std::string Error;  // set when the command line is not understood
};

TCommandLine ParseCommandLine(int argc, const char* const* argv);
std::string UsageText();
std::string VersionText();

}  // namespace vnrun
