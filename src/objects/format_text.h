// The formatting of the fmt command. A script's format text never reaches
// the C library as it stands: it is parsed here and only a conversion that
// fits the value is applied.
#pragma once

#include <string>
#include <string_view>

#include "script/return_value.h"

namespace vnrun {

// The widest field or precision a format may ask for.
inline constexpr int kMaxFormatWidth = 1024;

// Applies a format of at most one conversion ('%', flags "-+ #0", a width,
// '.' and a precision, then one of d i u x X c s; "%%" is a percent sign)
// to value, with literal text around it. d i u x X c need an integer value,
// s a value of any other kind. False, with out untouched, for a malformed
// format, a second conversion or a conversion that does not fit.
bool FormatValue(std::string_view format, const TReturnValue& value, std::string& out);

}  // namespace vnrun
