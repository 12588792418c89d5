// The program's icon in the desktop's notification area. The shell decides
// when it shows; a backend puts it there: a StatusNotifierItem on the
// session bus, or the null backend of headless runs, which only records.
// All calls on the main thread; the callbacks run from Dispatch there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vnrun {

// The icon's picture: width x height pixels 0xAARRGGBB, rows top-down. An
// empty picture leaves the choice to the desktop.
struct TTrayPicture {
  int Width = 0;
  int Height = 0;
  std::vector<uint32_t> Pixels;
};

class TTrayIcon {
 public:
  virtual ~TTrayIcon() = default;

  // Puts the icon up with its tip (UTF-8), or brings an icon that is up
  // to this tip and picture. False when nothing can show it; the backend
  // says why on standard error, once.
  virtual bool Show(const std::string& tipUtf8, const TTrayPicture& picture) = 0;
  virtual void Hide() = 0;
  // Asked for and not hidden since (whether or not a host shows it).
  virtual bool Wanted() const = 0;
  // Serves what the desktop asked of the icon since the last call; the
  // callbacks run from here, never from inside Show or Hide.
  virtual void Dispatch() {}
  // The icon's menu: the captions (UTF-8) of its items, in order, for a
  // host that draws the menu at the icon itself. Set before Show.
  void SetMenu(std::vector<std::string> captionsUtf8) { menu_ = std::move(captionsUtf8); }
  const std::vector<std::string>& Menu() const { return menu_; }

  // A left click (or the host's main action) on the icon.
  std::function<void()> OnActivate;
  // The menu was asked for at a point of the screen (by a host that does
  // not draw it).
  std::function<void(int x, int y)> OnContextMenu;
  // An item of the menu was chosen (its index).
  std::function<void(int index)> OnMenuItem;

 protected:
  std::vector<std::string> menu_;
};

// Shows nothing: it keeps what it was asked, and a test can click it.
class TNullTrayIcon : public TTrayIcon {
 public:
  bool Show(const std::string& tipUtf8, const TTrayPicture& picture) override;
  void Hide() override { wanted_ = false; }
  bool Wanted() const override { return wanted_; }
  void Dispatch() override;

  // Test controls: a click that the next Dispatch delivers.
  void Click() { clicks_.push_back({TClick::Left, 0, 0}); }
  void RightClick(int x, int y) { clicks_.push_back({TClick::Menu, x, y}); }
  void ChooseMenuItem(int index) { clicks_.push_back({TClick::Item, index, 0}); }

  const std::string& Tip() const { return tip_; }
  const TTrayPicture& Picture() const { return picture_; }
  int ShowCount() const { return shows_; }

 private:
  struct TClick {
    enum { Left, Menu, Item } Kind;
    int X, Y;  // Item: X is the index
  };
  std::vector<TClick> clicks_;
  std::string tip_;
  TTrayPicture picture_;
  bool wanted_ = false;
  int shows_ = 0;
};

// The StatusNotifierItem of the session bus (the notification area of the
// KDE, XFCE, LXQt and GNOME-with-extension panels). The bus is opened when
// the icon is first shown; without a bus or a watcher the icon is simply
// not seen, and one that starts later picks it up.
std::unique_ptr<TTrayIcon> CreateStatusNotifierIcon();

}  // namespace vnrun
