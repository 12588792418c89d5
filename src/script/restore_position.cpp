/*
 * Finds a label again from the possibly shortened name kept in a saved record: an exact lookup
 * first, then the one label name that begins with the normalised stored bytes.
 */
#include "script/restore_position.h"

#include <string>

#include "foundation/sjis.h"
#include "script/reader.h"

namespace vnrun {

int FindRestoredLabel(const TRukReader& reader, std::string_view stored) {
  const int exact = reader.FindLabel(stored);
  if (exact >= 0) return exact;
  const std::string key = NormalizeName(stored);
  // An empty key would begin every name, so it finds nothing.
  if (key.empty()) return -1;
  int found = -1;
  for (size_t i = 0; i < reader.LabelCount(); ++i) {
    const std::string& name = reader.Label(i).Name;
    if (name.compare(0, key.size(), key) != 0) continue;
    // A second prefix match with another name makes the answer ambiguous; repeats of the same name
    // keep the first index.
    if (found >= 0 && reader.Label(static_cast<size_t>(found)).Name != name) return -1;
    if (found < 0) found = static_cast<int>(i);
  }
  return found;
}

}  // namespace vnrun
