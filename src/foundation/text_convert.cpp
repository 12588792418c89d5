/*
 * Converts script texts between bytes and hexadecimal, reduces bytes to a 16-bit CRC shown as four
 * hex digits, and swaps Shift-JIS characters between half-width and full-width forms. The width
 * conversions rest on paired tables: entry k of a one-byte table matches bytes 2k and 2k+1 of its
 * two-byte partner, so an index found in one table picks the answer in the other. Both width walks
 * step over two-byte characters by their lead byte, so a trail byte is never read as a character
 * of its own.
 */
#include "foundation/text_convert.h"

#include <cstdint>

#include "foundation/sjis.h"

namespace vnrun {

namespace {

// Shift-JIS tables (UTF-8 spelling in the comments).
// kHalfTable: one byte per entry
//    abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜｦﾝｧｨｩｪｫｯｬｭｮ1234567890-^\\!"#$%&()=~|@[`{;:]+*},./<>?_'
constexpr char kHalfTable[] =
    "\x20\x61\x62\x63\x64\x65\x66\x67\x68\x69\x6A\x6B\x6C\x6D\x6E\x6F\x70\x71\x72\x73\x74\x75\x76\x77\x78\x79\x7A\x41"
    "\x42\x43\x44\x45"
    "\x46\x47\x48\x49\x4A\x4B\x4C\x4D\x4E\x4F\x50\x51\x52\x53\x54\x55\x56\x57\x58\x59\x5A\xB1\xB2\xB3\xB4\xB5\xB6\xB7"
    "\xB8\xB9\xBA\xBB"
    "\xBC\xBD\xBE\xBF\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF\xD0\xD1\xD2\xD3\xD4\xD5\xD6\xD7"
    "\xD8\xD9\xDA\xDB"
    "\xDC\xA6\xDD\xA7\xA8\xA9\xAA\xAB\xAF\xAC\xAD\xAE\x31\x32\x33\x34\x35\x36\x37\x38\x39\x30\x2D\x5E\x5C\x21\x22\x23"
    "\x24\x25\x26\x28"
    "\x29\x3D\x7E\x7C\x40\x5B\x60\x7B\x3B\x3A\x5D\x2B\x2A\x7D\x2C\x2E\x2F\x3C\x3E\x3F\x5F\x27";

// kFullTable: two bytes per entry, entry k matching entry k of kHalfTable
//   　ａｂｃｄｅｆｇｈｉｊｋｌｍｎｏｐｑｒｓｔｕｖｗｘｙｚＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワヲンァィゥェォッャュョ１２３４５６７８９０－＾￥！”＃＄％＆（）＝～｜＠［‘｛；：］＋＊｝、．／＜＞？＿’
constexpr char kFullTable[] =
    "\x81\x40\x82\x81\x82\x82\x82\x83\x82\x84\x82\x85\x82\x86\x82\x87\x82\x88\x82\x89\x82\x8A\x82\x8B\x82\x8C\x82\x8D"
    "\x82\x8E\x82\x8F"
    "\x82\x90\x82\x91\x82\x92\x82\x93\x82\x94\x82\x95\x82\x96\x82\x97\x82\x98\x82\x99\x82\x9A\x82\x60\x82\x61\x82\x62"
    "\x82\x63\x82\x64"
    "\x82\x65\x82\x66\x82\x67\x82\x68\x82\x69\x82\x6A\x82\x6B\x82\x6C\x82\x6D\x82\x6E\x82\x6F\x82\x70\x82\x71\x82\x72"
    "\x82\x73\x82\x74"
    "\x82\x75\x82\x76\x82\x77\x82\x78\x82\x79\x83\x41\x83\x43\x83\x45\x83\x47\x83\x49\x83\x4A\x83\x4C\x83\x4E\x83\x50"
    "\x83\x52\x83\x54"
    "\x83\x56\x83\x58\x83\x5A\x83\x5C\x83\x5E\x83\x60\x83\x63\x83\x65\x83\x67\x83\x69\x83\x6A\x83\x6B\x83\x6C\x83\x6D"
    "\x83\x6E\x83\x71"
    "\x83\x74\x83\x77\x83\x7A\x83\x7D\x83\x7E\x83\x80\x83\x81\x83\x82\x83\x84\x83\x86\x83\x88\x83\x89\x83\x8A\x83\x8B"
    "\x83\x8C\x83\x8D"
    "\x83\x8F\x83\x92\x83\x93\x83\x40\x83\x42\x83\x44\x83\x46\x83\x48\x83\x62\x83\x83\x83\x85\x83\x87\x82\x50\x82\x51"
    "\x82\x52\x82\x53"
    "\x82\x54\x82\x55\x82\x56\x82\x57\x82\x58\x82\x4F\x81\x7C\x81\x4F\x81\x8F\x81\x49\x81\x68\x81\x94\x81\x90\x81\x93"
    "\x81\x95\x81\x69"
    "\x81\x6A\x81\x81\x81\x60\x81\x62\x81\x97\x81\x6D\x81\x65\x81\x6F\x81\x47\x81\x46\x81\x6E\x81\x7B\x81\x96\x81\x70"
    "\x81\x41\x81\x44"
    "\x81\x5E\x81\x83\x81\x84\x81\x48\x81\x51\x81\x66";

// kVoicedBase: half-width kana that take the voicing mark
//   ｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾊﾋﾌﾍﾎ
constexpr char kVoicedBase[] = "\xB6\xB7\xB8\xB9\xBA\xBB\xBC\xBD\xBE\xBF\xC0\xC1\xC2\xC3\xC4\xCA\xCB\xCC\xCD\xCE";

// kVoiced: their voiced full-width forms
//   ガギグゲゴザジズゼゾダヂヅデドバビブベボ
constexpr char kVoiced[] =
    "\x83\x4B\x83\x4D\x83\x4F\x83\x51\x83\x53\x83\x55\x83\x57\x83\x59\x83\x5B\x83\x5D\x83\x5F\x83\x61\x83\x64\x83\x66"
    "\x83\x68\x83\x6F"
    "\x83\x72\x83\x75\x83\x78\x83\x7B";

// kSemiBase: half-width kana that take the semi-voicing mark
//   ﾊﾋﾌﾍﾎ
constexpr char kSemiBase[] = "\xCA\xCB\xCC\xCD\xCE";

// kSemiVoiced: their semi-voiced full-width forms
//   パピプペポ
constexpr char kSemiVoiced[] = "\x83\x70\x83\x73\x83\x76\x83\x79\x83\x7C";

// kVoicedFull: voiced full-width kana
//   ガギグゲゴザジズゼゾダヂヅデドバビブベボパピプペポ
constexpr char kVoicedFull[] =
    "\x83\x4B\x83\x4D\x83\x4F\x83\x51\x83\x53\x83\x55\x83\x57\x83\x59\x83\x5B\x83\x5D\x83\x5F\x83\x61\x83\x64\x83\x66"
    "\x83\x68\x83\x6F"
    "\x83\x72\x83\x75\x83\x78\x83\x7B\x83\x70\x83\x73\x83\x76\x83\x79\x83\x7C";

// kVoicedHalf: their half-width spellings, two bytes each
//   ｶﾞｷﾞｸﾞｹﾞｺﾞｻﾞｼﾞｽﾞｾﾞｿﾞﾀﾞﾁﾞﾂﾞﾃﾞﾄﾞﾊﾞﾋﾞﾌﾞﾍﾞﾎﾞﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ
constexpr char kVoicedHalf[] =
    "\xB6\xDE\xB7\xDE\xB8\xDE\xB9\xDE\xBA\xDE\xBB\xDE\xBC\xDE\xBD\xDE\xBE\xDE\xBF\xDE\xC0\xDE\xC1\xDE\xC2\xDE\xC3\xDE"
    "\xC4\xDE\xCA\xDE"
    "\xCB\xDE\xCC\xDE\xCD\xDE\xCE\xDE\xCA\xDF\xCB\xDF\xCC\xDF\xCD\xDF\xCE\xDF";

// The asserts keep each pair of tables in step; an entry added to one table alone would shift
// every later index and no longer compile.
constexpr size_t kTableEntries = sizeof kHalfTable - 1;
static_assert(sizeof kFullTable - 1 == 2 * kTableEntries);
static_assert(sizeof kVoiced - 1 == 2 * (sizeof kVoicedBase - 1));
static_assert(sizeof kSemiVoiced - 1 == 2 * (sizeof kSemiBase - 1));
static_assert(sizeof kVoicedHalf == sizeof kVoicedFull);

constexpr char kFullSpace[] = "\x81\x40";   // "　"
constexpr uint8_t kVoicingMark = 0xDE;      // "ﾞ"
constexpr uint8_t kSemiVoicingMark = 0xDF;  // "ﾟ"

// Index of the one-byte character in a one-byte table, or -1.
int FindByte(std::string_view table, char c) {
  size_t i = table.find(c);
  return i == std::string_view::npos ? -1 : static_cast<int>(i);
}

// Index of the two-byte character in a table of two-byte entries, or -1.
int FindPair(std::string_view table, char lead, char trail) {
  // Steps two bytes at a time so that a match only starts on an entry boundary; a trail byte
  // followed by the next entry's lead byte is never taken for a character.
  for (size_t i = 0; i + 1 < table.size(); i += 2) {
    if (table[i] == lead && table[i + 1] == trail) return static_cast<int>(i / 2);
  }
  return -1;
}

char HexDigit(unsigned v) { return "0123456789ABCDEF"[v & 15]; }

unsigned HexValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  // Any other character counts as 0, so malformed digits decode without error.
  return 0;
}

}  // namespace

std::string HexEncode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    // Low nibble first: byte 0x3A gives "A3".
    out += HexDigit(b);
    out += HexDigit(b >> 4);
  }
  return out;
}

std::string HexDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 2);
  // A final unpaired character is dropped; "A3" gives back 0x3A.
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    out += static_cast<char>(HexValue(text[i]) | (HexValue(text[i + 1]) << 4));
  }
  return out;
}

std::string HexConvert(std::string_view text, bool decode) { return decode ? HexDecode(text) : HexEncode(text); }

std::string CRC16Hex(std::string_view bytes) {
  // Bit i of reg holds register r(15 - i): r0 is the top bit, r15 the lowest.
  uint16_t reg = 0;
  for (char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    // Feeds each byte least significant bit first; the bit shifted out is the feedback, XORed with
    // the input bit into the top bit and into bits 10 and 3 after the shift.
    for (int bit = 0; bit < 8; ++bit) {
      const unsigned b = (byte >> bit) & 1;
      const unsigned f = reg & 1;  // r15
      reg = static_cast<uint16_t>(reg >> 1);
      if (f) reg ^= (1u << 10) | (1u << 3);  // into the new r5 and r12
      if (b ^ f) reg |= 0x8000;              // the new r0
    }
  }
  std::string out(4, '0');
  // Top nibble first: reg 0x1A2F gives "1A2F".
  for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = HexDigit(reg >> (12 - 4 * i));
  return out;
}

// Every result character is two bytes; a one-byte character found in no table becomes a full-width
// space, and a kana followed by a voicing or semi-voicing mark merges with it into one voiced
// form.
std::string ToFullWidth(std::string_view text) {
  const std::string_view half(kHalfTable, sizeof kHalfTable - 1);
  const std::string_view voicedBase(kVoicedBase, sizeof kVoicedBase - 1);
  const std::string_view semiBase(kSemiBase, sizeof kSemiBase - 1);
  std::string out;
  out.reserve(text.size() * 2);
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (IsMBCSLeadByte(c)) {
      // A lead byte at the very end is copied alone rather than reading past the text.
      const size_t len = i + 1 < text.size() ? 2 : 1;
      out.append(text.substr(i, len));
      i += len;
      continue;
    }
    // 0 stands for no next byte; it equals neither mark, so the last byte always takes the plain
    // lookup.
    const uint8_t next = i + 1 < text.size() ? static_cast<uint8_t>(text[i + 1]) : 0;
    int k;
    // Index k in the base list picks the two bytes at 2k of the voiced list; for k = 3 those are
    // bytes 6 and 7, and the mark is used up with its kana.
    if (next == kVoicingMark && (k = FindByte(voicedBase, c)) >= 0) {
      out.append(kVoiced + 2 * k, 2);
      i += 2;
    } else if (next == kSemiVoicingMark && (k = FindByte(semiBase, c)) >= 0) {
      out.append(kSemiVoiced + 2 * k, 2);
      i += 2;
    } else {
      // A mark that follows no listed kana is not in the half table either, and so turns into a
      // full-width space.
      k = FindByte(half, c);
      out.append(k >= 0 ? kFullTable + 2 * k : kFullSpace, 2);
      ++i;
    }
  }
  return out;
}

// Mirrors ToFullWidth: one-byte characters pass through, and each two-byte character becomes its
// one-byte form, a kana plus voicing mark, or a space when no table holds it.
std::string ToHalfWidth(std::string_view text) {
  const std::string_view full(kFullTable, sizeof kFullTable - 1);
  const std::string_view voicedFull(kVoicedFull, sizeof kVoicedFull - 1);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (!IsMBCSLeadByte(c)) {
      out += c;
      ++i;
      continue;
    }
    // A lead byte cut off by the end of the text matches no table entry.
    const char trail = i + 1 < text.size() ? text[i + 1] : '\0';
    int k;
    // Voiced forms answer with two bytes, kana then mark: pair index k selects bytes 2k and 2k+1
    // of kVoicedHalf.
    if ((k = FindPair(voicedFull, c, trail)) >= 0) {
      out.append(kVoicedHalf + 2 * k, 2);
    } else if ((k = FindPair(full, c, trail)) >= 0) {
      // Pair index k of the full table is byte k of the half table.
      out += kHalfTable[k];
    } else {
      out += ' ';
    }
    // A truncated lead byte advances one byte and has already become a space.
    i += i + 1 < text.size() ? 2 : 1;
  }
  return out;
}

}  // namespace vnrun
