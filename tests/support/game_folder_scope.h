// A temporary game folder standing in for the process-wide game state, for
// tests that read and write game files.
#pragma once

#include <optional>
#include <string>

#include "foundation/error_log.h"
#include "foundation/game_file.h"
#include "foundation/loose_files.h"
#include "foundation/system_data.h"
#include "foundation/written_files.h"
#include "support/pack_builder.h"

namespace vnrun::test {

// A fresh temporary game folder with writes going into it; the error log,
// the open game files, the game folder, the write location and the settings
// are put back when it goes.
class TGameFolderScope {
 public:
  TGameFolderScope() {
    ResetErrorLogState();
    ResetGameFileState();
    previousFolder_ = GameFolder();
    SetWriteLocationForTests(true);
    SetGameFolder(folder_.Path());
  }
  ~TGameFolderScope() {
    ResetGameFileState();
    ResetErrorLogState();
    SetGameFolder(previousFolder_);
    SetWriteLocationForTests(std::nullopt);
    ConfigDefaults();
  }
  TGameFolderScope(const TGameFolderScope&) = delete;
  TGameFolderScope& operator=(const TGameFolderScope&) = delete;

  TTempFolder folder_;

 private:
  std::string previousFolder_;
};

}  // namespace vnrun::test
