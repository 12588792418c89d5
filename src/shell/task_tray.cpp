#include "shell/task_tray.h"

#include <algorithm>

#include "foundation/sjis.h"

namespace vnrun {

namespace {

constexpr size_t kTipBytes = 63;

}  // namespace

TTaskTray::TTaskTray(std::string_view title, TMinimizeEvent onMinimize) : onMinimize_(std::move(onMinimize)) {
  // Cut between characters, never inside a two-byte one.
  size_t n = 0;
  while (n < title.size()) {
    size_t len = IsMBCSLeadByte(title[n]) && n + 1 < title.size() ? 2 : 1;
    if (n + len > kTipBytes) break;
    n += len;
  }
  tip_ = std::string(title.substr(0, n));
}

void TTaskTray::SetMode(int mode) {
  const auto next = static_cast<TTaskTrayMode>(std::clamp(mode, 0, 3));
  if (next == mode_) return;
  mode_ = next;
  if (mode_ == TTaskTrayMode::None || mode_ == TTaskTrayMode::MinimisedOnly)
    RemoveIcon();
  else
    AddIcon();
}

void TTaskTray::Poll(bool minimised) {
  if (polling_) return;
  polling_ = true;
  if (minimised != lastMinimised_) {
    if (onMinimize_) onMinimize_(minimised);
    bool icon = mode_ == TTaskTrayMode::Always || mode_ == TTaskTrayMode::AlwaysHidden ||
                (minimised && mode_ == TTaskTrayMode::MinimisedOnly);
    if (icon)
      AddIcon();
    else
      RemoveIcon();
    lastMinimised_ = minimised;
  }
  polling_ = false;
}

}  // namespace vnrun
