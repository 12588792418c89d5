// Splitting a line into fields: Shift-JIS aware, honouring double quotes and
// ({[ nesting; CR LF always ends a field.
#pragma once

#include <string_view>

#include "foundation/string_list.h"

namespace vnrun {

// delimiter: one character (one byte, or a lead byte and its follower).
TStringList SplitString(std::string_view delimiter, std::string_view text, bool skipBlanks, bool stopAtComment,
                        int minCount);

}  // namespace vnrun
