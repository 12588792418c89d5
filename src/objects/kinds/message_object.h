// msg (kind 7, layer 2): the message window, an image-like object whose
// typing speed follows the user's message-speed setting. A click reaching
// it through the manager finishes the typing or turns the page, and is
// never taken: the buttons below still get it.
#pragma once

#include <string>

#include "objects/kinds/image_object.h"
#include "screen/message_lib.h"

namespace vnrun {

// What every kind built on the message window (the window itself and the
// buttons) shares: the message commands reach the window through it.
class TRukMessageLikeObject : public TRukImageLikeObject {
 public:
  virtual TMessageLib& Message() = 0;

 protected:
  using TRukImageLikeObject::TRukImageLikeObject;
};

class TRukObjectDataMessage : public TRukImageObjectOf<TMessageLib, TRukMessageLikeObject> {
 public:
  // The window plays, logs and reads input through the engine's sound,
  // backlog and input, any of which may be missing (headless runs).
  TRukObjectDataMessage(std::string name, TEngine& engine);

  bool Click(int32_t kindMask, int32_t x, int32_t y) override;
  TMessageLib& Message() override { return Lib(); }
};

bool SwapMessageObjects(TRukObjectDataMessage& a, TRukObjectDataMessage& b);

}  // namespace vnrun
