// Swapping the save files of two slots so that no save is ever lost: both
// present, the two names are exchanged in one step (renameat2 with
// RENAME_EXCHANGE); one present, it is renamed into the empty slot. Where
// the file system refuses the exchange, both files are read and each slot
// is rewritten with the other's bytes through a temporary file renamed over
// it, so each slot always holds one whole save.
#pragma once

#include <string_view>

namespace vnrun {

enum class TSlotSwap {
  Done,          // swapped, or moved into the empty slot, or both were empty
  DeleteFailed,  // the first slot could not be replaced: nothing changed
  SwapFailed,    // anything else; no save was lost
};

// Names relative to the game folder ("SaveData\SaveData3.svd").
TSlotSwap SwapSlotFiles(std::string_view first, std::string_view second);

// Tests: take the path of a file system without the exchange.
void ForceSlotSwapFallbackForTests(bool on);

}  // namespace vnrun
