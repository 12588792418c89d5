/*
 * Converts a CP932 (Shift JIS) code, given as one or two bytes in one number, to a Unicode code
 * point through iconv. Each answer is cached in a 65536-entry table on first lookup; codes above
 * 0xFFFF, and codes that iconv refuses, give 0.
 */
#include "graphics/sjis_code_point.h"

#include <iconv.h>

#include <array>
#include <memory>

namespace vnrun {

namespace {

// Marks a table slot that has not yet been converted.
constexpr char32_t kUnknown = 0xFFFFFFFFu;

class TCodeTable {
 public:
  TCodeTable() {
    converter_ = iconv_open("UTF-32LE", "CP932");
    table_ = std::make_unique<std::array<char32_t, 65536>>();
    table_->fill(kUnknown);
  }
  ~TCodeTable() {
    if (converter_ != reinterpret_cast<iconv_t>(-1)) iconv_close(converter_);
  }
  TCodeTable(const TCodeTable&) = delete;
  TCodeTable& operator=(const TCodeTable&) = delete;

  char32_t Lookup(uint32_t code) {
    if (code > 0xFFFF) return 0;
    char32_t& slot = (*table_)[code];
    if (slot == kUnknown) slot = Convert(code);
    return slot;
  }

 private:
  char32_t Convert(uint32_t code) {
    // Without a converter, only ASCII maps to itself.
    if (converter_ == reinterpret_cast<iconv_t>(-1)) return code < 0x80 ? code : 0;
    char in[2];
    size_t inLeft = 0;
    if (code > 0xFF) {
      // A code above 0xFF is sent high byte first: 0x82A0 goes as 0x82, then 0xA0.
      in[0] = static_cast<char>(code >> 8);
      in[1] = static_cast<char>(code & 0xFF);
      inLeft = 2;
    } else {
      in[0] = static_cast<char>(code);
      inLeft = 1;
    }
    unsigned char out[8] = {};
    char* inPtr = in;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t outLeft = sizeof out;
    // Resets the converter's shift state so no earlier lookup affects this one.
    iconv(converter_, nullptr, nullptr, nullptr, nullptr);
    const size_t done = iconv(converter_, &inPtr, &inLeft, &outPtr, &outLeft);
    // All input must be used, and exactly one 4-byte UTF-32LE unit must come out.
    if (done == static_cast<size_t>(-1) || inLeft != 0 || sizeof out - outLeft != 4) return 0;
    return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | static_cast<uint32_t>(out[3]) << 24);
  }

  iconv_t converter_;
  std::unique_ptr<std::array<char32_t, 65536>> table_;
};

}  // namespace

char32_t SJISCodeToUnicode(uint32_t code) {
  // Built once, on the first call.
  static TCodeTable table;
  return table.Lookup(code);
}

}  // namespace vnrun
