// The dialogs of the script commands that the shell builds: the memo viewer,
// the minimal text entry, the font-slot dialog, the file and colour dialogs
// and each thread's text-input dialog. The shell installs one service on the engine context
// (TEngine::DialogForms), so the command handlers reach the forms without
// including the shell. Texts are Shift-JIS; an empty caption stands for the
// application title.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vnrun {

class TDialogHost;
class TRukScript;

struct TMemoRequest {
  std::string Text;  // lines separated by CR LF
  std::string Caption;
  std::string FrameCaption;
  // A button is shown only with a caption.
  std::string CopyCaption, OkCaption, CancelCaption;
  bool Editable = false;
  int Width = 0;  // client size; the form's own size when larger
  int Height = 0;
};

struct TTextEntryRequest {
  std::string Text;  // the edit box at the start
  std::string Caption;
  std::string Prompt;  // the frame caption; empty keeps the form's own
  std::string OkCaption;
  std::string CancelCaption;
  bool OkVisible = true;
};

struct TFontSlotRequest {
  int Slot = 0;
  std::string Caption;
  std::string ConfirmText, CancelText;  // empty: the form's own
  std::string Sample;
  uint32_t BackColor = 0x888888;
  uint32_t TextColor = 0x1000000;  // bit 24: the face's own colour
  int CellWidth = 0;
  int CellHeight = 0;
};

struct TFileRequest {
  bool Save = false;     // the save dialog, which asks before it overwrites; else open
  std::string FileName;  // the name box at the start
  std::string Title;     // empty: the dialog's own
  std::string Folder;    // the folder at the start; empty: the current one
  std::string DefaultExtension;
  std::string Filter;  // "Text (*.txt)|*.txt|..."
};

// Confirmed, and the text of the edit box or memo as the dialog ended.
struct TTextAnswer {
  bool Confirmed = false;
  std::string Text;
};

// A thread's text-input dialog, kept with the thread and saved with the game.
class TTextInputDialog {
 public:
  virtual ~TTextInputDialog() = default;
  // Caption, prompt and maximum back to their defaults; the text stays.
  virtual void Reset() = 0;
  virtual void SetCaption(std::string caption) = 0;
  virtual void SetPrompt(std::string prompt) = 0;
  virtual void SetText(std::string text) = 0;
  virtual void SetMaxLength(int32_t maxLength) = 0;
  virtual const std::string& Text() const = 0;
  // Shows the dialog; true when confirmed. The text takes the edit box's
  // text either way.
  virtual bool Execute(TDialogHost& host) = 0;
};

class TDialogForms {
 public:
  virtual ~TDialogForms() = default;
  virtual TTextAnswer ShowMemo(const TMemoRequest& request) = 0;
  virtual TTextAnswer ShowTextEntry(const TTextEntryRequest& request) = 0;
  // True when confirmed; cancelled, the slot keeps what it had.
  virtual bool ShowFontSlot(const TFontSlotRequest& request) = 0;
  // The chosen file's absolute path (Shift-JIS); nothing when cancelled.
  virtual std::optional<std::string> ShowFile(const TFileRequest& request) = 0;
  // The colour chosen (0xRRGGBB); nothing when cancelled.
  virtual std::optional<uint32_t> ShowColor(uint32_t color) = 0;
  // The thread's own text-input dialog (made on first use).
  virtual TTextInputDialog& TextDialog(TRukScript& thread) = 0;
};

}  // namespace vnrun
