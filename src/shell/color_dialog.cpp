/*
 * Builds a one-off form with a colour button, an OK button and a same-line cancel button, shows it
 * through the host and reads the picker back only on Ok.
 */
#include "shell/color_dialog.h"

#include "platform/dialog_host.h"
#include "platform/form.h"
#include "shell/dialog_messages.h"

namespace vnrun {

std::optional<uint32_t> ShowColorDialog(TDialogHost& host, uint32_t color) {
  TForm form;
  form.Caption = dialog_msg::kColorTitle;
  TFormControl& picker = form.Add(TFormControlKind::ColorButton, "Color", dialog_msg::kColorLabel);
  // The top byte is dropped both ways, so 0xFF123456 comes back as 0x123456.
  picker.Color = color & 0xFFFFFFu;
  form.Add(TFormControlKind::Button, "OKButton", "OK").OnClick = [](TForm& f, TFormControl&) {
    f.Close(TFormResult::Ok);
  };
  TFormControl& cancel = form.Add(TFormControlKind::Button, "CancelButton", dialog_msg::kCancel);
  cancel.SameLine = true;
  cancel.OnClick = [](TForm& f, TFormControl&) { f.Close(TFormResult::Cancel); };
  if (host.ShowForm(form) != TFormResult::Ok) return std::nullopt;
  return form.Control("Color").Color & 0xFFFFFFu;
}

}  // namespace vnrun
