#include "platform/tray_icon.h"

namespace vnrun {

bool TNullTrayIcon::Show(const std::string& tipUtf8, const TTrayPicture& picture) {
  tip_ = tipUtf8;
  picture_ = picture;
  wanted_ = true;
  ++shows_;
  return true;
}

void TNullTrayIcon::Dispatch() {
  // A click on an icon that is gone reaches nobody, as on a desktop.
  std::vector<TClick> clicks;
  clicks.swap(clicks_);
  if (!wanted_) return;
  for (const TClick& c : clicks) {
    if (c.Kind == TClick::Left && OnActivate) OnActivate();
    if (c.Kind == TClick::Menu && OnContextMenu) OnContextMenu(c.X, c.Y);
    if (c.Kind == TClick::Item && OnMenuItem) OnMenuItem(c.X);
  }
}

}  // namespace vnrun
