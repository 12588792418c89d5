// Dialogs answered from a queue, for tests and runs without a window. Each
// answer acts on the dialog that is open when it is taken: it may type text,
// then presses a button (by hot key or by number). A dialog whose button is
// refused (by Accept, or disabled while the list line is selected) stays open
// and takes the next answer; a dialog that finds the queue empty is closed
// (answer -1).
#pragma once

#include <deque>
#include <optional>

#include "platform/dialog_host.h"

namespace vnrun {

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
};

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
  // What the copy button put on the clipboard.
  const std::string& Clipboard() const { return clipboard_; }

  TDialogAnswer Show(const TDialogSpec& spec) override;
  bool ShowFont(TFontDialogSpec& spec) override;

 private:
  std::deque<TScriptedAnswer> answers_;
  std::vector<TDialogSpec> shown_;
  std::vector<TFontDialogSpec> shownFonts_;
  std::string clipboard_;
};

}  // namespace vnrun
