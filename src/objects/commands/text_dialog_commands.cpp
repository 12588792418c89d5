// dlg: the settings of the thread's text-input dialog (the root's while the
// object-lookup switch is set) and showing it. Without the shell's forms
// the commands are taken and \e answers as cancelled.
#include <string>

#include "objects/commands/arguments.h"
#include "objects/commands/dialog_commands.h"
#include "objects/dialog_service.h"
#include "objects/engine.h"
#include "screen/input_device.h"

namespace vnrun {

namespace {

using TCall = TDialogsCall;

TTextInputDialog* Dialog(const TCall& call) {
  return call.Engine.DialogForms ? &call.Engine.DialogForms->TextDialog(call.Script.Target()) : nullptr;
}

bool SetPrompt(const TCall& call) {
  std::string text = args::Text(call, 1);
  if (TTextInputDialog* dialog = Dialog(call)) dialog->SetPrompt(std::move(text));
  return true;
}

bool SetCaption(const TCall& call) {
  std::string text = args::Text(call, 1);
  if (TTextInputDialog* dialog = Dialog(call)) dialog->SetCaption(std::move(text));
  return true;
}

bool SetText(const TCall& call) {
  std::string text = args::Text(call, 1);
  if (TTextInputDialog* dialog = Dialog(call)) dialog->SetText(std::move(text));
  return true;
}

// Bytes; -1 is no limit.
bool SetMaxLength(const TCall& call) {
  const int32_t limit = args::Int(call, 1);
  if (TTextInputDialog* dialog = Dialog(call)) dialog->SetMaxLength(limit);
  return true;
}

// The dialog's own reset keeps the text; the command's empties it as well.
bool Reset(const TCall& call) {
  if (TTextInputDialog* dialog = Dialog(call)) {
    dialog->Reset();
    dialog->SetText({});
  }
  return true;
}

// \e: RI[0] = 1 and RS[0] = the text when confirmed, else 0 and an empty
// text; then the run loop waits two frames.
bool Execute(const TCall& call) {
  TTextInputDialog* dialog = Dialog(call);
  const bool confirmed = dialog && call.Engine.Dialogs && dialog->Execute(*call.Engine.Dialogs);
  if (call.Engine.Input) call.Engine.Input->Clear();
  args::AnswerIntStr(call, confirmed ? 1 : 0, confirmed ? dialog->Text() : std::string());
  call.Script.SetFrameWait(0);
  return true;
}

constexpr auto kRows = MakeVocabulary<TCall>({
    {"c", SetPrompt},
    {"t", SetCaption},
    {"p", SetText},
    {"l", SetMaxLength},
    {"i", Reset},
    {"e", Execute},
});

}  // namespace

constinit const TVocabulary<TDialogsCall> kTextDialogVocabulary{"text dialog", kRows};

}  // namespace vnrun
