// dlgs: the message boxes go through the engine's dialog host; the memo
// viewer, the minimal text entry, the font-slot, file and colour dialogs are
// the shell's forms (TEngine::DialogForms). Without a host or forms nothing is shown and
// the dialog answers as one that was closed.
#include "objects/commands/dialog_commands.h"

#include <cstdio>
#include <optional>
#include <string>

#include "objects/commands/arguments.h"
#include "objects/dialog_service.h"
#include "objects/engine.h"
#include "objects/kinds/list_object.h"
#include "objects/object_manager.h"
#include "objects/object_space.h"
#include "screen/input_device.h"
#include "screen/small_dialogs.h"

namespace vnrun {

namespace {

using TCall = TDialogsCall;

// What an edit box holds; a longer text is cut at a whole character.
constexpr size_t kEditBoxBytes = 65535;

// The font-slot dialog's colours when the script gives none.
constexpr uint32_t kFontTextColor = 0x1000000;  // the face's own colour
constexpr uint32_t kFontBackColor = 0x888888;

// After every dialog: the click or key that closed it stays the dialog's.
void ClearInput(const TCall& call) {
  if (call.Engine.Input) call.Engine.Input->Clear();
}

// \d1, text, caption, button.
bool Message(const TCall& call) {
  const std::string text = args::Text(call, 1);
  const std::string caption = args::Text(call, 2);
  const std::string button = args::Text(call, 3);
  if (TDialogHost* host = call.Engine.Dialogs) ShowMessageDialog(*host, caption, text, button);
  ClearInput(call);
  return true;
}

// \d2, text, caption, yes, no: RI[0] = 1 for yes.
bool YesNo(const TCall& call) {
  const std::string text = args::Text(call, 1);
  const std::string caption = args::Text(call, 2);
  const std::string yes = args::Text(call, 3);
  const std::string no = args::Text(call, 4);
  TDialogHost* host = call.Engine.Dialogs;
  const int answer = host ? ShowYesNoDialog(*host, caption, text, yes, no) : 0;
  ClearInput(call);
  args::AnswerInt(call, answer);
  return true;
}

// \d3, text, caption, yes, no, cancel: RI[0] = 1 yes, 0 no, -1 cancel.
bool YesNoCancel(const TCall& call) {
  const std::string text = args::Text(call, 1);
  const std::string caption = args::Text(call, 2);
  const std::string yes = args::Text(call, 3);
  const std::string no = args::Text(call, 4);
  const std::string cancel = args::Text(call, 5);
  TDialogHost* host = call.Engine.Dialogs;
  const int answer = host ? ShowYesNoCancelDialog(*host, caption, text, yes, no, cancel) : 0;
  ClearInput(call);
  args::AnswerInt(call, answer);
  return true;
}

// \d, text, caption, button1[, button2]: one button answers 1, two ask yes
// or no.
bool Ask(const TCall& call) {
  const std::string text = args::Text(call, 1);
  const std::string caption = args::Text(call, 2);
  const std::string first = args::Text(call, 3);
  const std::string second = args::Text(call, 4);
  TDialogHost* host = call.Engine.Dialogs;
  int answer = 1;
  if (second.empty()) {
    if (host) ShowMessageDialog(*host, caption, text, first);
  } else {
    answer = host ? ShowYesNoDialog(*host, caption, text, first, second) : 0;
  }
  ClearInput(call);
  args::AnswerInt(call, answer);
  return true;
}

// A colour argument: absent or blank gives the default.
uint32_t ColorOr(const TCall& call, size_t i, uint32_t fallback) {
  return args::Given(call, i) ? static_cast<uint32_t>(args::Int(call, i)) : fallback;
}

// \f, slot, caption, confirm, cancel, sample, cell width, cell height[,
// colour a[, colour b]].
bool FontSlot(const TCall& call) {
  TFontSlotRequest request;
  request.Slot = args::Int(call, 1);
  request.Caption = args::Text(call, 2);
  request.ConfirmText = args::Text(call, 3);
  request.CancelText = args::Text(call, 4);
  request.Sample = args::Text(call, 5);
  request.CellWidth = args::Int(call, 6);
  request.CellHeight = args::Int(call, 7);
  request.TextColor = ColorOr(call, 8, kFontTextColor);
  request.BackColor = ColorOr(call, 9, kFontBackColor);
  TDialogForms* forms = call.Engine.DialogForms;
  const bool confirmed = forms && forms->ShowFontSlot(request);
  ClearInput(call);
  args::AnswerInt(call, confirmed ? 1 : 0);
  return true;
}

// The list object of that name in this interpreter's own objects, or none.
TRukObjectDataStringList* OwnList(const TCall& call, const std::string& name) {
  TRukObjectManager* manager = ObjectManagerOf(call.Script);
  TRukObjectDataCustom* object = manager ? manager->Find(name) : nullptr;
  return object && object->Kind() == TObjectKindNumber::StringList ? static_cast<TRukObjectDataStringList*>(object)
                                                                   : nullptr;
}

std::string JoinedLines(const TStringList& lines) {
  std::string text;
  for (size_t i = 0; i < lines.Count(); ++i) {
    if (i > 0) text += "\r\n";
    text += lines[i];
  }
  return text;
}

// \sl, list, caption, frame, copy, OK, cancel, editable, width, height: the
// list's lines in the memo viewer. Editable, the list takes the memo's lines
// however the viewer closed.
bool Memo(const TCall& call) {
  const std::string name = args::Value(call, 1).Text();
  TMemoRequest request;
  request.Caption = args::Text(call, 2);
  request.FrameCaption = args::Text(call, 3);
  request.CopyCaption = args::Text(call, 4);
  request.OkCaption = args::Text(call, 5);
  request.CancelCaption = args::Text(call, 6);
  request.Editable = args::Flag(call, 7);
  request.Width = args::Int(call, 8);
  request.Height = args::Int(call, 9);
  TRukObjectDataStringList* list = OwnList(call, name);
  if (list) request.Text = JoinedLines(list->Lines());
  TDialogForms* forms = call.Engine.DialogForms;
  TTextAnswer answer;
  if (forms) answer = forms->ShowMemo(request);
  // The forms run no script, so the list found before is still there.
  if (forms && list && request.Editable) list->Lines().SetText(answer.Text);
  ClearInput(call);
  args::AnswerInt(call, answer.Confirmed ? 1 : 0);
  return true;
}

// \t, text, caption, prompt, first[, second]: with two buttons RI[0] is 1
// only when confirmed; with one, the first text is the only button and
// RI[0] is 1 however the form closed. RS[0] is the edit box's text.
bool TextEntry(const TCall& call) {
  TTextEntryRequest request;
  request.Text = args::CutText(call, 1, kEditBoxBytes);
  request.Caption = args::Text(call, 2);
  request.Prompt = args::Text(call, 3);
  const std::string first = args::Text(call, 4);
  const std::string second = args::Text(call, 5);
  const bool twoButtons = !second.empty();
  if (twoButtons) {
    request.OkCaption = first;
    request.CancelCaption = second;
  } else {
    request.OkVisible = false;
    request.CancelCaption = first;
  }
  TDialogForms* forms = call.Engine.DialogForms;
  TTextAnswer answer{false, request.Text};
  if (forms) answer = forms->ShowTextEntry(request);
  ClearInput(call);
  args::AnswerIntStr(call, !twoButtons || answer.Confirmed ? 1 : 0, std::move(answer.Text));
  return true;
}

// \o and \s, file name, title, folder, default extension, filter: RI[0] = 1
// and RS[0] = the chosen path when confirmed.
bool FileDialog(const TCall& call, bool save) {
  TFileRequest request;
  request.Save = save;
  request.FileName = args::Text(call, 1);
  request.Title = args::Text(call, 2);
  request.Folder = args::Text(call, 3);
  request.DefaultExtension = args::Text(call, 4);
  request.Filter = args::Text(call, 5);
  TDialogForms* forms = call.Engine.DialogForms;
  std::optional<std::string> chosen = forms ? forms->ShowFile(request) : std::nullopt;
  ClearInput(call);
  args::AnswerIntStr(call, chosen ? 1 : 0, chosen.value_or(std::string()));
  return true;
}

bool OpenFile(const TCall& call) { return FileDialog(call, false); }
bool SaveFile(const TCall& call) { return FileDialog(call, true); }

// \c, colour: RI[0] = 1 when confirmed, RI[1] = the colour and RS[0] its
// "$rrggbb"; cancelled, RI[1] and RS[0] keep the starting colour.
bool Color(const TCall& call) {
  const uint32_t start = static_cast<uint32_t>(args::Int(call, 1)) & 0xFFFFFFu;
  TDialogForms* forms = call.Engine.DialogForms;
  const std::optional<uint32_t> chosen = forms ? forms->ShowColor(start) : std::nullopt;
  ClearInput(call);
  const uint32_t color = chosen.value_or(start);
  char text[16];
  std::snprintf(text, sizeof text, "$%.6x", color);
  args::AnswerInts(call, {chosen ? 1 : 0, static_cast<int32_t>(color)});
  call.Script.SetGameStr("ResultStr", 0, text);
  return true;
}

constexpr auto kRows = MakeVocabulary<TCall>({
    {"d1", Message},
    {"d2", YesNo},
    {"d3", YesNoCancel},
    {"d", Ask},
    {"o", OpenFile},
    {"s", SaveFile},
    {"c", Color},
    {"f", FontSlot},
    {"sl", Memo},
    {"t", TextEntry},
});

}  // namespace

constinit const TVocabulary<TDialogsCall> kDialogsVocabulary{"dialogs", kRows};

}  // namespace vnrun
