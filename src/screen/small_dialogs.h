// The question dialogs every subsystem uses: a message with one button, a
// yes/no and a yes/no/cancel question. Texts are Shift-JIS. They reach the
// screen through the dialog host passed in, which the engine context owns.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vnrun {

class TDialogHost;

// A placeholder of a dialog text and what it becomes; Word in lower case.
struct TPlaceholder {
  std::string_view Word;
  std::string_view Value;
};
// Replaces every placeholder in one pass, letters compared without case, so a
// replacement is never searched again; where several words match, the first
// of the list wins. A match starts on a character boundary.
std::string ExpandPlaceholders(std::string_view text, std::span<const TPlaceholder> placeholders);

// The caption as shown: an empty caption stands for "%%%app"; every "%%%app"
// (any letter case) becomes the host's application title.
std::string ExpandDialogCaption(const TDialogHost& host, std::string_view caption);
// Every "%%%n" (any letter case) becomes CR LF.
std::string ExpandDialogText(std::string_view text);
// The hot key of a button caption: the one character after its first "(";
// empty without "(" or with nothing after it.
std::string DialogHotKey(std::string_view caption);

// Nothing happens when text is empty.
void ShowMessageDialog(TDialogHost& host, std::string_view caption, std::string_view text,
                       std::string_view okCaption = {});
// 1 yes; 0 no, also when closed otherwise; 1 without a dialog when text is
// empty (callers read a missing question as consent).
int ShowYesNoDialog(TDialogHost& host, std::string_view caption, std::string_view text,
                    std::string_view yesCaption = {}, std::string_view noCaption = {});
// 1 yes; 0 no, also when closed otherwise; -1 cancel; 1 when text is empty.
int ShowYesNoCancelDialog(TDialogHost& host, std::string_view caption, std::string_view text,
                          std::string_view yesCaption = {}, std::string_view noCaption = {},
                          std::string_view cancelCaption = {});

}  // namespace vnrun
