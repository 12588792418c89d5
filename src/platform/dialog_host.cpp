/*
 * Holds the dialog layer's shared helpers. They guard the while-open work against running inside
 * itself, match typed characters to button hot keys, and convert typed UTF-8 to Shift-JIS within a
 * byte limit. They also turn dialog text into UTF-8 with LF line breaks, falling back to a
 * per-character conversion when the whole text fails.
 */
#include "platform/dialog_host.h"

#include <cstdlib>

#include "foundation/sjis.h"
#include "foundation/sjis_utf8.h"

namespace vnrun {

namespace {

char UpperASCII(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameHotKey(std::string_view a, std::string_view b) {
  // An empty hot key never matches, so such a button cannot be pressed by typing.
  if (a.size() != b.size() || a.empty()) return false;
  // Only single-byte characters fold case; two-byte Shift-JIS keys must match exactly.
  if (a.size() == 1) return UpperASCII(a[0]) == UpperASCII(b[0]);
  return a == b;
}

// Bytes of the UTF-8 character that starts with lead; 1 for a stray byte.
size_t UTF8Length(unsigned char lead) {
  // Continuation bytes, C0–C1 and F5–FF count as 1, so the caller steps past them one byte at a
  // time.
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

}  // namespace

void TDialogHost::RunWhileOpen() {
  if (!whileOpen_ || inWhileOpen_) return;
  struct TGuard {
    bool& Flag;
    // The destructor clears the flag even if the work throws.
    explicit TGuard(bool& flag) : Flag(flag) { Flag = true; }
    ~TGuard() { Flag = false; }
  } guard(inWhileOpen_);
  // A copy: the work may replace itself.
  const std::function<void()> work = whileOpen_;
  work();
}

int HotKeyButton(const TDialogSpec& spec, std::string_view sjisChar) {
  for (int index : spec.HotKeyOrder) {
    // Out-of-range indices in HotKeyOrder are skipped instead of failing.
    if (index < 0 || index >= static_cast<int>(spec.Buttons.size())) continue;
    const TDialogButton& b = spec.Buttons[index];
    if (b.Visible && SameHotKey(b.HotKey, sjisChar)) return index;
  }
  return -1;
}

std::string TypedCharToSJIS(std::string_view utf8Char) {
  if (utf8Char.empty()) return {};
  auto sjis = TryUTF8ToSJIS(utf8Char);
  // A lone byte of a broken sequence converts to nothing useful either.
  if (!sjis || sjis->empty()) return {};
  return *sjis;
}

std::string TypedTextToSJIS(std::string_view utf8, size_t limit) {
  std::string out;
  size_t i = 0;
  while (i < utf8.size()) {
    size_t n = UTF8Length(static_cast<unsigned char>(utf8[i]));
    // A character cut off at the end of the input ends the conversion.
    if (i + n > utf8.size()) break;
    std::string sjis = TypedCharToSJIS(utf8.substr(i, n));
    i += n;
    if (sjis.empty()) continue;
    // Stops rather than skipping ahead: with limit 3, "aあb" gives "a" plus two bytes, and "b"
    // would make 4.
    if (out.size() + sjis.size() > limit) break;
    out += sjis;
  }
  return out;
}

std::string DialogTextToUTF8(std::string_view sjis) {
  std::string lines;
  lines.reserve(sjis.size());
  for (size_t i = 0; i < sjis.size(); ++i) {
    char c = sjis[i];
    // Either two-byte pair becomes one LF; a lone LF passes through the else branch.
    if ((c == '\r' && i + 1 < sjis.size() && sjis[i + 1] == '\n') ||
        (c == '\n' && i + 1 < sjis.size() && sjis[i + 1] == '\r')) {
      lines += '\n';
      ++i;
    } else if (c == '\r') {
      lines += '\n';
    } else {
      lines += c;
      // The trail byte is copied without being tested as a line break.
      if (IsMBCSLeadByte(c) && i + 1 < sjis.size()) lines += sjis[++i];
    }
  }
  if (auto whole = TrySJISToUTF8(lines)) return *whole;
  // A damaged text still shows: character by character, '?' for what fails.
  std::string out;
  for (size_t i = 0; i < lines.size();) {
    // A lead byte with nothing after it is tried on its own.
    size_t n = IsMBCSLeadByte(lines[i]) && i + 1 < lines.size() ? 2 : 1;
    auto one = TrySJISToUTF8(std::string_view(lines).substr(i, n));
    out += one ? *one : std::string("?");
    i += n;
  }
  return out;
}

bool DialogTraceRequested() {
  const char* v = std::getenv("VNRUN_DIALOG_TRACE");
  // Empty or "0" leaves the trace off.
  return v && *v && std::string_view(v) != "0";
}

}  // namespace vnrun
