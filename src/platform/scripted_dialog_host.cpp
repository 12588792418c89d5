#include "platform/scripted_dialog_host.h"

namespace vnrun {

TDialogAnswer TScriptedDialogHost::Show(const TDialogSpec& spec) {
  shown_.push_back(spec);
  std::string text = spec.EditText;
  const int lines = static_cast<int>(spec.ListItems.size());
  int selected = spec.ListSelected >= 0 && spec.ListSelected < lines ? spec.ListSelected : -1;
  size_t limit = spec.EditLimit < 0 ? 0 : static_cast<size_t>(spec.EditLimit);
  while (!answers_.empty()) {
    TScriptedAnswer a = std::move(answers_.front());
    answers_.pop_front();
    if (spec.Edit != TDialogEdit::None && !spec.ReadOnly) {
      if (a.Typed) text = TypedTextToSJIS(*a.Typed, limit);
      if (a.Text) text = *a.Text;
    }
    if (a.Select && lines > 0) selected = *a.Select >= 0 && *a.Select < lines ? *a.Select : -1;
    int enterButton = spec.Edit == TDialogEdit::None && spec.FocusButton >= 0 ? spec.FocusButton : spec.EnterButton;
    int button = a.Enter ? enterButton : a.Key.empty() ? a.Button : HotKeyButton(spec, a.Key);
    if ((a.Enter || !a.Key.empty()) && button < 0) continue;
    if (button < 0 || button >= static_cast<int>(spec.Buttons.size()) || (!a.Enter && !spec.Buttons[button].Visible))
      return {-1, text, selected};
    if (spec.ButtonEnabled && !spec.ButtonEnabled(button, selected)) continue;
    if (button == spec.CopyButton) {
      clipboard_ = text;
      continue;
    }
    if (spec.Accept && !spec.Accept(button, text)) continue;
    return {button, text, selected};
  }
  return {-1, text, selected};
}

bool TScriptedDialogHost::ShowFont(TFontDialogSpec& spec) {
  shownFonts_.push_back(spec);
  if (answers_.empty()) return false;
  TScriptedAnswer a = std::move(answers_.front());
  answers_.pop_front();
  // The preview is drawn on show and after each change, as in the window.
  if (spec.Preview) spec.Preview();
  if (a.Font && !(*a.Font == spec.State)) {
    spec.State = *a.Font;
    if (spec.Changed) spec.Changed(spec.State);
    if (spec.Preview) spec.Preview();
  }
  return a.Button == 0;
}

}  // namespace vnrun
