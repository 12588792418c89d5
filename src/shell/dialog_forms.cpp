/*
 * Connects the engine's dialog-forms interface to the shell's dialogs. Each Show method copies a
 * script request into the options of one shell dialog, shows it through the engine's dialog host
 * and copies the answer back. The constructor registers the object in engine.DialogForms, and the
 * destructor clears that pointer only if it still points here. Every Show method first checks
 * engine.Dialogs and gives an empty, unconfirmed or null answer when no host is set. The font-slot
 * dialog is wired to the replaceable ReloadFonts and DrawPreview hooks, and DrawFontPreview
 * renders the dialog's sample into an ARGB picture.
 */
#include "shell/dialog_forms.h"

#include <algorithm>
#include <string>

#include "foundation/game_file.h"
#include "graphics/argb8888.h"
#include "graphics/font_slot_setup.h"
#include "objects/engine.h"
#include "shell/color_dialog.h"
#include "shell/file_dialog.h"
#include "shell/font_dialog.h"
#include "shell/memo_dialog.h"
#include "shell/shell_game_parts.h"
#include "shell/text_dialog.h"
#include "shell/text_entry_dialog.h"

namespace vnrun {

namespace {

// A face is a bitmap font when the game data holds its picture file.
bool IsBitmapFace(std::string_view name) {
  // Two spellings are tried under System\font, the plain name and the name with '@' in front; a
  // non-empty resolved path for either makes the face a bitmap one.
  const std::string base = "System\\font\\";
  return !ResolveGameFile(base + std::string(name) + ".of").empty() ||
         !ResolveGameFile(base + "@" + std::string(name) + ".of").empty();
}

// Room around the sample, and the most the picture may take.
constexpr int kPreviewMargin = 6;
constexpr int kPreviewMaxWidth = 1024;
constexpr int kPreviewMaxHeight = 512;

}  // namespace

TFontPreview DrawFontPreview(const TFontPreviewRequest& request) {
  TARGB8888 image(false);
  int width = 0, height = 0;
  // MeasureText fills width and height with the sample's size at the requested cell size.
  image.MeasureText(request.Sample, request.CellWidth, request.CellHeight, request.Slot, false, width, height);
  // The margin is added on both sides and the result is clamped. With kPreviewMargin 6, an empty
  // sample still gives a 12 by 12 picture, and a very long one stops at 1024 by 512.
  width = std::clamp(width + 2 * kPreviewMargin, 2 * kPreviewMargin, kPreviewMaxWidth);
  height = std::clamp(height + 2 * kPreviewMargin, 2 * kPreviewMargin, kPreviewMaxHeight);
  image.SetSize(width, height);
  // Only the low 24 bits of BackColor are kept and the top (alpha) byte is forced full, so
  // 0x123456 fills as 0xFF123456.
  const uint32_t back = 0xFF000000u | (request.BackColor & 0xFFFFFFu);
  // The whole picture is painted row by row through ScanLine before the text is drawn over it.
  for (int y = 0; y < height; ++y) std::fill_n(image.ScanLine(y), width, back);
  image.DrawText(kPreviewMargin, kPreviewMargin, request.Sample, request.CellWidth, request.CellHeight,
                 request.TextColor, request.Slot, false);
  TFontPreview preview;
  preview.Width = width;
  preview.Height = height;
  preview.Pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
  constexpr uint32_t kFrame = 0xFF000000u;
  // Pixels are copied out row by row. The outermost row and column on each side become the black
  // frame, and every other pixel gets full alpha.
  for (int y = 0; y < height; ++y) {
    const uint32_t* row = image.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      const bool edge = x == 0 || y == 0 || x == width - 1 || y == height - 1;
      preview.Pixels.push_back(edge ? kFrame : row[x] | 0xFF000000u);
    }
  }
  return preview;
}

// The hooks start as LoadBitmapFonts and DrawFontPreview; a caller may replace either one after
// construction.
TShellDialogForms::TShellDialogForms(TEngine& engine, TShellGameParts* parts) : engine_(engine), parts_(parts) {
  engine_.DialogForms = this;
  ReloadFonts = LoadBitmapFonts;
  DrawPreview = DrawFontPreview;
}

TShellDialogForms::~TShellDialogForms() {
  // Another forms object may have taken the engine's slot in the meantime, so the slot is cleared
  // only while it still holds this object.
  if (engine_.DialogForms == this) engine_.DialogForms = nullptr;
}

TTextAnswer TShellDialogForms::ShowMemo(const TMemoRequest& request) {
  // Without a dialog host the answer is unconfirmed with empty text.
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
  // Without a host the request's own text comes back unchanged and unconfirmed, unlike ShowMemo,
  // which returns empty text.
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
  // ReloadFonts is read each time the dialog asks for a reload, not when the lambda is made, so a
  // hook replaced later is the one used. An empty hook makes reloads do nothing.
  services.ReloadFonts = [this, &settings] {
    if (ReloadFonts) ReloadFonts(settings);
  };
  services.IsBitmapFont = IsBitmapFace;
  // An empty DrawPreview is not passed on, so the dialog's own service stays empty and its Preview
  // gives an empty picture.
  if (DrawPreview) services.DrawPreview = DrawPreview;
  TRukFontDialog dialog(settings, std::move(services));
  // Setup takes the cell height before the cell width, the reverse of the request's field order.
  dialog.Setup(request.Slot, request.Sample, request.BackColor, request.TextColor, request.CellHeight,
               request.CellWidth);
  return dialog.Execute(*engine_.Dialogs, request.Caption, request.ConfirmText, request.CancelText);
}

std::optional<std::string> TShellDialogForms::ShowFile(const TFileRequest& request) {
  if (!engine_.Dialogs) return std::nullopt;
  TFileDialogOptions options;
  options.Save = request.Save;
  options.FileName = request.FileName;
  options.Title = request.Title;
  options.Folder = request.Folder;
  options.DefaultExtension = request.DefaultExtension;
  options.Filter = request.Filter;
  return ShowFileDialog(*engine_.Dialogs, options);
}

std::optional<uint32_t> TShellDialogForms::ShowColor(uint32_t color) {
  if (!engine_.Dialogs) return std::nullopt;
  return ShowColorDialog(*engine_.Dialogs, color);
}

// With game parts, the dialog comes from them. Otherwise one dialog per script thread is made on
// first request and kept in ownDialogs_, keyed by the thread's address, until this object is
// destroyed.
TTextInputDialog& TShellDialogForms::TextDialog(TRukScript& thread) {
  if (parts_) return parts_->TextDialog(thread);
  std::unique_ptr<TRukTextDialog>& dialog = ownDialogs_[&thread];
  if (!dialog) dialog = std::make_unique<TRukTextDialog>();
  return *dialog;
}

}  // namespace vnrun
