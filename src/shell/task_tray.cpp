/*
 * Keeps a tray icon and the task-bar button in step with the window's minimise state and the tray
 * mode, reaching the platform only through the ports, any of which may be empty. The constructor
 * cuts the tip and hooks the icon's callbacks to Activated, the popup menu and the menu actions.
 * SetMode and Poll then choose between AddIcon and RemoveIcon. Both test iconShown_, so a repeated
 * call does nothing. The destructor hides the icon and clears every callback that captured this.
 */
#include "shell/task_tray.h"

#include <algorithm>

#include "foundation/sjis.h"
#include "foundation/sjis_utf8.h"

namespace vnrun {

namespace {

constexpr size_t kTipBytes = 63;

}  // namespace

TTaskTray::TTaskTray(std::string_view title, TMinimizeEvent onMinimize, TTaskTrayPorts ports)
    : onMinimize_(std::move(onMinimize)), ports_(std::move(ports)) {
  // Cut between characters, never inside a two-byte one.
  size_t n = 0;
  // With 62 one-byte characters followed by a two-byte one, 62 + 2 = 64 exceeds 63, so the tip
  // stops at 62 bytes.
  while (n < title.size()) {
    size_t len = IsMBCSLeadByte(title[n]) && n + 1 < title.size() ? 2 : 1;
    if (n + len > kTipBytes) break;
    n += len;
  }
  tip_ = std::string(title.substr(0, n));
  if (ports_.Icon) {
    ports_.Icon->OnActivate = [this] { Activated(); };
    ports_.Icon->OnContextMenu = [this](int x, int y) {
      if (ports_.PopupMenu) ports_.PopupMenu(x, y);
    };
    std::vector<std::string> captions;
    for (const TTrayMenuItem& item : ports_.Menu) captions.push_back(SJISToUTF8(item.Caption));
    ports_.Icon->SetMenu(std::move(captions));
    ports_.Icon->OnMenuItem = [this](int index) {
      // An index outside the menu, or an item with no action, is ignored.
      if (index >= 0 && static_cast<size_t>(index) < ports_.Menu.size() && ports_.Menu[index].Action)
        ports_.Menu[index].Action();
    };
  }
}

TTaskTray::~TTaskTray() {
  // The handlers capture this, so they are cleared here and cannot call into a destroyed tray.
  RemoveIcon();
  if (ports_.Icon) {
    ports_.Icon->OnActivate = nullptr;
    ports_.Icon->OnContextMenu = nullptr;
    ports_.Icon->OnMenuItem = nullptr;
  }
}

void TTaskTray::AddIcon() {
  if (iconShown_) return;
  iconShown_ = true;
  if (ports_.Icon) ports_.Icon->Show(SJISToUTF8(tip_), picture_);
}

void TTaskTray::RemoveIcon() {
  if (!iconShown_) return;
  iconShown_ = false;
  if (ports_.Icon) ports_.Icon->Hide();
}

void TTaskTray::ShowTaskbarButton(bool shown) {
  if (ports_.TaskbarButton) ports_.TaskbarButton(shown);
}

void TTaskTray::Activated() {
  ShowTaskbarButton(true);
  if (ports_.Restore) ports_.Restore();
}

void TTaskTray::SetMode(int mode) {
  // SetMode(7) becomes MinimisedOnly and SetMode(-1) becomes None; setting the current mode again
  // returns at once.
  const auto next = static_cast<TTaskTrayMode>(std::clamp(mode, 0, 3));
  if (next == mode_) return;
  mode_ = next;
  ShowTaskbarButton(true);
  if (mode_ == TTaskTrayMode::None || mode_ == TTaskTrayMode::MinimisedOnly)
    RemoveIcon();
  else
    AddIcon();
}

void TTaskTray::Poll(bool minimised) {
  // Guards against re-entry: a Poll made from inside onMinimize_ returns without acting.
  if (polling_) return;
  polling_ = true;
  // The first poll always tells: a window minimised before it would
  // otherwise never be reported until it came back.
  if (!polled_ || minimised != lastMinimised_) {
    // lastMinimised_ starts true, but polled_ makes the first poll report either way.
    polled_ = true;
    if (onMinimize_) onMinimize_(minimised);
    if (minimised) {
      if (mode_ == TTaskTrayMode::None)
        RemoveIcon();
      else
        AddIcon();
      // While minimised, modes 2 and 3 remove the button; restoring puts it back below.
      if (mode_ == TTaskTrayMode::AlwaysHidden || mode_ == TTaskTrayMode::MinimisedOnly) ShowTaskbarButton(false);
    } else {
      ShowTaskbarButton(true);
      if (mode_ == TTaskTrayMode::None || mode_ == TTaskTrayMode::MinimisedOnly)
        RemoveIcon();
      else
        AddIcon();
    }
    lastMinimised_ = minimised;
  }
  polling_ = false;
}

}  // namespace vnrun
