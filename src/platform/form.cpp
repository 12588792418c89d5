/*
 * Keeps the form model: pages and controls are added, found by name and changed through the Act*
 * methods. Each Act* method checks the control's kind and whether it is reachable, and refuses
 * with false otherwise. Value changes fire OnChange only when the value actually differs; presses
 * and Enter fire on every call. BeginShow and EndShow bracket one showing: BeginShow resets the
 * result and timer and runs OnShow. While the form is shown, ActElapse drives OnTimer. EndShow
 * fills in a default result and runs OnClose. Fingerprints hash the form's state, so a caller can
 * tell whether anything changed between passes.
 */
#include "platform/form.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace vnrun {

namespace {

// Controls live in a deque, where emplace_back leaves references to earlier elements valid, so
// returned references survive later additions.
TFormControl& AddTo(std::deque<TFormControl>& controls, TFormControlKind kind, std::string name, std::string caption) {
  TFormControl& c = controls.emplace_back();
  c.Kind = kind;
  c.Name = std::move(name);
  c.Caption = std::move(caption);
  return c;
}

// A multiply-and-fold hash over the fields, eight bytes at a time (a form
// is digested on every pass of its loop), strings with their lengths so that
// neighbours cannot trade bytes.
class TDigest {
 public:
  // Each word is xored in, multiplied and then folded, so the order of words matters.
  void Add(uint64_t v) {
    h_ = (h_ ^ v) * 0x9E3779B97F4A7C15ull;
    h_ ^= h_ >> 32;
  }
  void Add(const std::string& s) {
    Add(static_cast<uint64_t>(s.size()));
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
      uint64_t v;
      std::memcpy(&v, s.data() + i, 8);
      Add(v);
    }
    // The tail is zero-padded; the length added first keeps "ab" apart from "ab\0".
    if (i < s.size()) {
      uint64_t v = 0;
      std::memcpy(&v, s.data() + i, s.size() - i);
      Add(v);
    }
  }
  uint64_t Value() const { return h_; }

 private:
  uint64_t h_ = 0xCBF29CE484222325ull;
};

// Flags are packed into one word and paired ints into another. With images false the image version
// is left out, so a change of picture alone does not alter the layout fingerprint.
void AddControl(TDigest& d, const TFormControl& c, bool images) {
  d.Add(c.Name);
  d.Add(c.Caption);
  d.Add(static_cast<uint64_t>(c.Kind) | uint64_t{c.Visible} << 8 | uint64_t{c.Enabled} << 9 |
        uint64_t{c.SameLine} << 10 | uint64_t{c.Checked} << 11 | uint64_t{c.ReadOnly} << 12);
  d.Add(static_cast<uint64_t>(static_cast<uint32_t>(c.Width)) << 32 | static_cast<uint32_t>(c.Height));
  d.Add(static_cast<uint64_t>(static_cast<uint32_t>(c.Max)) << 32 | static_cast<uint32_t>(c.Position));
  d.Add(static_cast<uint64_t>(static_cast<uint32_t>(c.ItemIndex)) << 32 | static_cast<uint32_t>(c.MaxLength));
  d.Add(static_cast<uint64_t>(c.Color) << 32 | (images ? static_cast<uint32_t>(c.ImageVersion) : 0u));
  d.Add(static_cast<uint64_t>(c.Items.size()));
  for (const std::string& item : c.Items) d.Add(item);
  d.Add(c.Text);
}

uint64_t Digest(const TForm& f, bool images) {
  TDigest d;
  d.Add(f.Caption);
  d.Add(static_cast<uint64_t>(static_cast<uint32_t>(f.Width)) << 32 | static_cast<uint32_t>(f.Height));
  // The shown page is hashed beside PageIndex, because hiding a page can change which page shows
  // without touching PageIndex.
  d.Add(static_cast<uint64_t>(static_cast<uint32_t>(f.PageIndex)) << 32 | static_cast<uint32_t>(f.ShownPage()));
  d.Add(static_cast<uint64_t>(f.Pages.size()));
  for (const TFormPage& page : f.Pages) {
    d.Add(page.Name);
    d.Add(page.Caption);
    d.Add(uint64_t{page.Visible} | uint64_t{page.Enabled} << 1);
    d.Add(static_cast<uint64_t>(page.Controls.size()));
    for (const TFormControl& c : page.Controls) AddControl(d, c, images);
  }
  d.Add(static_cast<uint64_t>(f.Controls.size()));
  for (const TFormControl& c : f.Controls) AddControl(d, c, images);
  return d.Value();
}

}  // namespace

uint64_t TForm::Fingerprint() const { return Digest(*this, true); }

uint64_t TForm::LayoutFingerprint() const { return Digest(*this, false); }

// An empty side is ignored; otherwise the result is the bounding box of both.
TFormRect TFormRect::United(const TFormRect& other) const {
  if (other.Empty()) return *this;
  if (Empty()) return other;
  const int x1 = std::min(X, other.X), y1 = std::min(Y, other.Y);
  const int x2 = std::max(X + W, other.X + other.W), y2 = std::max(Y + H, other.Y + other.H);
  return {x1, y1, x2 - x1, y2 - y1};
}

TFormRect TFormRect::Intersected(const TFormRect& other) const {
  const int x1 = std::max(X, other.X), y1 = std::max(Y, other.Y);
  const int x2 = std::min(X + W, other.X + other.W), y2 = std::min(Y + H, other.Y + other.H);
  // Rectangles that only touch at an edge give an empty result.
  if (x2 <= x1 || y2 <= y1) return {};
  return {x1, y1, x2 - x1, y2 - y1};
}

// An empty rectangle neither grows the dirty area nor bumps ImageVersion.
void TFormControl::ImageChanged(const TFormRect& rect) {
  if (rect.Empty()) return;
  imageDirty_ = imageDirty_.United(rect);
  ++ImageVersion;
}

// The dirty area is clipped to the image and then cleared: (-5,0,20,10) on a 10x10 image gives
// (0,0,10,10).
TFormRect TFormControl::TakeImageChange() {
  const TFormRect dirty = imageDirty_.Intersected({0, 0, Image.Width, Image.Height});
  imageDirty_ = {};
  return dirty;
}

TFormControl& TFormPage::Add(TFormControlKind kind, std::string name, std::string caption) {
  return AddTo(Controls, kind, std::move(name), std::move(caption));
}

TFormPage& TForm::AddPage(std::string name, std::string caption) {
  TFormPage& p = Pages.emplace_back();
  p.Name = std::move(name);
  p.Caption = std::move(caption);
  return p;
}

TFormControl& TForm::Add(TFormControlKind kind, std::string name, std::string caption) {
  return AddTo(Controls, kind, std::move(name), std::move(caption));
}

// Page controls are searched before form-level ones, and the first name that matches wins.
TFormControl* TForm::Find(std::string_view name) {
  for (TFormPage& p : Pages)
    for (TFormControl& c : p.Controls)
      if (c.Name == name) return &c;
  for (TFormControl& c : Controls)
    if (c.Name == name) return &c;
  return nullptr;
}

TFormControl& TForm::Control(std::string_view name) {
  if (TFormControl* c = Find(name)) return *c;
  throw std::out_of_range("the form has no control " + std::string(name));
}

TFormPage* TForm::FindPage(std::string_view name) {
  for (TFormPage& p : Pages)
    if (p.Name == name) return &p;
  return nullptr;
}

// The control is matched by address, so a form-level control, or one from another form, gives -1.
int TForm::PageOf(const TFormControl& control) const {
  for (size_t i = 0; i < Pages.size(); ++i)
    for (const TFormControl& c : Pages[i].Controls)
      if (&c == &control) return static_cast<int>(i);
  return -1;
}

// Returns PageIndex if it is in range and visible, else the first visible page, else -1.
int TForm::ShownPage() const {
  const int n = static_cast<int>(Pages.size());
  if (PageIndex >= 0 && PageIndex < n && Pages[PageIndex].Visible) return PageIndex;
  for (int i = 0; i < n; ++i)
    if (Pages[i].Visible) return i;
  return -1;
}

// A form-level control only needs to be visible and enabled; a page's control also needs its page
// to be the one shown and enabled.
bool TForm::Reachable(const TFormControl& control) const {
  if (!control.Visible || !control.Enabled) return false;
  int page = PageOf(control);
  if (page < 0) return true;
  return page == ShownPage() && Pages[page].Enabled;
}

// A hidden or out-of-range page is refused. Selecting the page already shown succeeds without
// OnPageChange.
bool TForm::ActSelectPage(int page) {
  if (page < 0 || page >= static_cast<int>(Pages.size()) || !Pages[page].Visible) return false;
  if (page == ShownPage()) return true;
  PageIndex = page;
  if (OnPageChange) OnPageChange(*this);
  return true;
}

bool TForm::ActChoose(TFormControl& combo, int item) {
  if (combo.Kind != TFormControlKind::ComboBox && combo.Kind != TFormControlKind::ListBox) return false;
  if (!Reachable(combo) || item < -1 || item >= static_cast<int>(combo.Items.size())) return false;
  // A combo box cannot be set back to no selection by the player.
  if (item < 0 && combo.Kind == TFormControlKind::ComboBox) return false;
  // Choosing the current item succeeds without firing OnChange.
  if (item == combo.ItemIndex) return true;
  combo.ItemIndex = item;
  if (combo.OnChange) combo.OnChange(*this, combo);
  return true;
}

bool TForm::ActSlide(TFormControl& bar, int position) {
  // Valid positions run from 0 to Max inclusive.
  if (bar.Kind != TFormControlKind::TrackBar || !Reachable(bar) || position < 0 || position > bar.Max) return false;
  if (position == bar.Position) return true;
  bar.Position = position;
  if (bar.OnChange) bar.OnChange(*this, bar);
  return true;
}

bool TForm::ActTick(TFormControl& box, bool checked) {
  if (box.Kind != TFormControlKind::CheckBox || !Reachable(box)) return false;
  if (checked == box.Checked) return true;
  box.Checked = checked;
  if (box.OnChange) box.OnChange(*this, box);
  return true;
}

bool TForm::ActPress(TFormControl& button) {
  if (button.Kind != TFormControlKind::Button || !Reachable(button)) return false;
  if (button.OnClick) button.OnClick(*this, button);
  return true;
}

bool TForm::ActEdit(TFormControl& edit, std::string sjis) {
  if (edit.Kind != TFormControlKind::Edit && edit.Kind != TFormControlKind::Memo) return false;
  if (!Reachable(edit) || edit.ReadOnly) return false;
  // The limit counts bytes of the text. A negative MaxLength counts as 0, so only empty text
  // passes.
  if (sjis.size() > static_cast<size_t>(edit.MaxLength < 0 ? 0 : edit.MaxLength)) return false;
  if (sjis == edit.Text) return true;
  edit.Text = std::move(sjis);
  if (edit.OnChange) edit.OnChange(*this, edit);
  return true;
}

bool TForm::ActPickColor(TFormControl& button, uint32_t rgb) {
  if (button.Kind != TFormControlKind::ColorButton || !Reachable(button)) return false;
  // The colour is masked to 24 bits before it is compared, so a difference in the high byte alone
  // is no change.
  rgb &= 0xFFFFFF;
  if (rgb == button.Color) return true;
  button.Color = rgb;
  if (button.OnChange) button.OnChange(*this, button);
  return true;
}

// Only a single-line Edit takes Enter; a Memo is refused.
bool TForm::ActEnter(TFormControl& edit) {
  if (edit.Kind != TFormControlKind::Edit || !Reachable(edit)) return false;
  if (edit.OnEnter) edit.OnEnter(*this, edit);
  return true;
}

bool TForm::ActDoubleClick(TFormControl& list, int line) {
  // The selection goes through ActChoose, so OnChange fires before OnDoubleClick, and a refused
  // choice refuses the double click too.
  if (list.Kind != TFormControlKind::ListBox || line < 0 || !ActChoose(list, line)) return false;
  // The selection's own callback may have closed the form or hidden the list.
  if (!Closing() && Reachable(list) && list.OnDoubleClick) list.OnDoubleClick(*this, list);
  return true;
}

void TForm::ActElapse(int64_t ms) {
  if (ms <= 0 || Closing()) return;
  timerElapsed_ += ms;
  // One call can fire several ticks: with an interval of 100, an elapse of 250 fires OnTimer twice
  // and keeps 50. The loop stops if a tick closes the form or stops the timer.
  while (!Closing() && TimerInterval > 0 && timerElapsed_ >= TimerInterval) {
    timerElapsed_ -= TimerInterval;
    if (OnTimer) OnTimer(*this);
  }
  // A stopped timer starts its next interval afresh when it is set again.
  if (TimerInterval <= 0) timerElapsed_ = 0;
}

// The result and timer are reset before OnShow, so each showing starts fresh; the clipboard
// callback is kept until EndShow.
void TForm::BeginShow(std::function<void(const std::string&)> clipboard) {
  Result = TFormResult::None;
  timerElapsed_ = 0;
  clipboard_ = std::move(clipboard);
  if (OnShow) OnShow(*this);
}

void TForm::EndShow() {
  // A form closed with no result set counts as closed by its close box, and OnClose already sees
  // that result.
  if (Result == TFormResult::None) Result = TFormResult::CloseBox;
  if (OnClose) OnClose(*this);
  clipboard_ = nullptr;
}

const char* FormControlKindName(TFormControlKind kind) {
  switch (kind) {
    case TFormControlKind::Label:
      return "label";
    case TFormControlKind::ComboBox:
      return "combo";
    case TFormControlKind::TrackBar:
      return "track";
    case TFormControlKind::CheckBox:
      return "check";
    case TFormControlKind::Button:
      return "button";
    case TFormControlKind::Image:
      return "image";
    case TFormControlKind::Memo:
      return "memo";
    case TFormControlKind::ColorButton:
      return "colour";
    case TFormControlKind::Edit:
      return "edit";
    case TFormControlKind::ListBox:
      return "list";
  }
  return "?";
}

const char* FormResultName(TFormResult result) {
  switch (result) {
    case TFormResult::None:
      return "none";
    case TFormResult::Ok:
      return "ok";
    case TFormResult::Cancel:
      return "cancel";
    case TFormResult::CloseBox:
      return "close box";
  }
  return "?";
}

}  // namespace vnrun
