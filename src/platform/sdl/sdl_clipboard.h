// The desktop's clipboard through SDL: needs SDL's video subsystem, which the
// clipboard holds for as long as it lives (the window's display holds it as
// well, so the clipboard works with or without it).
#pragma once

#include "platform/clipboard.h"

namespace vnrun {

class TSDLClipboard : public TClipboard {
 public:
  TSDLClipboard();
  ~TSDLClipboard() override;
  TSDLClipboard(const TSDLClipboard&) = delete;
  TSDLClipboard& operator=(const TSDLClipboard&) = delete;

 protected:
  bool WriteUTF8(const std::string& utf8) override;
  std::string ReadUTF8() override;

 private:
  bool videoUp_ = false;
};

}  // namespace vnrun
