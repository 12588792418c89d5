/*
 * Byte-level helpers for image names that step over two-byte Shift-JIS characters, so a trail byte
 * is never taken for a cut point, a backslash or a dot.
 */
#include "screen/image_lib_names.h"

#include "foundation/sjis.h"

namespace vnrun {

std::string CutImageText(std::string_view text, size_t max) {
  size_t end = 0;
  while (end < text.size()) {
    const size_t step = IsMBCSLeadByte(text[end]) && end + 1 < text.size() ? 2 : 1;
    if (end + step > max) break;
    end += step;
  }
  return std::string(text.substr(0, end));
}

// A backslash forgets any earlier dot, so "a.b\c" has no extension and gives npos.
size_t ImageExtensionPos(std::string_view name) {
  size_t dot = std::string_view::npos;
  for (size_t i = 0; i < name.size(); ++i) {
    if (IsMBCSLeadByte(name[i]) && i + 1 < name.size()) {
      ++i;
    } else if (name[i] == '\\') {
      dot = std::string_view::npos;
    } else if (name[i] == '.') {
      dot = i;
    }
  }
  return dot;
}

// Without an extension the dot position is npos, so ext is appended to the whole name.
std::string ChangeImageExtension(std::string_view name, std::string_view ext) {
  const size_t dot = ImageExtensionPos(name);
  return std::string(name.substr(0, dot)) + std::string(ext);
}

bool SameImageStem(std::string_view a, std::string_view b) {
  return LowerCaseMBCS(a.substr(0, ImageExtensionPos(a))) == LowerCaseMBCS(b.substr(0, ImageExtensionPos(b)));
}

}  // namespace vnrun
