// What the ImGui dialogs share inside the ImGui host: the open-dialog record
// the host's loop drives, the dialog window frame, and the edit filter.
#pragma once

#include <SDL.h>
#include <imgui.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/dialog_host.h"
#include "platform/display.h"

namespace vnrun::imgui {

// The loop sleeps in the event wait between passes, never spinning: at most
// kWaitMs while frames are being built (settling, a blinking edit box),
// otherwise until the dialog's next timer tick, or kIdleWaitMs.
constexpr int kWaitMs = 30;
constexpr int kIdleWaitMs = 100;

// One open dialog; the innermost is the top and takes the input.
struct TOpenDialog {
  virtual ~TOpenDialog() = default;
  virtual void Draw(bool top) = 0;
  // After the frame was shown: acts on what was pressed; true when done.
  virtual bool Settle() = 0;
  // The longest the loop may sleep before the dialog has something to do.
  virtual int WaitMs() const { return kIdleWaitMs; }
  // Settle saw the pixels of images drawn in the last frame change, and
  // nothing else: TakeImages brings their textures up to date and notes
  // where they are (FreshImages), so that the host shows them from the last
  // frame's lists without building a frame. False: showing them needs a
  // frame (an image changed its size); what was taken stays noted.
  virtual bool TakeImages() { return false; }
  int Id = 0;
  int Pass = 0;
  bool CloseAsked = false;
  std::vector<TRect> Rects;
  std::string EditU;
  TRect ListRect;
  std::vector<TRect> LineRects;
  // Forms: each drawn control by name, and each page tab as "page:" + name; the
  // lines of an open combo box and of a list box as name + "#" + line.
  std::vector<std::pair<std::string, TRect>> Named;
  // The window's inside that shows (its clip rectangle), in window pixels.
  TRect View;
  // Images whose pixels changed in this pass, where they were drawn; FreshAll
  // when pixels changed where no rectangle was noted.
  std::vector<TRect> FreshImages;
  bool FreshAll = false;
  // Where the last frame copied opaque images over what lay under them, at
  // whole pixels and unclipped: under a rectangle inside one, nothing drawn
  // before the image shows.
  std::vector<TRect> Covers;
  // Settle changed what the dialog shows: the host draws it again.
  bool Dirty = false;
  bool ImagesChanged = false;  // see TakeImages
  // A dialog filling a window of its own: how tall its content is, so that
  // the window can grow to show it without a scroll bar; 0 unknown.
  float ContentHeight = 0;
};

// Typing stops at the dialog's byte limit, counted in Shift-JIS; a character
// CP932 lacks never enters the edit box.
struct TEditFilter {
  const std::string* Text = nullptr;
  size_t Limit = 0;
};
int FilterTypedChar(ImGuiInputTextCallbackData* data);

std::string EncodeUTF8(unsigned c);
TRect RectOfLastItem();
bool EscapePressed();

// A dialog window centred in the display; fill: it covers the whole display
// instead, without a title bar (a form in a window of its own).
void BeginDialogWindow(TOpenDialog& d, const std::string& caption, bool top, bool fixedSize, int w, int h, bool* open,
                       bool fill = false);
void EndDialogWindow();
// The height a window that fills its own window needs for what it has drawn
// so far, its bottom padding included: the own window grows to it.
float FilledContentHeight();

// A form as an open dialog; the form's Result tells how it ended.
std::unique_ptr<TOpenDialog> MakeFormDialog(TForm& form, SDL_Renderer* renderer, bool fill);

}  // namespace vnrun::imgui
