/*
 * Maps the memo options onto a generic dialog spec, shows it through the host and turns the host's
 * answer into a result. The memo takes text of any length, and the dialog is never smaller than
 * the form's own size. Button 0, Copy, is the one the host treats as copying.
 */
#include "shell/memo_dialog.h"

#include <algorithm>
#include <limits>

#include "platform/dialog_host.h"
#include "screen/small_dialogs.h"

namespace vnrun {

TMemoDialogResult ShowMemoDialog(TDialogHost& host, const TMemoDialogOptions& options) {
  TDialogSpec spec;
  spec.Caption = ExpandDialogCaption(host, options.Caption);
  spec.Prompt = options.FrameCaption;
  spec.Edit = TDialogEdit::Memo;
  spec.EditText = options.Text;
  spec.ReadOnly = !options.Editable;
  spec.EditLimit = std::numeric_limits<int>::max();
  spec.Width = std::max(options.Width, kMemoFormWidth);
  spec.Height = std::max(options.Height, kMemoFormHeight);
  // Copy at the left; OK and Cancel at fixed distances from the right edge.
  TDialogButton copy, ok, cancel;
  copy.Caption = options.CopyCaption;
  copy.Visible = !options.CopyCaption.empty();
  copy.Left = 8;
  ok.Caption = options.OkCaption;
  ok.Visible = !options.OkCaption.empty();
  ok.LeftFromRight = 278;
  cancel.Caption = options.CancelCaption;
  cancel.Visible = !options.CancelCaption.empty();
  cancel.LeftFromRight = 134;
  spec.Buttons = {copy, ok, cancel};
  spec.CopyButton = 0;
  TDialogAnswer answer = host.Show(spec);
  // Only button 1, OK, confirms. Cancel or any other close gives false, with the memo text as the
  // host returned it.
  return {answer.Button == 1, answer.Text};
}

}  // namespace vnrun
