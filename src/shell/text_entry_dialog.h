// The minimal text-entry form: an edit box, a frame caption and two buttons.
#pragma once

#include <string>
#include <string_view>

namespace vnrun {

class TDialogHost;

struct TTextEntryOptions {
  std::string Text;     // the edit box at the start
  std::string Caption;  // empty: the application title
  std::string Prompt;   // the frame caption around the edit box; empty keeps none
  std::string OkCaption = "OK";
  std::string CancelCaption;
  bool OkVisible = true;
};

struct TTextEntryResult {
  bool Confirmed = false;  // OK, or Enter in the edit box
  std::string Text;        // the edit box at the end, however it closed
};

TTextEntryResult ShowTextEntryDialog(TDialogHost& host, const TTextEntryOptions& options);

}  // namespace vnrun
