// Shift-JIS (code page 932) <-> UTF-8 for the places where engine text meets
// Linux: file names, and whatever the platform layer shows. Converted with
// iconv "CP932", which keeps the backslash a backslash.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vnrun {

// nullopt when the text is not valid Shift-JIS / UTF-8.
std::optional<std::string> TrySJISToUTF8(std::string_view sjis);
std::optional<std::string> TryUTF8ToSJIS(std::string_view utf8);
// As above, but invalid input comes back unchanged.
std::string SJISToUTF8(std::string_view sjis);
std::string UTF8ToSJIS(std::string_view utf8);

}  // namespace vnrun
