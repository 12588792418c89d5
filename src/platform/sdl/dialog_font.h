// The face the dialogs draw their text with.
#pragma once

#include <optional>
#include <string>

namespace vnrun {

struct TDialogFontFile {
  std::string Path;
  int Index = 0;  // face number inside a collection (.ttc)
};

// An installed face that has Japanese glyphs, found through fontconfig;
// nullopt when none is installed.
std::optional<TDialogFontFile> FindDialogFont();

}  // namespace vnrun
