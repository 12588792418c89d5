/*
 * Builds the game-pad form once in the constructor and keeps pointers to its combo boxes, track
 * bars and value labels for later use. Execute reads the file, Fill sets the controls from it, and
 * the host shows the form. The Done button rereads the file, Store merges the controls into those
 * lines, and the result of writing them is kept in written_. The track bars run 0..kPadTrackMax
 * and are converted to and from pixels per second and percent through NearestRatio.
 */
#include "shell/pad_menu.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>

#include "platform/dialog_host.h"
#include "screen/small_dialogs.h"
#include "shell/startup_messages.h"

namespace vnrun {

namespace msg = startup_msg;

int NearestRatio(int64_t value, int64_t scale, int64_t divisor) {
  if (divisor <= 0) return 0;
  // Both factors fit in 32 bits, so the product cannot overflow.
  const int64_t p = value * scale;
  // Rounds half away from zero. For 7 × 10 / 4 = 17.5 the result is (70 + 2) / 4 = 18, and for -70
  // it is -18.
  const int64_t q = p >= 0 ? (p + divisor / 2) / divisor : -((-p + divisor / 2) / divisor);
  return static_cast<int>(std::clamp<int64_t>(q, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

namespace {

std::string Format(const char* format, int value) {
  char buf[64];
  // Longer output is cut to fit the 64-byte buffer.
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

}  // namespace

TPadMenu::TPadMenu(TDialogHost& host) : host_(host) { Build(); }

void TPadMenu::Build() {
  form_.Caption = msg::kPadCaption;
  std::vector<std::string> items{msg::kNone};
  // An item's index is the button number it names, with 0 for none, so ItemIndex and
  // TPadMapping::Buttons share values.
  for (const char* b : msg::kButtons) items.emplace_back(b);

  auto addCombo = [&](int i, const char* label) {
    form_.Add(TFormControlKind::Label, "ComboLabel" + std::to_string(i + 1), label);
    TFormControl& c = form_.Add(TFormControlKind::ComboBox, "ComboBox" + std::to_string(i + 1));
    c.SameLine = true;
    c.Width = 140;
    c.Items = items;
    c.ItemIndex = 0;
    // Any change clears that button from all other combos.
    c.OnChange = [this](TForm&, TFormControl& changed) { Unique(changed); };
    combos_[i] = &c;
  };
  form_.Add(TFormControlKind::Label, "MouseLabel", msg::kMouseFrame);
  for (int i = 0; i < kPadMouseCombos; ++i) addCombo(i, msg::kMouseLabels[i]);
  form_.Add(TFormControlKind::Button, "Button3", msg::kMouseReset).OnClick = [this](TForm&, TFormControl&) {
    MouseReset();
  };
  form_.Add(TFormControlKind::Label, "ShortcutLabel", msg::kShortcutFrame);
  for (int i = 0; i < kPadShortcutCombos; ++i) {
    addCombo(kPadMouseCombos + i, msg::kShortcutLabels[i]);
    // The shortcut rows are built but disabled. Store never reads them.
    combos_[kPadMouseCombos + i]->Enabled = false;
  }
  form_.Add(TFormControlKind::Button, "Button4", msg::kShortcutReset).OnClick = [this](TForm&, TFormControl&) {
    ShortcutReset();
  };

  form_.Add(TFormControlKind::Label, "SpeedTitle", msg::kSpeedLabel);
  speed_ = &form_.Add(TFormControlKind::TrackBar, "TrackBar1");
  speed_->SameLine = true;
  speed_->Width = 160;
  speedLabel_ = &form_.Add(TFormControlKind::Label, "SpeedLabel");
  speedLabel_->SameLine = true;
  form_.Add(TFormControlKind::Label, "DeadZoneTitle", msg::kDeadZoneLabel);
  deadZone_ = &form_.Add(TFormControlKind::TrackBar, "TrackBar2");
  deadZone_->SameLine = true;
  deadZone_->Width = 160;
  deadZoneLabel_ = &form_.Add(TFormControlKind::Label, "DeadZoneLabel");
  deadZoneLabel_->SameLine = true;
  speed_->Max = deadZone_->Max = kPadTrackMax;
  // Both bars share one handler, which refreshes both value labels.
  speed_->OnChange = deadZone_->OnChange = [this](TForm&, TFormControl&) { UpdateLabels(); };

  form_.Add(TFormControlKind::Button, "Button1", msg::kDone).OnClick = [this](TForm& f, TFormControl&) {
    // The file is reread here, so lines other than the pad keys are written back as the file holds
    // them now.
    TStringList lines = ReadPadConfigFile();
    Store(lines);
    written_ = WritePadConfigFile(lines);
    if (!written_) std::fprintf(stderr, "vnrun: %s could not be written\n", "GameData/System/config_pad.txt");
    f.Close(TFormResult::Ok);
  };
  TFormControl& cancel = form_.Add(TFormControlKind::Button, "Button2", msg::kCancel);
  cancel.SameLine = true;
  cancel.OnClick = [](TForm& f, TFormControl&) { f.Close(TFormResult::Cancel); };
}

void TPadMenu::Fill(const TStringList& lines) {
  const TPadMapping m = ReadPadMapping(lines);
  // Every combo goes to none first, so the shortcut rows always start empty. Then the mouse rows
  // take their buttons.
  for (int i = 0; i < kPadComboCount; ++i) combos_[i]->ItemIndex = 0;
  for (int i = 0; i < kPadMouseCombos; ++i) combos_[i]->ItemIndex = m.Buttons[i];
  // Speed 400 on a bar of 10 gives 400 × 10 / 1000 = 4. A speed of 1500 gives 15, which is held at
  // the bar's end, 10.
  speed_->Position = std::clamp(NearestRatio(m.Speed, speed_->Max, 1000), 0, std::max(speed_->Max, 0));
  deadZone_->Position = std::clamp(NearestRatio(m.DeadZone, deadZone_->Max, 100), 0, std::max(deadZone_->Max, 0));
  UpdateLabels();
}

void TPadMenu::Store(TStringList& lines) const {
  TPadMapping m;
  // A combo with no selection (-1) is stored as none.
  for (int i = 0; i < kPadMouseCombos; ++i) m.Buttons[i] = std::max(combos_[i]->ItemIndex, 0);
  // Position 4 of 10 writes back 4 × 1000 / 10 = 400. A bar with Max 0 gives 0.
  m.Speed = NearestRatio(speed_->Position, 1000, speed_->Max);
  m.DeadZone = NearestRatio(deadZone_->Position, 100, deadZone_->Max);
  MergePadMapping(lines, m);
}

TFormResult TPadMenu::Execute() {
  written_ = false;
  Fill(ReadPadConfigFile());
  return host_.ShowForm(form_);
}

void TPadMenu::UpdateLabels() {
  // The labels use the same conversion as Store, so they show the values that would be written.
  speedLabel_->Caption = Format(msg::kSpeedValue, NearestRatio(speed_->Position, 1000, speed_->Max));
  deadZoneLabel_->Caption = Format(msg::kDeadZoneValue, NearestRatio(deadZone_->Position, 100, deadZone_->Max));
}

void TPadMenu::Unique(TFormControl& changed) {
  if (changed.ItemIndex <= 0) return;  // "なし" may show in any number of rows
  for (TFormControl* c : combos_)
    if (c != &changed && c->ItemIndex == changed.ItemIndex) c->ItemIndex = 0;
}

void TPadMenu::MouseReset() {
  // Only answer 1, yes, resets.
  if (ShowYesNoDialog(host_, "", msg::kMouseResetAsk, msg::kYes, msg::kNo) != 1) return;
  const int buttons[kPadMouseCombos] = {1, 2, 3, 0, 0};
  for (int i = 0; i < kPadMouseCombos; ++i) combos_[i]->ItemIndex = buttons[i];
  // The defaults, 400 pixels a second and 10 %, on a scale of ten.
  speed_->Position = std::min(4, speed_->Max);
  deadZone_->Position = std::min(1, deadZone_->Max);
  UpdateLabels();
}

void TPadMenu::ShortcutReset() {
  if (ShowYesNoDialog(host_, "", msg::kShortcutResetAsk, msg::kYes, msg::kNo) != 1) return;
  // Only the shortcut rows are cleared; the mouse rows and bars keep their values.
  for (int i = kPadMouseCombos; i < kPadComboCount; ++i) combos_[i]->ItemIndex = 0;
}

}  // namespace vnrun
