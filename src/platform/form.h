// A form: a modal dialog described once, as tab pages of named controls, and
// drawn by every dialog host backend (TDialogHost::ShowForm).
//
// The shell builds the form, fills the controls and hangs callbacks on them;
// the host shows it and calls the callbacks as the player works the
// controls. A callback may change anything in the form (values, items,
// visibility, the page, the timer interval), may show other dialogs on the
// same host, and may end the form with Close(result). The host shows every
// change in its next frame. Code that sets a field directly calls no
// callback; only the player's acts (the Act... routines, which every
// backend goes through) do. Texts are Shift-JIS.
//
// A dialog class of the shell builds its form once and shows it as often as
// it is asked:
//
//   TFormPage& sound = form_.AddPage("TabSheet1", caption);
//   TFormControl& bar = sound.Add(TFormControlKind::TrackBar, "TrackBar1");
//   bar.Max = 255;
//   bar.OnChange = [this](TForm&, TFormControl& c) { settings_.Volume = c.Position; };
//   form_.Add(TFormControlKind::Button, "OKButton", ok).OnClick =
//       [](TForm& f, TFormControl&) { f.Close(TFormResult::Ok); };
//   form_.OnShow = [this](TForm& f) { Fill(f); };
//   if (host.ShowForm(form_) != TFormResult::Ok) Restore();
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vnrun {

enum class TFormControlKind { Label, ComboBox, TrackBar, CheckBox, Button, Image, Memo, ColorButton, Edit, ListBox };

// Why a form ended. CloseBox: the window's close box (or Escape), which the
// form sees apart from its own Cancel button.
enum class TFormResult { None, Ok, Cancel, CloseBox };

// Pixels 0xAARRGGBB, rows top-down.
struct TFormImage {
  int Width = 0;
  int Height = 0;
  std::vector<uint32_t> Pixels;
  // Every alpha is 0xFF: the backends copy it rather than blend it.
  bool Opaque = false;
};

// A rectangle of an image's pixels.
struct TFormRect {
  int X = 0, Y = 0, W = 0, H = 0;
  bool Empty() const { return W <= 0 || H <= 0; }
  // The smallest rectangle holding both.
  TFormRect United(const TFormRect& other) const;
  TFormRect Intersected(const TFormRect& other) const;
  bool operator==(const TFormRect&) const = default;
};

class TForm;
struct TFormControl;
using TFormEvent = std::function<void(TForm&, TFormControl&)>;

struct TFormControl {
  std::string Name;  // unique in the form: the name the shell and the scripted answers use
  TFormControlKind Kind = TFormControlKind::Label;
  std::string Caption;  // label, button, check box and colour button text
  bool Visible = true;
  bool Enabled = true;
  // Controls flow top-down in their order; SameLine puts one to the right of
  // the control before it.
  bool SameLine = false;
  int Width = 0;   // pixels; 0: the kind's natural width
  int Height = 0;  // memo and list box rows area in pixels; 0: natural

  // Combo box and list box: the lines and the one selected; -1 selects none.
  // The player can select none in a list box (a click beside every line),
  // never in a combo box.
  std::vector<std::string> Items;
  int ItemIndex = -1;
  // Track bar: Position runs 0..Max.
  int Max = 10;
  int Position = 0;
  bool Checked = false;  // check box
  // Memo and edit box. The memo breaks lines with CR LF; ReadOnly memos can
  // still be selected and copied.
  std::string Text;
  bool ReadOnly = false;
  int MaxLength = 65535;  // edit box and memo, in Shift-JIS bytes
  uint32_t Color = 0;     // colour button, 0xRRGGBB
  // Image: SetImage replaces the pixels and tells the backends to upload
  // them all. Code that redraws part of Image.Pixels in place says where
  // with ImageChanged, and the backends upload and redraw only that: a
  // picture animated on the timer then costs what it changes.
  TFormImage Image;
  int ImageVersion = 0;
  void SetImage(TFormImage image) {
    Image = std::move(image);
    imageDirty_ = {0, 0, Image.Width, Image.Height};
    ++ImageVersion;
  }
  void ImageChanged(const TFormRect& rect);
  // For the backends: the part of Image changed since the last call, within
  // the image; empty when nothing changed.
  TFormRect TakeImageChange();

  // The player changed the value (every kind but the button).
  TFormEvent OnChange;
  // The player pressed the button.
  TFormEvent OnClick;
  // Edit box: Enter pressed in it.
  TFormEvent OnEnter;
  // List box: a line double-clicked, after it was selected (and OnChange).
  TFormEvent OnDoubleClick;

 private:
  TFormRect imageDirty_;
};

struct TFormPage {
  std::string Name;  // e.g. "TabSheet1"
  std::string Caption;
  bool Visible = true;
  bool Enabled = true;
  std::deque<TFormControl> Controls;

  // Adds a control at the end; the reference stays valid while the form lives.
  TFormControl& Add(TFormControlKind kind, std::string name, std::string caption = {});
};

class TForm {
 public:
  std::string Caption;
  // Client size in pixels, also the size of the form's own window when it
  // opens before the game window; 0 fits the content.
  int Width = 0;
  int Height = 0;
  // Tab pages; a form without pages shows only Controls.
  std::deque<TFormPage> Pages;
  // Controls below the pages, reachable whatever the page (OK, Cancel).
  std::deque<TFormControl> Controls;
  // The page asked for. Shown is this page, or the first visible page when
  // it is hidden or out of range (ShownPage).
  int PageIndex = 0;
  // The one timer: OnTimer runs every TimerInterval ms while the form is
  // open; 0 or less stops it. A callback may change the interval.
  int TimerInterval = 0;
  // The button the keyboard is on when the form opens, by name: Enter or
  // Space presses it until the player moves elsewhere. Empty: none.
  std::string Focus;

  std::function<void(TForm&)> OnShow;  // once the form is on screen
  std::function<void(TForm&)> OnTimer;
  std::function<void(TForm&)> OnPageChange;  // the player chose another page
  std::function<void(TForm&)> OnClose;       // the form ends; Result says why
  // Called instead of the close box when no one can answer: the scripted
  // host with its queue empty. It should Close the form (a headless run
  // that presses start); left open, the form is closed by the close box.
  std::function<void(TForm&)> OnUnanswered;

  TFormPage& AddPage(std::string name, std::string caption);
  TFormControl& Add(TFormControlKind kind, std::string name, std::string caption = {});

  // The control of that name, on any page or below them. Control throws
  // std::out_of_range for a name the form lacks (a fault in the code that
  // built it); Find answers null.
  TFormControl& Control(std::string_view name);
  TFormControl* Find(std::string_view name);
  TFormPage* FindPage(std::string_view name);
  // The page a control sits on; -1 for the controls below the pages.
  int PageOf(const TFormControl& control) const;
  int ShownPage() const;
  // Whether the player can work the control now: it and its page are
  // visible and enabled and its page is the one shown.
  bool Reachable(const TFormControl& control) const;

  // Ends the form once the running callback returns; the first result holds.
  void Close(TFormResult result) {
    if (Result == TFormResult::None) Result = result;
  }
  TFormResult Result = TFormResult::None;
  bool Closing() const { return Result != TFormResult::None; }

  // A digest of everything a backend shows of the form (pages, controls,
  // values, texts, image versions). Callbacks change the form's fields
  // directly; a backend compares digests to learn whether there is anything
  // new to draw, rather than drawing every pass.
  uint64_t Fingerprint() const;
  // The same without the image versions: what changes when the form must be
  // laid out and drawn again, where new pixels of an image need only be
  // shown in its place.
  uint64_t LayoutFingerprint() const;

  // Puts Shift-JIS text on the clipboard through the host showing the form.
  void CopyText(const std::string& sjis) const {
    if (clipboard_) clipboard_(sjis);
  }

  // ---- for the backends ----
  // The player's acts. Each one is refused (false, nothing changes) when the
  // control is not reachable or the value is out of range; a change of
  // value calls the control's callback. A value equal to the current one
  // changes nothing and calls nothing, as a click on the selected item does.
  bool ActSelectPage(int page);
  bool ActChoose(TFormControl& combo, int item);  // combo box; list box too
  bool ActSlide(TFormControl& bar, int position);
  bool ActTick(TFormControl& box, bool checked);
  bool ActPress(TFormControl& button);
  bool ActEdit(TFormControl& edit, std::string sjis);
  bool ActPickColor(TFormControl& button, uint32_t rgb);
  bool ActEnter(TFormControl& edit);
  bool ActDoubleClick(TFormControl& list, int line);
  // ms of time passed: OnTimer runs once for each whole interval that fits,
  // re-reading the interval after each call, and stops when the form closes.
  void ActElapse(int64_t ms);
  // ms until OnTimer is due; meaningless while the timer is stopped.
  int64_t TimerDue() const { return TimerInterval - timerElapsed_; }
  void ActCloseBox() { Close(TFormResult::CloseBox); }
  // Opening and ending, called by ShowForm around the form's loop.
  void BeginShow(std::function<void(const std::string&)> clipboard);
  void EndShow();

 private:
  std::function<void(const std::string&)> clipboard_;
  int64_t timerElapsed_ = 0;
};

// The words the trace and the scripted host use for a kind.
const char* FormControlKindName(TFormControlKind kind);
const char* FormResultName(TFormResult result);

}  // namespace vnrun
