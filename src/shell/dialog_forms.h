// The shell's side of the script dialogs: the memo viewer, the minimal text
// entry and the font-slot dialog shown through the engine's dialog host, and
// each thread's text-input dialog from the game parts that save it.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include "objects/dialog_service.h"
#include "shell/font_dialog.h"

namespace vnrun {

struct TEngine;
struct TSystemData;
class TRukTextDialog;
class TShellGameParts;

// The sample in the slot's font on the back colour, framed by a black line
// along the picture's edge.
TFontPreview DrawFontPreview(const TFontPreviewRequest& request);

class TShellDialogForms : public TDialogForms {
 public:
  // Installs itself as the engine's forms; the destructor takes it out.
  // Without game parts it keeps the threads' text dialogs itself.
  TShellDialogForms(TEngine& engine, TShellGameParts* parts);
  ~TShellDialogForms() override;
  TShellDialogForms(const TShellDialogForms&) = delete;
  TShellDialogForms& operator=(const TShellDialogForms&) = delete;

  TTextAnswer ShowMemo(const TMemoRequest& request) override;
  TTextAnswer ShowTextEntry(const TTextEntryRequest& request) override;
  bool ShowFontSlot(const TFontSlotRequest& request) override;
  std::optional<std::string> ShowFile(const TFileRequest& request) override;
  std::optional<uint32_t> ShowColor(uint32_t color) override;
  TTextInputDialog& TextDialog(TRukScript& thread) override;

  // Sets the font slots up again after the font-slot dialog changed one
  // (the fonts of the settings record; LoadBitmapFonts unless replaced).
  std::function<void(TSystemData&)> ReloadFonts;
  // Draws the font-slot dialog's sample (DrawFontPreview unless replaced).
  std::function<TFontPreview(const TFontPreviewRequest&)> DrawPreview;

 private:
  TEngine& engine_;
  TShellGameParts* parts_;
  std::map<const TRukScript*, std::unique_ptr<TRukTextDialog>> ownDialogs_;
};

}  // namespace vnrun
