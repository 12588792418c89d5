#include "screen/ruk_menu.h"

#include "foundation/game_file.h"
#include "foundation/sjis.h"
#include "foundation/system_data.h"
#include "graphics/cell_draw.h"
#include "screen/input_device.h"
#include "screen/quick_save.h"
#include "screen/screen_keys.h"
#include "screen/screen_layout.h"
#include "screen/screen_port.h"
#include "screen/state_labels.h"

namespace vnrun {

namespace {

constexpr char kMenuFolder[] = "System\\Menu\\";
constexpr char kDefaultLayout[] = "System\\Menu\\Layout.dat";
constexpr int kAllKinds = -1;

struct TMenuAction {
  const char* Word;
  int Result;
};
// The codes Update returns to its caller. ResultOf gives 0 for any word not listed here, and 0
// means no result.
constexpr TMenuAction kActions[] = {
    {"cancel", 1},
    {"load", 2},
    {"save", 3},
    {"log", 4},
    {"text", 5},
    {"view", 6},
    {"skip", 7},
    {"auto", 8},
    {"logskip", 9},
    {"screen", 10},
    {"config", 11},
    {"exit", 12},
    {"reset", 13},
    {"quicksave", 14},
    {"quickload", 15},
    {"selectload", 16},
    {"scenereturn", 17},
    {"sceneskipload", 18},
    {"sceneskipnoload", 19},
};

// The word before ":" and the parameter after it.
void SplitAction(const std::string& action, std::string& word, std::string& parameter) {
  // Without a colon the whole action is the word and the parameter is empty; "script:a:b" gives
  // the word "script" and the parameter "a:b".
  const size_t colon = action.find(':');
  word = action.substr(0, colon);
  parameter = colon == std::string::npos ? std::string() : action.substr(colon + 1);
}

}  // namespace

// Clear empties loaded_, so the first Open always loads a layout.
TRukMenu::TRukMenu(TScreenPort& port) : port_(port), items_(port) { Clear(); }

void TRukMenu::Clear() {
  items_.Clear();
  capture_.Clear();
  open_ = false;
  result_ = 0;
  loaded_.clear();
}

std::string TRukMenu::LayoutFile() {
  const std::string own = NormalizeName(kMenuFolder + port_.ScreenScript(2));
  // The menu's own layout is used only when the port names one and its file resolves.
  return !port_.ScreenScript(2).empty() && !ResolveGameFile(own).empty() ? own : kDefaultLayout;
}

bool TRukMenu::IsAvailable() { return !ResolveGameFile(LayoutFile()).empty(); }

int TRukMenu::ResultOf(const std::string& word) {
  for (const TMenuAction& a : kActions)
    if (word == a.Word) return a.Result;
  return 0;
}

bool TRukMenu::Locked(const std::string& action) {
  std::string word, parameter;
  SplitAction(action, word, parameter);
  const int32_t lock = port_.LockWord();
  auto bit = [lock](int32_t b) { return (lock & b) != 0; };
  if (word == "load") return bit(screenlock::kLoad);
  if (word == "save" || word == "quicksave") return bit(screenlock::kSave);
  if (word == "log") return bit(screenlock::kLog);
  if (word == "view") return bit(screenlock::kView);
  // Skip, auto, log skip and the scene words ignore the lock word and follow the port alone.
  if (word == "skip") return !port_.CanSkip();
  if (word == "auto") return !port_.CanAuto();
  if (word == "logskip") return !port_.CanLogSkip();
  if (word == "screen") return bit(screenlock::kScreen);
  if (word == "config") return bit(screenlock::kConfig);
  if (word == "exit" || word == "reset") return bit(screenlock::kReset);
  if (word == "quickload")
    return bit(screenlock::kLoad) ||
           !QuickLoadExists(port_.Settings(), [](const std::string& f) { return SaveDataFileExists(f); });
  if (word == "selectload") return bit(screenlock::kLoad) || !SaveDataFileExists("SelectSaveData.svd");
  if (word == "scenereturn") return !port_.CanSceneReturn();
  if (word == "sceneskipload" || word == "sceneskipnoload") return !port_.CanSceneSkip();
  // "script" locks without a parameter, and "value" locks when its variable cannot be read. The
  // other words ("cancel", "text", unknown words) never lock.
  if (word == "script") return parameter.empty();
  if (word == "value") {
    int32_t value = 0;
    return parameter.empty() || !port_.ReadVariable(parameter, value);
  }
  return false;
}

void TRukMenu::LoadLayout(const std::string& name) {
  items_.Clear();
  TScreenLayout layout;
  layout.Load(name);
  blendColor_ = static_cast<uint32_t>(layout.Int("BlendColor"));
  beginMute_ = layout.Int("BeginMuteTime");
  endMute_ = layout.Int("EndMuteTime");
  clickMute_ = layout.Int("ClickMuteTime");
  items_.Load(layout, kMenuFolder, false);
  // The handlers capture this; the buttons live in items_, a member, so they cannot outlive the
  // menu.
  for (auto& button : items_.Buttons()) button->OnClicked = [this](TButtonLib& b) { OnAction(b); };
  loaded_ = name;
  ++layoutLoads_;
}

void TRukMenu::Open() {
  const std::string name = LayoutFile();
  if (name != loaded_) LoadLayout(name);
  capture_.Take(port_, blendColor_);
  for (auto& button : items_.Buttons()) {
    // Every button is reset first so that no state carries over from the previous opening; its
    // lock is then worked out from its action.
    button->SetLock(false);
    button->SetCheck(false);
    button->Enable(true);
    SwitchLabel(*button, true, "*Enable");
    const std::string action = TScreenItems::Action(*button);
    button->SetLock(Locked(action));
    std::string word, parameter;
    SplitAction(action, word, parameter);
    int32_t value = 0;
    // A "value" button is shown checked while its variable is nonzero.
    if (word == "value" && port_.ReadVariable(parameter, value)) button->SetCheck(value != 0);
  }
  for (auto& image : items_.Images()) {
    image->Enable(true);
    SwitchLabel(*image, true, "*Enable");
  }
  open_ = true;
  result_ = 0;
  // Input is ignored for BeginMuteTime ms after opening.
  mute_.Start(beginMute_);
}

void TRukMenu::OnAction(TButtonLib& button) {
  std::string word, parameter;
  SplitAction(TScreenItems::Action(button), word, parameter);
  // Listed words win; "script" and "value" are not in the table, so they reach the branches below.
  if (const int code = ResultOf(word)) {
    result_ = code;
  } else if (word == "script" && !parameter.empty()) {
    port_.ExecuteLine(parameter);
  } else if (word == "value" && !parameter.empty()) {
    int32_t value = 0;
    if (port_.ReadVariable(parameter, value)) {
      // Toggles the variable: 0 becomes 1, and any nonzero value becomes 0.
      port_.WriteVariable(parameter, value == 0 ? 1 : 0);
      button.SetCheck(value == 0);
    }
  }
  // The result waits until the button's click has shown.
  mute_.Start(clickMute_);
}

void TRukMenu::CloseFromInput() {
  result_ = 1;
  mute_.Start(endMute_);
  // Disabling the items stops further clicks during EndMuteTime.
  items_.Disable();
}

int TRukMenu::Update(int elapsedMs) {
  mute_.Run(elapsedMs);
  // The result is returned on every call once the mute timer has ended, until Clear or Open sets
  // it back to 0.
  if (!mute_.Running() && result_ != 0) return result_;
  TInput* input = port_.Input();
  if (!mute_.Running() && input) {
    items_.Input(*input, false);
    if (KeyClicked(*input, 1)) {
      const int x = input->MouseX(), y = input->MouseY();
      for (auto& button : items_.Buttons()) button->Click(kAllKinds, x, y);
    }
    // Only when no result is pending, so a clicked button's code is never replaced by 1.
    if (result_ == 0 && (CloseKeyClicked(*input) || SystemKeyBound(*input, port_.SystemKeys(), {"menu"})))
      CloseFromInput();
  }
  // Items keep updating even while input is muted.
  items_.Update(elapsedMs);
  return 0;
}

void TRukMenu::Draw() {
  TARGB8888CellDraw* cell = port_.CellDraw();
  // Nothing is drawn before Open, without a capture, or without a cell drawer.
  if (!open_ || !capture_.Taken() || !cell) return;
  capture_.Draw(*cell);
  items_.Draw(*cell);
  cell->Render(0xFF000000u, port_.Settings().Interlace == 1, 0, 0, 1, 1, 65536);
}

}  // namespace vnrun
