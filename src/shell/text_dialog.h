// The scripts' text-input dialog: one per script thread, its settings saved
// with the game.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "objects/dialog_service.h"

namespace vnrun {

class TDialogHost;
class TStream;

// The most bytes an answer may take: the saved string field holds no more.
inline constexpr int kTextInputCap = 65535;

enum class TTextInputCheck { Accepted, TooLong, Forbidden };

// The checks of OK, in order: the byte length against maxLength (a negative
// maximum is no limit; every limit stops at kTextInputCap), then the
// characters: a one-byte character below 32 or one of \ " , { } is refused;
// both bytes of a two-byte character always pass.
TTextInputCheck CheckTextInput(std::string_view text, int32_t maxLength);
// The limit the length check applies.
int32_t EffectiveTextLimit(int32_t maxLength);

class TRukTextDialog : public TTextInputDialog {
 public:
  TRukTextDialog() { Reset(); }

  // Caption, prompt and maximum back to their defaults; the text stays.
  void Reset() override;
  void SetCaption(std::string caption) override { caption_ = std::move(caption); }
  void SetPrompt(std::string prompt) override { prompt_ = std::move(prompt); }
  void SetText(std::string text) override { text_ = std::move(text); }
  void SetMaxLength(int32_t maxLength) override { maxLength_ = maxLength; }
  const std::string& Caption() const { return caption_; }
  const std::string& Prompt() const { return prompt_; }
  const std::string& Text() const override { return text_; }
  int32_t MaxLength() const { return maxLength_; }

  // Shows the dialog until OK passes the checks or it is cancelled; the text
  // takes the edit box's text either way. True when confirmed.
  bool Execute(TDialogHost& host) override;

  void SaveToStream(TStream& stream) const;
  // Throws EStreamError when the stream ends early.
  void LoadFromStream(TStream& stream);

 private:
  std::string caption_;
  std::string prompt_;
  int32_t maxLength_ = -1;
  std::string text_;
};

}  // namespace vnrun
