/*
 * Builds the specs of the message, yes/no and yes/no/cancel dialogs and maps the index of the
 * button the host reports to 1, 0 or -1. Captions and texts pass through a one-pass placeholder
 * expansion that walks the Shift-JIS text a character at a time. Button captions fall back to
 * English defaults, and each button's hot key is the character after the first parenthesis of its
 * caption.
 */
#include "screen/small_dialogs.h"

#include "foundation/sjis.h"
#include "platform/dialog_host.h"

namespace vnrun {

namespace {

// Compares word, already lower case, with text at `at`, lowering only ASCII capitals of the text;
// requires at <= text.size(), which the loop in ExpandPlaceholders keeps.
bool MatchesNoCase(std::string_view text, size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    char c = text[at + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

// Expansion with a single placeholder; word must be passed in lower case, as ExpandPlaceholders
// requires.
std::string ReplaceNoCase(std::string_view text, std::string_view word, std::string_view by) {
  const TPlaceholder one[] = {{word, by}};
  return ExpandPlaceholders(text, one);
}

// An empty caption takes the English default, and the hot key is read from whichever caption is
// used, so "OK" gets none while "Yes(Y)" gets "Y".
TDialogButton Button(std::string_view caption, std::string_view fallback) {
  TDialogButton b;
  b.Caption = caption.empty() ? std::string(fallback) : std::string(caption);
  b.HotKey = DialogHotKey(b.Caption);
  return b;
}

// The caption and text every dialog here shares; the caller adds the buttons.
TDialogSpec Question(const TDialogHost& host, std::string_view caption, std::string_view text) {
  TDialogSpec spec;
  spec.Caption = ExpandDialogCaption(host, caption);
  spec.Text = ExpandDialogText(text);
  return spec;
}

}  // namespace

// Matches start on character boundaries only, so the trail byte of a
// two-byte character never begins one.
std::string ExpandPlaceholders(std::string_view text, std::span<const TPlaceholder> placeholders) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const TPlaceholder* hit = nullptr;
    for (const TPlaceholder& p : placeholders)
      if (!p.Word.empty() && MatchesNoCase(text, i, p.Word)) {
        hit = &p;
        break;
      }
    if (hit) {
      out += hit->Value;
      i += hit->Word.size();
      continue;
    }
    // No placeholder starts here, so one whole character is copied: two bytes when this is a lead
    // byte with a byte after it, keeping the next test on a boundary. A lead byte at the very end
    // is copied alone.
    size_t n = IsMBCSLeadByte(text[i]) && i + 1 < text.size() ? 2 : 1;
    out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

std::string ExpandDialogCaption(const TDialogHost& host, std::string_view caption) {
  // An empty caption becomes just the application title.
  return ReplaceNoCase(caption.empty() ? std::string_view("%%%app") : caption, "%%%app", host.ApplicationTitle());
}

std::string ExpandDialogText(std::string_view text) { return ReplaceNoCase(text, "%%%n", "\r\n"); }

std::string DialogHotKey(std::string_view caption) {
  // "(" is never the trail byte of a two-byte character, so a plain search
  // finds the first real one.
  size_t open = caption.find('(');
  if (open == std::string_view::npos || open + 1 >= caption.size()) return {};
  // For "Save(S)" open is 4 and the key is "S"; a lead byte followed by another byte gives the
  // whole two-byte character.
  size_t n = IsMBCSLeadByte(caption[open + 1]) && open + 2 < caption.size() ? 2 : 1;
  return std::string(caption.substr(open + 1, n));
}

void ShowMessageDialog(TDialogHost& host, std::string_view caption, std::string_view text, std::string_view okCaption) {
  // An empty text shows no dialog at all.
  if (text.empty()) return;
  TDialogSpec spec = Question(host, caption, text);
  spec.Buttons = {Button(okCaption, "OK")};
  spec.HotKeyOrder = {0};
  host.Show(spec);
}

int ShowYesNoDialog(TDialogHost& host, std::string_view caption, std::string_view text, std::string_view yesCaption,
                    std::string_view noCaption) {
  // An empty text counts as yes, and no dialog is shown.
  if (text.empty()) return 1;
  TDialogSpec spec = Question(host, caption, text);
  spec.Buttons = {Button(yesCaption, "Yes"), Button(noCaption, "No")};
  spec.HotKeyOrder = {1, 0};  // no before yes
  // Button 0 is yes; any other result, including a dialog closed without a button, maps to 0.
  return host.Show(spec).Button == 0 ? 1 : 0;
}

int ShowYesNoCancelDialog(TDialogHost& host, std::string_view caption, std::string_view text,
                          std::string_view yesCaption, std::string_view noCaption, std::string_view cancelCaption) {
  if (text.empty()) return 1;
  TDialogSpec spec = Question(host, caption, text);
  spec.Buttons = {Button(yesCaption, "Yes"), Button(noCaption, "No"), Button(cancelCaption, "Cancel")};
  spec.HotKeyOrder = {1, 0, 2};  // no, then yes, then cancel
  // Index 0 is yes and 2 is cancel; every other result, including closing without a choice, is no.
  switch (host.Show(spec).Button) {
    case 0:
      return 1;
    case 2:
      return -1;
    default:
      return 0;
  }
}

}  // namespace vnrun
