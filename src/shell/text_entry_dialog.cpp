/*
 * Builds a one-line edit dialog from the options, shows it through the host, and returns whether
 * button 0 closed it together with the final edit text.
 */
#include "shell/text_entry_dialog.h"

#include "platform/dialog_host.h"
#include "screen/small_dialogs.h"
#include "shell/dialog_messages.h"

namespace vnrun {

TTextEntryResult ShowTextEntryDialog(TDialogHost& host, const TTextEntryOptions& options) {
  TDialogSpec spec;
  spec.Caption = ExpandDialogCaption(host, options.Caption);
  spec.Prompt = ExpandDialogText(options.Prompt);
  spec.Edit = TDialogEdit::Line;
  spec.EditText = options.Text;
  TDialogButton ok, cancel;
  ok.Caption = options.OkCaption;
  ok.Visible = options.OkVisible;
  // An empty cancel caption falls back to kCancel.
  cancel.Caption = options.CancelCaption.empty() ? std::string(dialog_msg::kCancel) : options.CancelCaption;
  spec.Buttons = {ok, cancel};
  // Enter confirms even when the OK button is hidden.
  spec.EnterButton = 0;
  TDialogAnswer answer = host.Show(spec);
  return {answer.Button == 0, answer.Text};
}

}  // namespace vnrun
