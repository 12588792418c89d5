/*
 * Builds and runs the three-button close question. Captions are expanded for %%%app and %%%n,
 * blank button captions fall back to Yes, No and Cancel, and the host shows the resulting
 * TDialogSpec modally. Execute maps the index of the button the host reports to kExitQuit,
 * kExitToTitle or kExitCancel. ShowAppCloseDialog fills every text from the message table.
 */
#include "shell/exit_dialog.h"

#include "foundation/error_log.h"
#include "screen/small_dialogs.h"

namespace vnrun {

namespace {

// Places of the buttons in the dialog's description.
constexpr int kQuitButton = 0;
// These values are the indices of the buttons in spec_.Buttons, so the order of the list built in
// the constructor must match them.
constexpr int kTitleButton = 1;
constexpr int kCancelButton = 2;

TDialogButton Button(const TDialogHost& host, std::string_view caption, std::string_view fallback) {
  TDialogButton b;
  // A blank caption takes its fallback before expansion, so the fallback goes through the same
  // placeholder pass.
  b.Caption = ExpandExitDialogText(host, caption.empty() ? fallback : caption);
  // The hot key is taken from the caption as shown.
  b.HotKey = DialogHotKey(b.Caption);
  return b;
}

}  // namespace

std::string ExpandExitDialogText(const TDialogHost& host, std::string_view text) {
  const TPlaceholder placeholders[] = {{"%%%app", host.ApplicationTitle()}, {"%%%n", "\n\r"}};
  return ExpandPlaceholders(text, placeholders);
}

TExitDialog::TExitDialog(const TDialogHost& host, std::string_view caption, std::string_view text,
                         std::string_view quitCaption, std::string_view titleCaption, std::string_view cancelCaption) {
  // An empty window caption becomes the application title alone, through the %%%app placeholder.
  spec_.Caption = ExpandExitDialogText(host, caption.empty() ? std::string_view("%%%app") : caption);
  spec_.Text = ExpandExitDialogText(host, text);
  spec_.Buttons = {Button(host, quitCaption, "Yes"), Button(host, titleCaption, "No"),
                   Button(host, cancelCaption, "Cancel")};
  // Hot keys are tested cancel first, so when two captions share a key the cancel button wins.
  spec_.HotKeyOrder = {kCancelButton, kQuitButton, kTitleButton};
  spec_.FocusButton = kCancelButton;
}

int TExitDialog::Execute(TDialogHost& host) {
  // Any index other than 0 or 1 counts as cancel.
  switch (host.Show(spec_).Button) {
    case kQuitButton:
      result_ = kExitQuit;
      break;
    case kTitleButton:
      result_ = kExitToTitle;
      break;
    default:
      result_ = kExitCancel;
      break;
  }
  return result_;
}

int ShowExitDialog(TDialogHost& host, std::string_view caption, std::string_view text, std::string_view quitCaption,
                   std::string_view titleCaption, std::string_view cancelCaption) {
  // No question text means no dialog is shown and the caller is told to quit at once.
  if (text.empty()) return kExitQuit;
  TExitDialog dialog(host, caption, text, quitCaption, titleCaption, cancelCaption);
  return dialog.Execute(host);
}

int ShowAppCloseDialog(TDialogHost& host) {
  // The caption is passed empty so the window shows the application title. The reset text labels
  // the return-to-title button.
  return ShowExitDialog(host, "", MessageText("APPCLOSE_Text"), MessageText("APPCLOSE_Exit"),
                        MessageText("APPCLOSE_Reset"), MessageText("APPCLOSE_Cancel"));
}

}  // namespace vnrun
