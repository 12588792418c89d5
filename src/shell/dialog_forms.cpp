#include "shell/dialog_forms.h"

#include <string>

#include "foundation/game_file.h"
#include "graphics/font_slot_setup.h"
#include "objects/engine.h"
#include "shell/font_dialog.h"
#include "shell/memo_dialog.h"
#include "shell/shell_game_parts.h"
#include "shell/text_dialog.h"
#include "shell/text_entry_dialog.h"

namespace vnrun {

namespace {

// A face is a bitmap font when the game data holds its picture file.
bool IsBitmapFace(std::string_view name) {
  const std::string base = "System\\font\\";
  return !ResolveGameFile(base + std::string(name) + ".of").empty() ||
         !ResolveGameFile(base + "@" + std::string(name) + ".of").empty();
}

}  // namespace

TShellDialogForms::TShellDialogForms(TEngine& engine, TShellGameParts* parts) : engine_(engine), parts_(parts) {
  engine_.DialogForms = this;
  ReloadFonts = LoadBitmapFonts;
}

TShellDialogForms::~TShellDialogForms() {
  if (engine_.DialogForms == this) engine_.DialogForms = nullptr;
}

TTextAnswer TShellDialogForms::ShowMemo(const TMemoRequest& request) {
  if (!engine_.Dialogs) return {};
  TMemoDialogOptions options;
  options.Text = request.Text;
  options.Caption = request.Caption;
  options.FrameCaption = request.FrameCaption;
  options.CopyCaption = request.CopyCaption;
  options.OkCaption = request.OkCaption;
  options.CancelCaption = request.CancelCaption;
  options.Editable = request.Editable;
  options.Width = request.Width;
  options.Height = request.Height;
  TMemoDialogResult result = ShowMemoDialog(*engine_.Dialogs, options);
  return {result.Confirmed, std::move(result.Text)};
}

TTextAnswer TShellDialogForms::ShowTextEntry(const TTextEntryRequest& request) {
  if (!engine_.Dialogs) return {false, request.Text};
  TTextEntryOptions options;
  options.Text = request.Text;
  options.Caption = request.Caption;
  options.Prompt = request.Prompt;
  options.OkCaption = request.OkCaption;
  options.CancelCaption = request.CancelCaption;
  options.OkVisible = request.OkVisible;
  TTextEntryResult result = ShowTextEntryDialog(*engine_.Dialogs, options);
  return {result.Confirmed, std::move(result.Text)};
}

bool TShellDialogForms::ShowFontSlot(const TFontSlotRequest& request) {
  if (!engine_.Dialogs) return false;
  TFontDialogServices services;
  TSystemData& settings = engine_.Settings;
  services.ReloadFonts = [this, &settings] {
    if (ReloadFonts) ReloadFonts(settings);
  };
  services.IsBitmapFont = IsBitmapFace;
  TRukFontDialog dialog(settings, std::move(services));
  dialog.Setup(request.Slot, request.Sample, request.BackColor, request.TextColor, request.CellHeight,
               request.CellWidth);
  return dialog.Execute(*engine_.Dialogs, request.Caption, request.ConfirmText, request.CancelText);
}

TTextInputDialog& TShellDialogForms::TextDialog(TRukScript& thread) {
  if (parts_) return parts_->TextDialog(thread);
  std::unique_ptr<TRukTextDialog>& dialog = ownDialogs_[&thread];
  if (!dialog) dialog = std::make_unique<TRukTextDialog>();
  return *dialog;
}

}  // namespace vnrun
