// TTaskTray: the notification-area icon that follows the window's minimise
// state and the TaskTrayMode setting, and takes the window off the task bar
// while it is minimised in modes 2 and 3. The icon itself is the platform's
// (TTrayIcon); without one it is kept as state only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tray_icon.h"

namespace vnrun {

enum class TTaskTrayMode : uint8_t {
  None = 0,           // no icon
  Always = 1,         // an icon, restored or minimised
  AlwaysHidden = 2,   // an icon; minimised, off the task bar
  MinimisedOnly = 3,  // an icon only while minimised, then off the task bar
};

// How often the shell polls the window's minimise state.
inline constexpr int kTaskTrayPollMs = 500;

// An item of the window's popup menu: its caption (Shift-JIS) and action.
struct TTrayMenuItem {
  std::string Caption;
  std::function<void()> Action;
};

// What the tray reaches of the window and the desktop; every part may be
// left empty.
struct TTaskTrayPorts {
  TTrayIcon* Icon = nullptr;                      // where the icon shows
  std::function<void(bool shown)> TaskbarButton;  // the window's task-bar button
  std::function<void()> Restore;                  // the application restored and raised
  std::function<void(int x, int y)> PopupMenu;    // the window's menu at a screen point
  std::vector<TTrayMenuItem> Menu;                // the same menu, for a panel that draws it
};

class TTaskTray {
 public:
  // Called by the poll when the window's minimise state changed.
  using TMinimizeEvent = std::function<void(bool minimised)>;

  // title: the application title (Shift-JIS), the icon's tip (cut to 63
  // bytes).
  explicit TTaskTray(std::string_view title, TMinimizeEvent onMinimize = {}, TTaskTrayPorts ports = {});
  ~TTaskTray();
  TTaskTray(const TTaskTray&) = delete;
  TTaskTray& operator=(const TTaskTray&) = delete;

  // The application's icon; it shows the next time the icon is added.
  void SetPicture(TTrayPicture picture) { picture_ = std::move(picture); }

  void AddIcon();
  void RemoveIcon();
  // The TaskTrayMode setting: below 0 counts as 0, above 3 as 3. Only a
  // change of mode acts: the task-bar button comes back, modes 0 and 3
  // remove the icon, 1 and 2 add it.
  void SetMode(int mode);
  // One poll: when the minimise state differs from the last one (and at
  // the first poll), the event is told and the icon and the task-bar button
  // follow the mode. A poll from inside the event is ignored.
  void Poll(bool minimised);

  bool IconShown() const { return iconShown_; }
  const std::string& Tip() const { return tip_; }
  TTaskTrayMode Mode() const { return mode_; }
  bool LastMinimised() const { return lastMinimised_; }

 private:
  void ShowTaskbarButton(bool shown);
  // A left click: the window comes back to the task bar and to the screen.
  void Activated();

  TMinimizeEvent onMinimize_;
  TTaskTrayPorts ports_;
  std::string tip_;
  TTrayPicture picture_;
  bool lastMinimised_ = true;
  bool iconShown_ = false;
  bool polling_ = false;
  bool polled_ = false;
  TTaskTrayMode mode_ = TTaskTrayMode::None;
};

}  // namespace vnrun
