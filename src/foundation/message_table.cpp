/*
 * Keeps one process-wide message string list, built on first use, and refills a string list from a
 * stream, replacing its old contents; a null stream leaves the list as it was.
 */
#include "foundation/error_log.h"
#include "foundation/stream.h"

namespace vnrun {

TStringList& GMessageTable() {
  static TStringList table;
  return table;
}

std::string MessageText(std::string_view key) { return GMessageTable().Value(key); }

void LoadStringsFromStream(TStringList& list, TStream* stream) {
  if (!stream) return;
  list.Clear();
  list.LoadFromStream(*stream);
}

}  // namespace vnrun
