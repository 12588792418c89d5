#include "platform/scripted_dialog_host.h"

namespace vnrun {

TDialogAnswer TScriptedDialogHost::Show(const TDialogSpec& spec) {
  shown_.push_back(spec);
  std::string text = spec.EditText;
  size_t limit = spec.EditLimit < 0 ? 0 : static_cast<size_t>(spec.EditLimit);
  while (!answers_.empty()) {
    TScriptedAnswer a = std::move(answers_.front());
    answers_.pop_front();
    if (spec.Edit != TDialogEdit::None && !spec.ReadOnly) {
      if (a.Typed) text = TypedTextToSJIS(*a.Typed, limit);
      if (a.Text) text = *a.Text;
    }
    int button = a.Enter ? spec.EnterButton : a.Key.empty() ? a.Button : HotKeyButton(spec, a.Key);
    if ((a.Enter || !a.Key.empty()) && button < 0) continue;
    if (button < 0 || button >= static_cast<int>(spec.Buttons.size()) || (!a.Enter && !spec.Buttons[button].Visible))
      return {-1, text};
    if (button == spec.CopyButton) {
      clipboard_ = text;
      continue;
    }
    if (spec.Accept && !spec.Accept(button, text)) continue;
    return {button, text};
  }
  return {-1, text};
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
