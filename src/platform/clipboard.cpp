#include "platform/clipboard.h"

#include "foundation/sjis.h"
#include "foundation/sjis_utf8.h"
#include "platform/dialog_host.h"

namespace vnrun {

namespace {

// Character by character, for a text that does not convert whole: what no
// Unicode character stands for (a lone lead byte, an unassigned code) is
// dropped, so the desktop never receives broken UTF-8.
std::string SJISCharsToUTF8(std::string_view sjis) {
  std::string out;
  for (size_t i = 0; i < sjis.size();) {
    const size_t n = IsMBCSLeadByte(sjis[i]) && i + 1 < sjis.size() ? 2 : 1;
    if (auto utf8 = TrySJISToUTF8(sjis.substr(i, n))) out += *utf8;
    i += n;
  }
  return out;
}

}  // namespace

bool TClipboard::SetText(std::string_view sjis) {
  auto utf8 = TrySJISToUTF8(sjis);
  return WriteUTF8(utf8 ? *utf8 : SJISCharsToUTF8(sjis));
}

std::string TClipboard::Text() {
  const std::string utf8 = ReadUTF8();
  if (auto sjis = TryUTF8ToSJIS(utf8)) return *sjis;
  return TypedTextToSJIS(utf8);
}

}  // namespace vnrun
