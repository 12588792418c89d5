// The question dialogs every subsystem uses: a message with one button, a
// yes/no and a yes/no/cancel question. Texts are Shift-JIS. They reach the
// screen through the dialog host passed in, which the engine context owns.
#pragma once

#include <string>
#include <string_view>

namespace vnrun {

class TDialogHost;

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
