/*
 * Implements the scripts' text-input dialog and its input checks. Execute builds a one-line edit
 * spec, and its Accept callback runs CheckTextInput on OK. On a refusal it shows a message and
 * returns false, which keeps the dialog open. SaveToStream and LoadFromStream use the same field
 * order (caption, prompt, text, maximum), so each must change with the other.
 */
#include "shell/text_dialog.h"

#include <algorithm>
#include <cstdio>

#include "foundation/sjis.h"
#include "foundation/stream.h"
#include "foundation/stream_string.h"
#include "platform/dialog_host.h"
#include "screen/small_dialogs.h"
#include "shell/dialog_messages.h"

namespace vnrun {

namespace {

std::string FormatLimit(const char* pattern, int32_t limit) {
  char buf[256];
  // The pattern receives both limit and limit / 2, so 100 supplies 100 and 50.
  std::snprintf(buf, sizeof buf, pattern, limit, limit / 2);
  return buf;
}

bool ForbiddenByte(char c) {
  // The byte is compared as unsigned, so high bytes do not count as below 32.
  return static_cast<unsigned char>(c) < 32 || c == '\\' || c == '"' || c == ',' || c == '{' || c == '}';
}

}  // namespace

int32_t EffectiveTextLimit(int32_t maxLength) {
  // -1 gives 65535, 70000 gives 65535, 10 stays 10 and 0 stays 0.
  return maxLength < 0 ? kTextInputCap : std::min(maxLength, kTextInputCap);
}

TTextInputCheck CheckTextInput(std::string_view text, int32_t maxLength) {
  if (text.size() > static_cast<size_t>(EffectiveTextLimit(maxLength))) return TTextInputCheck::TooLong;
  for (size_t i = 0; i < text.size(); ++i) {
    // The trail byte is skipped unchecked. A lead byte that ends the text is checked as a single
    // byte.
    if (IsMBCSLeadByte(text[i]) && i + 1 < text.size()) {
      ++i;
      continue;
    }
    if (ForbiddenByte(text[i])) return TTextInputCheck::Forbidden;
  }
  return TTextInputCheck::Accepted;
}

void TRukTextDialog::Reset() {
  caption_ = dialog_msg::kTextDialogCaption;
  prompt_ = dialog_msg::kTextDialogPrompt;
  maxLength_ = -1;
}

bool TRukTextDialog::Execute(TDialogHost& host) {
  TDialogSpec spec;
  spec.Caption = ExpandDialogCaption(host, caption_);
  spec.Text = ExpandDialogText(caption_);
  spec.Prompt = ExpandDialogText(prompt_);
  int32_t limit = EffectiveTextLimit(maxLength_);
  // The hint appears only when a maximum is set.
  if (maxLength_ >= 0) spec.Hint = FormatLimit(dialog_msg::kLengthHint, limit);
  spec.Edit = TDialogEdit::Line;
  spec.EditText = text_;
  spec.Buttons = {TDialogButton{"OK", "", true, -1, -1}, TDialogButton{dialog_msg::kCancel, "", true, -1, -1}};
  spec.EnterButton = 0;
  spec.Accept = [&host, limit, this](int button, const std::string& text) {
    // Cancel closes without checks.
    if (button != 0) return true;
    switch (CheckTextInput(text, maxLength_)) {
      case TTextInputCheck::TooLong:
        ShowMessageDialog(host, "", FormatLimit(dialog_msg::kTooLong, limit));
        return false;
      case TTextInputCheck::Forbidden:
        ShowMessageDialog(host, "", dialog_msg::kForbiddenChar);
        return false;
      default:
        return true;
    }
  };
  TDialogAnswer answer = host.Show(spec);
  // The text is kept even when the dialog is cancelled.
  text_ = answer.Text;
  return answer.Button == 0;
}

void TRukTextDialog::SaveToStream(TStream& stream) const {
  WriteShortString(stream, caption_);
  WriteShortString(stream, prompt_);
  WriteShortString(stream, text_);
  stream.WriteI32(maxLength_);
}

void TRukTextDialog::LoadFromStream(TStream& stream) {
  std::string caption = ReadShortString(stream);
  std::string prompt = ReadShortString(stream);
  std::string text = ReadShortString(stream);
  // Reading everything into locals first means an early end of stream throws before any field
  // changes.
  int32_t maxLength = stream.ReadI32();
  caption_ = std::move(caption);
  prompt_ = std::move(prompt);
  text_ = std::move(text);
  maxLength_ = maxLength;
}

}  // namespace vnrun
