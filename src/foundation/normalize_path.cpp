/*
 * Turns a path into one backslash form and cancels each name followed by "..". Two-byte characters
 * are copied whole, so a trailing byte that equals a slash is never taken for a separator.
 */
#include <string>
#include <vector>

#include "foundation/game_file.h"
#include "foundation/sjis.h"

namespace vnrun {

std::string NormalizePath(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  bool lastWasSeparator = false;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    // A lead byte with a byte after it is copied as a pair. A lead byte at the very end is handled
    // as a single byte.
    if (IsMBCSLeadByte(c) && i + 1 < name.size()) {
      out += c;
      out += name[++i];
      lastWasSeparator = false;
      continue;
    }
    if (c == '/') c = '\\';
    if (c == '\\') {
      // A leading separator goes, and runs of separators collapse to one.
      if (out.empty() || lastWasSeparator) continue;
      lastWasSeparator = true;
    } else {
      lastWasSeparator = false;
    }
    out += c;
  }
  // Most paths hold no ".." and return here: for example, "/a//b" gives "a\b".
  if (out.find("..") == std::string::npos) return out;

  // Split at separators outside two-byte characters and cancel "part\..".
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < out.size(); ++i) {
    if (IsMBCSLeadByte(out[i]) && i + 1 < out.size()) {
      parts.back() += out[i];
      parts.back() += out[++i];
    } else if (out[i] == '\\') {
      parts.emplace_back();
    } else {
      parts.back() += out[i];
    }
  }
  size_t i = 0;
  while (i < parts.size()) {
    // A ".." at the start or after another ".." stays. For "a\b\..\..\c", the first pass erases b
    // and "..", leaving [a, .., c], then a and "..", leaving "c".
    if (i >= 1 && parts[i] == ".." && parts[i - 1] != "..") {
      parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(i - 1),
                  parts.begin() + static_cast<std::ptrdiff_t>(i + 1));
      i = i - 1;
    } else {
      ++i;
    }
  }
  std::string joined;
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) joined += '\\';
    joined += parts[k];
  }
  return joined;
}

}  // namespace vnrun
