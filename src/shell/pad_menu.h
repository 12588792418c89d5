// TPadMenu: the game-pad dialog. Maps game-pad buttons to mouse actions in
// config_pad.txt (shell/pad_config.h), with the cursor speed and the stick's
// dead zone on two track bars.
//
// Eleven combo boxes hold "なし" and "ボタン１".."ボタン１６": ComboBox1..5 the
// mouse rows (left click, right click, wheel click, wheel up, wheel down),
// ComboBox6..11 the shortcuts. A choice clears that button from every other
// combo. The shortcuts are never stored, so they are shown disabled on
// "なし": a choice there could only have wiped a mouse row's button.
#pragma once

#include <cstdint>

#include "platform/form.h"
#include "shell/pad_config.h"

namespace vnrun {

class TDialogHost;

inline constexpr int kPadMouseCombos = 5;
inline constexpr int kPadShortcutCombos = 6;
inline constexpr int kPadComboCount = kPadMouseCombos + kPadShortcutCombos;
// The track bars' full scale.
inline constexpr int kPadTrackMax = 10;

class TPadMenu {
 public:
  explicit TPadMenu(TDialogHost& host);
  TPadMenu(const TPadMenu&) = delete;
  TPadMenu& operator=(const TPadMenu&) = delete;

  // Reads the file, fills the controls and shows the dialog modally. "設定完了"
  // writes the file and closes; the result is then Ok.
  TFormResult Execute();

  // The controls from the file's lines, and the lines from the controls (the
  // work of "設定完了" between its read and its write).
  void Fill(const TStringList& lines);
  void Store(TStringList& lines) const;

  TForm& Form() { return form_; }
  // Whether the last "設定完了" could write the file.
  bool Written() const { return written_; }

 private:
  void Build();
  void UpdateLabels();
  void Unique(TFormControl& changed);
  void MouseReset();
  void ShortcutReset();

  TDialogHost& host_;
  TForm form_;
  TFormControl* combos_[kPadComboCount] = {};
  TFormControl* speed_ = nullptr;
  TFormControl* deadZone_ = nullptr;
  TFormControl* speedLabel_ = nullptr;
  TFormControl* deadZoneLabel_ = nullptr;
  bool written_ = false;
};

// N(value × scale / divisor): the nearest integer, halves away from zero,
// taken into the int range; 0 when divisor is not positive.
int NearestRatio(int64_t value, int64_t scale, int64_t divisor);

}  // namespace vnrun
