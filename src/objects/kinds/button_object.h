// btn (kind 8, layer 3) and sbtn (kind 20, layer 8, the buttons of the
// system screens): image-like objects around a button. A click reaching a
// button through the manager is the button's own click, taken when it hit.
#pragma once

#include <string>

#include "objects/kinds/message_object.h"
#include "screen/button_lib.h"

namespace vnrun {

class TRukObjectDataButton : public TRukImageObjectOf<TButtonLib, TRukMessageLikeObject> {
 public:
  TRukObjectDataButton(std::string name, TEngine& engine)
      : TRukObjectDataButton(std::move(name), engine, TObjectKindNumber::Button, 3) {}

  bool Click(int32_t kindMask, int32_t x, int32_t y) override;
  TMessageLib& Message() override { return Lib(); }

 protected:
  TRukObjectDataButton(std::string name, TEngine& engine, TObjectKindNumber kind, uint8_t layer);
};

class TRukObjectDataSysButton : public TRukObjectDataButton {
 public:
  TRukObjectDataSysButton(std::string name, TEngine& engine)
      : TRukObjectDataButton(std::move(name), engine, TObjectKindNumber::SysButton, 8) {}
};

bool SwapButtonObjects(TRukObjectDataButton& a, TRukObjectDataButton& b);

}  // namespace vnrun
