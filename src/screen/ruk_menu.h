// TRukMenu: the built-in system menu. Over a frozen, optionally tinted
// picture of the game it shows the buttons and images of a layout file, lets
// the player pick one and hands the choice to the system object as a result
// code. Without a layout file the system object runs "@@MENU" instead.
//
// Layout: "System\Menu\" + the menu layout name the script set, else
// "System\Menu\Layout.dat". Result codes: 1 cancel (also the closing keys),
// 2 load, 3 save, 4 log, 5 text, 6 view, 7 skip, 8 auto, 9 logskip,
// 10 screen, 11 config, 12 exit, 13 reset, 14 quicksave, 15 quickload,
// 16 selectload, 17 scenereturn, 18 sceneskipload, 19 sceneskipnoload;
// "script:<statements>" and "value:<variable>" act and keep the menu open.
#pragma once

#include <cstdint>
#include <string>

#include "screen/mute_timer.h"
#include "screen/screen_capture.h"
#include "screen/screen_items.h"

namespace vnrun {

class TButtonLib;
class TScreenPort;

class TRukMenu {
 public:
  explicit TRukMenu(TScreenPort& port);

  // Frees the items and the capture, closes and forgets the layout.
  void Clear();
  void Reset() { Clear(); }
  // The system object calls it on leaving the menu; nothing to do.
  void Close() {}
  // The layout file exists.
  bool IsAvailable();
  void Open();
  // The result code once the mute time has run out; 0 while the menu stays.
  int Update(int elapsedMs);
  void Draw();

  // The layout file Open would read.
  std::string LayoutFile();
  bool IsOpen() const { return open_; }
  // How many times a layout was read (it is read again only when its name
  // changes).
  int LayoutLoads() const { return layoutLoads_; }
  TScreenItems& Items() { return items_; }
  const TScreenCapture& Capture() const { return capture_; }

  // The result code of an action word (0: none, it keeps the menu open).
  static int ResultOf(const std::string& word);
  // Whether Open locks a button of that action text.
  bool Locked(const std::string& action);

 private:
  void LoadLayout(const std::string& name);
  void OnAction(TButtonLib& button);
  void CloseFromInput();

  TScreenPort& port_;
  TScreenCapture capture_;
  TScreenItems items_;
  uint32_t blendColor_ = 0;
  int32_t beginMute_ = 0, endMute_ = 0, clickMute_ = 0;
  TMuteTimer mute_;
  bool open_ = false;
  int result_ = 0;
  std::string loaded_;
  int layoutLoads_ = 0;
};

}  // namespace vnrun
