// TExitDialog: the question asked when the main window is closed, with three
// answers: quit, return to the title, or cancel.
#pragma once

#include <string>
#include <string_view>

#include "platform/dialog_host.h"

namespace vnrun {

// Results of ShowExitDialog.
inline constexpr int kExitQuit = 1;
inline constexpr int kExitToTitle = 0;
inline constexpr int kExitCancel = -1;

// Every "%%%app" becomes the application title and every "%%%n" a line feed
// followed by a carriage return, letters in any case.
std::string ExpandExitDialogText(const TDialogHost& host, std::string_view text);

class TExitDialog {
 public:
  // Empty captions stand for "%%%app", "Yes", "No" and "Cancel".
  TExitDialog(const TDialogHost& host, std::string_view caption, std::string_view text, std::string_view quitCaption,
              std::string_view titleCaption, std::string_view cancelCaption);

  // What the host is asked to show: buttons quit, title, cancel; the cancel
  // button has the focus; a typed hot key is tested against cancel, then
  // quit, then the title button.
  const TDialogSpec& Spec() const { return spec_; }
  // Shows the dialog modally; kExitQuit, kExitToTitle or kExitCancel (also
  // when the dialog was closed otherwise).
  int Execute(TDialogHost& host);
  int Result() const { return result_; }

 private:
  TDialogSpec spec_;
  int result_ = kExitCancel;
};

// 1 without a dialog when text is empty; otherwise the answer of the exit
// dialog.
int ShowExitDialog(TDialogHost& host, std::string_view caption, std::string_view text, std::string_view quitCaption,
                   std::string_view titleCaption, std::string_view cancelCaption);

// The exit dialog with the main window's texts from the message table
// ("APPCLOSE_Text", "APPCLOSE_Exit", "APPCLOSE_Reset", "APPCLOSE_Cancel")
// under the application title.
int ShowAppCloseDialog(TDialogHost& host);

}  // namespace vnrun
