// The memo viewer: a text in a memo box that can be copied to the clipboard
// and, when allowed, edited.
#pragma once

#include <string>

namespace vnrun {

class TDialogHost;

struct TMemoDialogOptions {
  std::string Text;          // lines separated by CR LF
  std::string Caption;       // empty: the application title
  std::string FrameCaption;  // the frame around the memo
  // A button is shown only with a caption.
  std::string CopyCaption, OkCaption, CancelCaption;
  bool Editable = false;
  int Width = 0;  // client size; the form's own size when larger
  int Height = 0;
};

struct TMemoDialogResult {
  bool Confirmed = false;
  std::string Text;  // the memo at the end
};

// The form's own client size.
inline constexpr int kMemoFormWidth = 480;
inline constexpr int kMemoFormHeight = 320;

TMemoDialogResult ShowMemoDialog(TDialogHost& host, const TMemoDialogOptions& options);

}  // namespace vnrun
