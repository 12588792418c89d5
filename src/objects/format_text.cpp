/*
 * Formats one value through a printf-style format: plain text and "%%" are copied, and at most one
 * conversion is allowed, with its flags, width and precision checked before snprintf renders it. A
 * format with no conversion still succeeds, and the result reaches out only when the whole format
 * succeeds.
 */
#include "objects/format_text.h"

#include <cstdio>
#include <cstring>

namespace vnrun {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads up to four digits; false when the number exceeds the limit.
bool ReadNumber(std::string_view f, size_t& i, std::string& spec) {
  int value = 0;
  while (i < f.size() && IsDigit(f[i])) {
    value = value * 10 + (f[i] - '0');
    // Checked after every digit, so a long run of digits fails before value can overflow.
    if (value > kMaxFormatWidth) return false;
    spec += f[i++];
  }
  return true;
}

}  // namespace

bool FormatValue(std::string_view f, const TReturnValue& value, std::string& out) {
  std::string result;
  bool converted = false;
  for (size_t i = 0; i < f.size();) {
    if (f[i] != '%') {
      result += f[i++];
      continue;
    }
    ++i;
    if (i < f.size() && f[i] == '%') {
      result += '%';
      ++i;
      continue;
    }
    // A second conversion fails the whole format.
    if (converted) return false;
    std::string spec = "%";
    while (i < f.size() && std::strchr("-+ #0", f[i]) && f[i] != '\0') spec += f[i++];
    if (!ReadNumber(f, i, spec)) return false;
    if (i < f.size() && f[i] == '.') {
      spec += f[i++];
      if (!ReadNumber(f, i, spec)) return false;
    }
    // A format such as "%5" ends before its conversion letter and fails.
    if (i >= f.size()) return false;
    const char conversion = f[i++];
    if (!std::strchr("diuxXcs", conversion) || conversion == '\0') return false;
    const bool wantsText = conversion == 's';
    // %s needs a non-integer value and every numeric conversion needs an integer; either mismatch
    // fails.
    if (wantsText == (value.Kind == TValueKind::Integer)) return false;
    spec += conversion;
    const std::string text = value.Text();
    int n;
    if (wantsText) {
      // The first pass only measures the length.
      n = std::snprintf(nullptr, 0, spec.c_str(), text.c_str());
    } else if (conversion == 'd' || conversion == 'i' || conversion == 'c') {
      n = std::snprintf(nullptr, 0, spec.c_str(), static_cast<int>(value.Int));
    } else {
      // u, x and X take the value as unsigned.
      n = std::snprintf(nullptr, 0, spec.c_str(), static_cast<unsigned>(value.Int));
    }
    if (n < 0) return false;
    // The +1 lets snprintf write its terminating NUL into the string's own terminator slot.
    std::string piece(static_cast<size_t>(n), '\0');
    if (wantsText) {
      std::snprintf(piece.data(), piece.size() + 1, spec.c_str(), text.c_str());
    } else if (conversion == 'd' || conversion == 'i' || conversion == 'c') {
      std::snprintf(piece.data(), piece.size() + 1, spec.c_str(), static_cast<int>(value.Int));
    } else {
      std::snprintf(piece.data(), piece.size() + 1, spec.c_str(), static_cast<unsigned>(value.Int));
    }
    result += piece;
    converted = true;
  }
  // A failure returns before this point, so out stays unchanged.
  out += result;
  return true;
}

}  // namespace vnrun
