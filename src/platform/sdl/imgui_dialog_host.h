// Dialogs drawn with Dear ImGui in the game window, over the last frame the
// game showed. A form shown before the game window exists gets a window of
// its own, sized to the form, with its own renderer and ImGui context; the
// dialogs its callbacks open draw in it, and it closes when the form ends. Show blocks in its own event loop until the
// dialog is answered; a dialog opened from inside another (a refusal message over a text entry) draws over it. Without
// a window or renderer yet (failures early in start-up), question dialogs fall back to SDL's simple message box and
// every dialog is written to standard error.
//
// The host must go before the display it draws into.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "platform/dialog_host.h"
#include "platform/display.h"

namespace vnrun {

class TSDLDisplay;

class TImGuiDialogHost : public TDialogHost {
 public:
  // display may be null: only the fall-back is available then.
  explicit TImGuiDialogHost(TSDLDisplay* display);
  ~TImGuiDialogHost() override;
  TImGuiDialogHost(const TImGuiDialogHost&) = delete;
  TImGuiDialogHost& operator=(const TImGuiDialogHost&) = delete;

  TDialogAnswer Show(const TDialogSpec& spec) override;
  bool ShowFont(TFontDialogSpec& spec) override;
  TFormResult ShowForm(TForm& form) override;

  // Driving the real dialogs, for tests. The observer runs once per pass of
  // the dialog loop with what the top dialog showed in the last frame. The
  // Push calls queue real SDL events; queued steps go out one per pass, once
  // the top dialog has been drawn a few times.
  struct TFrame {
    int Pass = 0;                // passes of the top dialog's loop so far
    int Depth = 0;               // dialogs open
    std::vector<TRect> Buttons;  // window pixels, one per button (empty when hidden)
    std::string EditText;        // UTF-8
    TRect List;                  // the list box, and its lines
    std::vector<TRect> Lines;
    // Forms: each control drawn, by name; each page tab as "page:" + name; the
    // lines of an open combo box and of a list box as name + "#" + line.
    std::vector<std::pair<std::string, TRect>> Controls;
    // What shows of the top dialog's inside: a control outside it is scrolled
    // out of sight (a combo box's open lines lie in a popup of their own).
    TRect View;
    uint32_t WindowId = 0;  // the SDL window drawn in
    // ImGui frames built so far, by every dialog of the host: a dialog left
    // untouched builds none.
    int64_t FramesBuilt = 0;
  };
  void SetFrameObserver(std::function<void(const TFrame&)> observer);
  void PushKey(int virtualKey);  // a key goes down, and up on the next pass
  void PushText(const std::string& utf8);
  void PushClick(int x, int y);             // a move there, then a left click
  void PushWheel(int x, int y, int steps);  // a move there, then the wheel (+ away from the user)

 private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};

// The dialog host of the game window, wrapped in the trace when
// VNRUN_DIALOG_TRACE asks for it.
std::unique_ptr<TDialogHost> CreateWindowDialogHost(TSDLDisplay* display);

}  // namespace vnrun
