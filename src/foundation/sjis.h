// Walking Shift-JIS (code page 932) text character by character, and the
// name normalisation used before every lookup and comparison of names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vnrun {

// Selects the lower-casing rule of NormalizeName: on, ASCII letters only
// (LowerCaseMBCS); off, the locale rule. Starts on; start-up sets it from the
// game settings.
extern bool NormalizeNameMBCS;

// True for 0x81..0x9F and 0xE0..0xFF: the byte starts a two-byte character.
constexpr bool IsMBCSLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || b >= 0xE0; }
inline bool IsMBCSLeadByte(char c) { return IsMBCSLeadByte(static_cast<uint8_t>(c)); }

// Number of characters; a lead byte and its follower count as one.
int MBCSLength(std::string_view text);
// Characters first .. first+count-1 (numbered from 1).
std::string MBCSCopy(std::string_view text, int first, int count);
// Character number (from 1) of the first occurrence of sub that starts on a
// character boundary; 0 when absent.
int MBCSPos(std::string_view text, std::string_view sub);

// The longest prefix of text of at most maxBytes bytes that ends on a whole
// Shift-JIS character, for fields of fixed size.
std::string_view CutMBCSBytes(std::string_view text, size_t maxBytes);
// ASCII A..Z to a..z; both bytes of every two-byte character are kept.
std::string LowerCaseMBCS(std::string_view text);
// LowerCaseMBCS(a) == LowerCaseMBCS(b), without making either.
bool SameTextMBCS(std::string_view a, std::string_view b);
// The lower-cased form every lookup of data, label and variable names uses.
std::string NormalizeName(std::string_view text);
// Case-insensitive order of the two normalised names (negative, 0, positive).
int CompareNames(std::string_view a, std::string_view b);
// "TRUE"/"FALSE" in any case, else the default.
bool StrToBoolDef(std::string_view text, bool def);
// Sum of byte * (position and 255), positions from 1.
uint32_t StringHash(std::string_view text);
// The first up to four bytes, each and 127, first byte lowest.
uint32_t StringKey4(std::string_view text);

}  // namespace vnrun
