/*
 * Plays queued answers into dialogs, font dialogs and forms without drawing anything, and records
 * what each was shown. Show and ShowFont take answers from the front of the one shared queue;
 * ShowForm feeds each answer's acts to the form through Act until the form closes. Each answer is
 * taken off the queue before it acts, so a dialog that a callback opens meanwhile takes the answer
 * after it. The Form… and Press helpers build single answers for Push.
 */
#include "platform/scripted_dialog_host.h"

#include <cstdint>
#include <cstdio>

namespace vnrun {

TDialogAnswer TScriptedDialogHost::Show(const TDialogSpec& spec) {
  shown_.push_back(spec);
  std::string text = spec.EditText;
  const int lines = static_cast<int>(spec.ListItems.size());
  // A selection outside the list counts as none: ListSelected 5 with 3 lines starts at -1.
  int selected = spec.ListSelected >= 0 && spec.ListSelected < lines ? spec.ListSelected : -1;
  size_t limit = spec.EditLimit < 0 ? 0 : static_cast<size_t>(spec.EditLimit);
  while (!answers_.empty()) {
    TScriptedAnswer a = std::move(answers_.front());
    answers_.pop_front();
    // Typed is applied before Text, so an answer with both ends with Text's bytes; a read-only or
    // edit-less dialog ignores both.
    if (spec.Edit != TDialogEdit::None && !spec.ReadOnly) {
      if (a.Typed) text = TypedTextToSJIS(*a.Typed, limit);
      if (a.Text) text = *a.Text;
    }
    // Select is ignored when the dialog has no list lines at all.
    if (a.Select && lines > 0) selected = *a.Select >= 0 && *a.Select < lines ? *a.Select : -1;
    int enterButton = spec.Edit == TDialogEdit::None && spec.FocusButton >= 0 ? spec.FocusButton : spec.EnterButton;
    int button = a.Enter ? enterButton : a.Key.empty() ? a.Button : HotKeyButton(spec, a.Key);
    // Enter or a hot key that finds no button uses up the answer and leaves the dialog open,
    // unlike Button -1, which closes it.
    if ((a.Enter || !a.Key.empty()) && button < 0) continue;
    // An out-of-range or hidden button closes with -1, except that Enter may press a hidden
    // button.
    if (button < 0 || button >= static_cast<int>(spec.Buttons.size()) || (!a.Enter && !spec.Buttons[button].Visible))
      return {-1, text, selected};
    // A refused press still uses up the answer; the dialog waits for the next one.
    if (spec.ButtonEnabled && !spec.ButtonEnabled(button, selected)) continue;
    // The copy button never closes the dialog; it only sets the clipboard to the current text.
    if (button == spec.CopyButton) {
      clipboard_ = text;
      continue;
    }
    if (spec.Accept && !spec.Accept(button, text)) continue;
    return {button, text, selected};
  }
  // The queue ran dry: the dialog closes with whatever text and selection it reached.
  return {-1, text, selected};
}

bool TScriptedDialogHost::ShowFont(TFontDialogSpec& spec) {
  shownFonts_.push_back(spec);
  // With no answer left the preview is never drawn and the dialog counts as cancelled.
  if (answers_.empty()) return false;
  TScriptedAnswer a = std::move(answers_.front());
  answers_.pop_front();
  // The preview is drawn on show and after each change, as in the window.
  if (spec.Preview) spec.Preview();
  // A font equal to the current state is no change: Changed and the second preview are skipped.
  if (a.Font && !(*a.Font == spec.State)) {
    spec.State = *a.Font;
    if (spec.Changed) spec.Changed(spec.State);
    if (spec.Preview) spec.Preview();
  }
  // Button defaults to -1, so an answer that only changes the font cancels.
  return a.Button == 0;
}

namespace {

TScriptedAnswer OneAct(TFormAct::TKind kind, std::string control, int64_t value = 0, std::string text = {}) {
  TScriptedAnswer a;
  a.Form.push_back(TFormAct{kind, std::move(control), value, std::move(text)});
  return a;
}

}  // namespace

TScriptedAnswer FormPage(std::string page) { return OneAct(TFormAct::TKind::Page, std::move(page)); }
TScriptedAnswer FormChoose(std::string control, int item) {
  return OneAct(TFormAct::TKind::Choose, std::move(control), item);
}
TScriptedAnswer FormSlide(std::string control, int position) {
  return OneAct(TFormAct::TKind::Slide, std::move(control), position);
}
TScriptedAnswer FormTick(std::string control, bool checked) {
  return OneAct(TFormAct::TKind::Tick, std::move(control), checked ? 1 : 0);
}
TScriptedAnswer FormPress(std::string control) { return OneAct(TFormAct::TKind::Press, std::move(control)); }
TScriptedAnswer FormEdit(std::string control, std::string sjis) {
  return OneAct(TFormAct::TKind::Edit, std::move(control), 0, std::move(sjis));
}
TScriptedAnswer FormColor(std::string control, uint32_t rgb) {
  return OneAct(TFormAct::TKind::Color, std::move(control), rgb);
}
TScriptedAnswer FormEnter(std::string control) { return OneAct(TFormAct::TKind::Enter, std::move(control)); }
TScriptedAnswer FormDoubleClick(std::string control, int line) {
  return OneAct(TFormAct::TKind::DoubleClick, std::move(control), line);
}
TScriptedAnswer FormTimer(int64_t ms) { return OneAct(TFormAct::TKind::Timer, {}, ms); }
TScriptedAnswer FormCloseBox() { return OneAct(TFormAct::TKind::CloseBox, {}); }

TScriptedAnswer PressButton(int button) {
  TScriptedAnswer answer;
  answer.Button = button;
  return answer;
}

TScriptedAnswer TypeAndPress(std::string utf8, int button) {
  TScriptedAnswer answer = PressButton(button);
  answer.Typed = std::move(utf8);
  return answer;
}

// Timer, CloseBox and Page need no control and are served before the control lookup; every other
// kind fails when the named control is missing.
bool TScriptedDialogHost::Act(TForm& form, const TFormAct& act) {
  using K = TFormAct::TKind;
  switch (act.Kind) {
    case K::Timer:
      form.ActElapse(act.Value);
      return true;
    case K::CloseBox:
      form.ActCloseBox();
      return true;
    case K::Page:
      for (size_t i = 0; i < form.Pages.size(); ++i)
        if (form.Pages[i].Name == act.Control) return form.ActSelectPage(static_cast<int>(i));
      return false;
    default:
      break;
  }
  TFormControl* c = form.Find(act.Control);
  if (!c) return false;
  // Values outside the int range refuse Choose, Slide and DoubleClick rather than being cut down
  // to int.
  const bool inInt = act.Value >= INT32_MIN && act.Value <= INT32_MAX;
  switch (act.Kind) {
    case K::Choose:
      return inInt && form.ActChoose(*c, static_cast<int>(act.Value));
    case K::Slide:
      return inInt && form.ActSlide(*c, static_cast<int>(act.Value));
    case K::Tick:
      return form.ActTick(*c, act.Value != 0);
    case K::Press:
      return form.ActPress(*c);
    case K::Edit:
      return form.ActEdit(*c, act.Text);
    case K::Color:
      return form.ActPickColor(*c, static_cast<uint32_t>(act.Value));
    case K::Enter:
      return form.ActEnter(*c);
    case K::DoubleClick:
      return inInt && form.ActDoubleClick(*c, static_cast<int>(act.Value));
    default:
      return false;
  }
}

TFormResult TScriptedDialogHost::ShowForm(TForm& form) {
  shownForms_.push_back(form.Caption);
  form.BeginShow([this](const std::string& sjis) { clipboard_ = sjis; });
  while (!form.Closing()) {
    if (answers_.empty()) {
      if (form.OnUnanswered) form.OnUnanswered(form);
      form.ActCloseBox();
      break;
    }
    // The answer is left queued for the dialog it was meant for.
    if (answers_.front().Form.empty()) {
      form.ActCloseBox();
      break;
    }
    // Taken off the queue first: a callback's own dialogs take the answers after it.
    TScriptedAnswer a = std::move(answers_.front());
    answers_.pop_front();
    for (const TFormAct& act : a.Form) {
      // A callback that closes the form drops the rest of this answer's acts.
      if (form.Closing()) break;
      if (!Act(form, act)) {
        ++refused_;
        std::fprintf(stderr, "vnrun: scripted form answer refused: %s\n",
                     act.Control.empty() ? "(no control)" : act.Control.c_str());
      }
    }
  }
  form.EndShow();
  return form.Result;
}

}  // namespace vnrun
