// Finding a saved position again. The reader's saved record keeps a label
// name in a 128-byte field (at most 127 bytes), so a longer label comes back
// cut short; it is still found when exactly one label begins with the
// bytes that were kept.
#pragma once

#include <string_view>

namespace vnrun {

class TRukReader;

// The index of the label of that name; when there is none, the index of
// the single label whose normalised name begins with the stored bytes
// (labels of the same name count once). -1 when none or several match.
int FindRestoredLabel(const TRukReader& reader, std::string_view stored);

}  // namespace vnrun
