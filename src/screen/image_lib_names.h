// Name helpers of the image object: texts cut to their record fields and the
// extension games give run-time ("$$$") pictures.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vnrun {

// At most max bytes, never ending inside a two-byte Shift-JIS character.
std::string CutImageText(std::string_view text, size_t max);
// Where the extension's dot is (after the last backslash); npos without one.
size_t ImageExtensionPos(std::string_view name);
// The name with its extension replaced by ext (which begins with ".").
std::string ChangeImageExtension(std::string_view name, std::string_view ext);
// Equal apart from the extension and the letter case.
bool SameImageStem(std::string_view a, std::string_view b);

}  // namespace vnrun
