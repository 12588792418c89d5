// TTaskTray: the notification-area icon that follows the window's minimise
// state and the TaskTrayMode setting. Linux offers no tray this engine can
// rely on, so the icon is kept as state only; and since there would be no
// icon to bring a hidden window back, no mode ever takes the window off the
// task bar.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vnrun {

enum class TTaskTrayMode : uint8_t {
  None = 0,           // no icon
  Always = 1,         // an icon, restored or minimised
  AlwaysHidden = 2,   // an icon; minimised, the task-bar button would go
  MinimisedOnly = 3,  // an icon only while minimised
};

// How often the shell polls the window's minimise state.
inline constexpr int kTaskTrayPollMs = 500;

class TTaskTray {
 public:
  // Called by the poll when the window's minimise state changed.
  using TMinimizeEvent = std::function<void(bool minimised)>;

  // title: the application title, the icon's tip (cut to 63 bytes).
  explicit TTaskTray(std::string_view title, TMinimizeEvent onMinimize = {});
  ~TTaskTray() { RemoveIcon(); }
  TTaskTray(const TTaskTray&) = delete;
  TTaskTray& operator=(const TTaskTray&) = delete;

  void AddIcon() { iconShown_ = true; }
  void RemoveIcon() { iconShown_ = false; }
  // The TaskTrayMode setting: below 0 counts as 0, above 3 as 3. Only a
  // change of mode acts: modes 0 and 3 remove the icon, 1 and 2 add it.
  void SetMode(int mode);
  // One poll: when the minimise state differs from the last one, the event
  // is told and the icon follows the mode. A poll from inside the event is
  // ignored.
  void Poll(bool minimised);

  bool IconShown() const { return iconShown_; }
  const std::string& Tip() const { return tip_; }
  TTaskTrayMode Mode() const { return mode_; }
  bool LastMinimised() const { return lastMinimised_; }

 private:
  TMinimizeEvent onMinimize_;
  std::string tip_;
  bool lastMinimised_ = true;
  bool iconShown_ = false;
  bool polling_ = false;
  TTaskTrayMode mode_ = TTaskTrayMode::None;
};

}  // namespace vnrun
