/*
 * Converts text between Shift-JIS (CP932) and UTF-8 with iconv. Each thread opens its own
 * descriptor for each direction the first time it meets non-ASCII text, and pure ASCII text is
 * returned as a copy without touching iconv. The Try forms return nullopt when the descriptor
 * could not be opened or the input does not convert. The plain forms fall back to the input bytes
 * unchanged.
 */
#include "foundation/sjis_utf8.h"

#include <iconv.h>

#include <cerrno>

namespace vnrun {

namespace {

// iconv descriptors are costly to open and not shareable across threads, so
// each thread keeps its own pair.
class TConverter {
 public:
  // A failed iconv_open leaves cd_ at (iconv_t)-1; every later Convert on this object then returns
  // nullopt.
  TConverter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~TConverter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  TConverter(const TConverter&) = delete;
  TConverter& operator=(const TConverter&) = delete;

  std::optional<std::string> Convert(std::string_view text) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    // Resets any shift state left by the previous conversion on this reused descriptor.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    // Three output bytes per input byte covers a one-byte half-width katakana becoming three UTF-8
    // bytes. The extra 4 keeps empty input from getting a zero-size buffer.
    std::string out(text.size() * 3 + 4, '\0');
    // iconv's POSIX signature takes char** for the input, so the const is cast away; the input
    // bytes are only read.
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* dst = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
      if (iconv(cd_, &in, &inLeft, &dst, &outLeft) == static_cast<size_t>(-1)) {
        // Only a full output buffer is retried; an invalid or truncated sequence fails the whole
        // call.
        if (errno != E2BIG) return std::nullopt;
        size_t used = out.size() - outLeft;
        out.resize(out.size() * 2);
        // Resizing may move the buffer, so dst is rebuilt from the byte count already written.
        dst = out.data() + used;
        outLeft = out.size() - used;
      }
    }
    out.resize(out.size() - outLeft);
    return out;
  }

 private:
  iconv_t cd_;
};

bool IsASCII(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

std::optional<std::string> TrySJISToUTF8(std::string_view sjis) {
  if (IsASCII(sjis)) return std::string(sjis);
  // Constructed once per thread on first use, so threads never share a descriptor.
  thread_local TConverter converter("UTF-8", "CP932");
  return converter.Convert(sjis);
}

std::optional<std::string> TryUTF8ToSJIS(std::string_view utf8) {
  if (IsASCII(utf8)) return std::string(utf8);
  thread_local TConverter converter("CP932", "UTF-8");
  return converter.Convert(utf8);
}

std::string SJISToUTF8(std::string_view sjis) {
  auto converted = TrySJISToUTF8(sjis);
  return converted ? std::move(*converted) : std::string(sjis);
}

std::string UTF8ToSJIS(std::string_view utf8) {
  auto converted = TryUTF8ToSJIS(utf8);
  return converted ? std::move(*converted) : std::string(utf8);
}

}  // namespace vnrun
