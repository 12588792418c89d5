// The desktop's text clipboard. The engine hands it Shift-JIS; the desktop
// holds Unicode, so texts are converted with CP932 on the way in and out.
// Backends: SDL's clipboard of the real window (sdl/sdl_clipboard.h) and an
// in-memory one for runs without a window. Neither holds pictures: SDL 2 has
// no picture clipboard.
#pragma once

#include <string>
#include <string_view>

namespace vnrun {

class TClipboard {
 public:
  virtual ~TClipboard() = default;

  // Puts the text on the clipboard; false when the desktop refused it.
  bool SetText(std::string_view sjis);
  // Whether the clipboard holds text (an empty text counts as none).
  bool HasText() { return !ReadUTF8().empty(); }
  // The clipboard's text; a character CP932 lacks is dropped, never turned
  // into another one. Empty when it holds none.
  std::string Text();

 protected:
  virtual bool WriteUTF8(const std::string& utf8) = 0;
  virtual std::string ReadUTF8() = 0;
};

// A clipboard of this process only, holding what the desktop's would.
class TMemoryClipboard : public TClipboard {
 public:
  // What the clipboard holds, as another program would have put it there.
  const std::string& UTF8() const { return utf8_; }
  void SetUTF8(std::string utf8) { utf8_ = std::move(utf8); }

 protected:
  bool WriteUTF8(const std::string& utf8) override {
    utf8_ = utf8;
    return true;
  }
  std::string ReadUTF8() override { return utf8_; }

 private:
  std::string utf8_;
};

}  // namespace vnrun
