// Dialogs answered from a queue, for tests and runs without a window. Each
// answer acts on the dialog that is open when it is taken: it may type text,
// then presses a button (by hot key or by number). A dialog whose button is
// refused (by Accept, or disabled while the list line is selected) stays open
// and takes the next answer; a dialog that finds the queue empty is closed
// (answer -1).
//
// A form takes answers too: each names controls by their names and acts on
// them in order (FormAct). The form stays open and takes the next answer
// until a callback closes it; an act that the player could not do (a hidden
// or disabled control or page, a control on another page, a value out of
// range) is refused with one line on standard error and the form goes on. A
// form that finds the queue empty calls its OnUnanswered (else it is closed
// by its close box); an answer without form acts, meant for another dialog,
// closes it by the close box and stays queued. A dialog that a callback
// opens takes the next answer.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "platform/dialog_host.h"

namespace vnrun {

struct TFormAct {
  enum class TKind { Page, Choose, Slide, Tick, Press, Edit, Color, Timer, CloseBox, Enter, DoubleClick };
  TKind Kind = TKind::Press;
  std::string Control;  // the control's name; Page: the page's name
  int64_t Value = 0;    // item, position, 0/1, 0xRRGGBB, ms
  std::string Text;     // Edit: Shift-JIS
};

struct TScriptedAnswer {
  // Replaces the edit text as typed UTF-8: characters CP932 lacks are refused.
  std::optional<std::string> Typed;
  // Replaces the edit text with these Shift-JIS bytes as they are.
  std::optional<std::string> Text;
  // A typed character (Shift-JIS) that presses the button whose hot key it
  // is; when it matches none, nothing is pressed and the dialog stays.
  std::string Key;
  // Enter in the edit box: presses the dialog's EnterButton, shown or not;
  // without an edit box, the FocusButton.
  bool Enter = false;
  // A click in the list before the press: selects that line; a number
  // outside the lines selects none (a click beside every line).
  std::optional<int> Select;
  int Button = -1;  // without Key: the button pressed; -1 closes the dialog
  // Font dialogs: a change made through the controls before the press
  // (Button 0 confirms, anything else cancels).
  std::optional<TFontDialogState> Font;
  // Forms: the acts done on the open form, in order.
  std::vector<TFormAct> Form;
};

// One answer of one act each, for the queue.
TScriptedAnswer FormPage(std::string page);
TScriptedAnswer FormChoose(std::string control, int item);  // combo box or list box line (-1: none)
TScriptedAnswer FormSlide(std::string control, int position);
TScriptedAnswer FormTick(std::string control, bool checked);
TScriptedAnswer FormPress(std::string control);
TScriptedAnswer FormEdit(std::string control, std::string sjis);
TScriptedAnswer FormColor(std::string control, uint32_t rgb);
TScriptedAnswer FormEnter(std::string control);                  // Enter in an edit box
TScriptedAnswer FormDoubleClick(std::string control, int line);  // a list box line
TScriptedAnswer FormTimer(int64_t ms);                           // the timer runs as often as its interval fits
TScriptedAnswer FormCloseBox();
// The plain dialogs: a button pressed, and a text typed (UTF-8) before it.
TScriptedAnswer PressButton(int button);
TScriptedAnswer TypeAndPress(std::string utf8, int button);

class TScriptedDialogHost : public TDialogHost {
 public:
  void Push(TScriptedAnswer answer) { answers_.push_back(std::move(answer)); }
  void PushButton(int button) {
    TScriptedAnswer a;
    a.Button = button;
    answers_.push_back(std::move(a));
  }
  size_t Pending() const { return answers_.size(); }

  // What was shown, in order of opening.
  const std::vector<TDialogSpec>& Shown() const { return shown_; }
  const std::vector<TFontDialogSpec>& ShownFonts() const { return shownFonts_; }
  // The captions of the forms shown, and the acts refused.
  const std::vector<std::string>& ShownForms() const { return shownForms_; }
  int RefusedActs() const { return refused_; }
  // What the copy button put on the clipboard.
  const std::string& Clipboard() const { return clipboard_; }

  TDialogAnswer Show(const TDialogSpec& spec) override;
  bool ShowFont(TFontDialogSpec& spec) override;
  TFormResult ShowForm(TForm& form) override;

 private:
  std::deque<TScriptedAnswer> answers_;
  std::vector<TDialogSpec> shown_;
  std::vector<TFontDialogSpec> shownFonts_;
  std::vector<std::string> shownForms_;
  int refused_ = 0;
  std::string clipboard_;
  bool Act(TForm& form, const TFormAct& act);
};

}  // namespace vnrun
