// The dialog side of the platform layer: modal dialogs that block the caller
// until they are answered. Texts cross this interface as Shift-JIS, the
// engine's own text; each backend converts them for what it shows. Backends:
// Dear ImGui in the game window (sdl/imgui_dialog_host.h), a queue of scripted
// answers (scripted_dialog_host.h) and a trace that writes every dialog to
// standard error (dialog_trace.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/form.h"

namespace vnrun {

struct TDialogButton {
  std::string Caption;
  // One character (one or two Shift-JIS bytes) that presses the button when
  // typed; empty for none.
  std::string HotKey;
  bool Visible = true;
  // Left edge in the client area in pixels, from the left (Left) or as a
  // distance back from the right edge (LeftFromRight); -1 for both places it
  // after the previous button.
  int Left = -1;
  int LeftFromRight = -1;
};

enum class TDialogEdit { None, Line, Memo };

// What a dialog shows. Line breaks in texts are CR LF (LF alone works too).
struct TDialogSpec {
  std::string Caption;
  std::string Text;    // the first label
  std::string Prompt;  // a second label, or the frame around a memo
  std::string Hint;    // a small label under the edit box
  TDialogEdit Edit = TDialogEdit::None;
  std::string EditText;
  bool ReadOnly = false;
  // The most Shift-JIS bytes the edit box holds; typing stops there.
  int EditLimit = 65535;
  std::vector<TDialogButton> Buttons;
  // Buttons whose hot keys a typed character is tested against, in order.
  std::vector<int> HotKeyOrder;
  int EnterButton = -1;  // pressed by Enter in the edit box
  int CopyButton = -1;   // copies the edit text to the clipboard and stays
  int Width = 0;         // smallest client size in pixels (0: fit the content)
  int Height = 0;
  // The button that has the focus when the dialog opens; without an edit
  // box, Enter presses it. -1: none.
  int FocusButton = -1;
  // Asked when a button is pressed (not the copy button), with the edit
  // text; false keeps the dialog open. May show dialogs itself.
  std::function<bool(int button, const std::string& text)> Accept;
  // A list box above the buttons, shown when it has lines: a click selects
  // one line, a click beside every line selects none.
  std::vector<std::string> ListItems;
  int ListSelected = -1;
  // Whether the button can be pressed while the list line is selected (-1:
  // none); null: every button can. A button it refuses is shown disabled.
  std::function<bool(int button, int selected)> ButtonEnabled;
};

struct TDialogAnswer {
  int Button = -1;    // the button pressed; -1 when the dialog was closed otherwise
  std::string Text;   // the edit text when the dialog ended
  int Selected = -1;  // the list line selected when the dialog ended
};

// The font-slot dialog: a face list, quality, style switches, an outline
// colour and a preview that follows every change.
struct TFontDialogState {
  std::string Name;
  int Quality = 1;  // index into QualityItems
  bool Bold = false;
  bool Shadow = false;
  bool Outline = false;
  int Thickness = 0;   // index into ThicknessItems
  uint32_t Color = 0;  // 0xRRGGBB
  bool operator==(const TFontDialogState&) const = default;
};

// A preview picture: Width x Height pixels 0xAARRGGBB, rows top-down.
struct TFontPreview {
  int Width = 0;
  int Height = 0;
  std::vector<uint32_t> Pixels;
};

struct TFontDialogSpec {
  std::string Caption;
  std::string ConfirmText;
  std::string CancelText;
  std::vector<std::string> Names;
  std::vector<std::string> QualityItems;
  std::vector<std::string> ThicknessItems;
  std::string BoldLabel, ShadowLabel, OutlineLabel, ColorLabel;
  TFontDialogState State;
  // Whether the style controls apply to the state's face (only the face
  // list is active otherwise).
  std::function<bool(const TFontDialogState&)> StyleEnabled;
  // A control changed the state (the change takes effect at once).
  std::function<void(const TFontDialogState&)> Changed;
  // The picture to show for the current state.
  std::function<TFontPreview()> Preview;
};

class TDialogHost {
 public:
  virtual ~TDialogHost() = default;

  // Shows the dialog modally and answers when it ends.
  virtual TDialogAnswer Show(const TDialogSpec& spec) = 0;
  // Shows the font-slot dialog; true when confirmed. spec.State holds the
  // last state either way.
  virtual bool ShowFont(TFontDialogSpec& spec) = 0;
  // Shows the form modally (platform/form.h): calls form.OnShow, the
  // callbacks as the player works the controls and the timer, then
  // form.OnClose, and answers form.Result (never None). Dialogs shown from
  // the callbacks open over the form.
  virtual TFormResult ShowForm(TForm& form) = 0;

  // The application title, which dialogs without a caption show (Shift-JIS).
  void SetApplicationTitle(std::string title) { title_ = std::move(title); }
  const std::string& ApplicationTitle() const { return title_; }

  // Work that cannot wait for a dialog to close (the notification-area icon,
  // the minimise poll): a host whose dialogs run a loop of their own in the
  // game window runs it on each pass, a host that answers at once never.
  // Null: nothing.
  virtual void SetWhileOpen(std::function<void()> work) { whileOpen_ = std::move(work); }

 protected:
  // Runs the work, unless it is running already: a dialog opened from inside
  // it does not run it again.
  void RunWhileOpen();

 private:
  std::string title_;
  std::function<void()> whileOpen_;
  bool inWhileOpen_ = false;
};

// The button a typed character presses: the first button of HotKeyOrder whose
// hot key equals the character, ASCII letters compared without case; -1 when
// none matches.
int HotKeyButton(const TDialogSpec& spec, std::string_view sjisChar);

// Typed UTF-8 into Shift-JIS: each character CP932 lacks is dropped, never
// replaced; the result stops before it would pass limit bytes.
std::string TypedTextToSJIS(std::string_view utf8, size_t limit = SIZE_MAX);
// One typed character (UTF-8): its Shift-JIS bytes, empty when CP932 lacks it.
std::string TypedCharToSJIS(std::string_view utf8Char);

// The dialog text as shown: Shift-JIS to UTF-8, CR LF (and LF CR) to LF.
std::string DialogTextToUTF8(std::string_view sjis);

// The trace option: true when VNRUN_DIALOG_TRACE is set to anything but ""
// or "0".
bool DialogTraceRequested();
// Wraps host in the trace when the option is set; else returns it as is.
std::unique_ptr<TDialogHost> WithDialogTraceIfRequested(std::unique_ptr<TDialogHost> host);

}  // namespace vnrun
