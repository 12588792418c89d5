// What the keyboard focus moves need of an object: the image-like kinds
// (image, message window, button, system image, system button) implement
// it next to TRukObjectDataCustom, reading their image object. The manager
// asks only objects of those kinds.
#pragma once

#include <cstdint>

namespace vnrun {

struct TFocusInfo {
  int32_t X = 0, Y = 0;            // the image object's position
  int32_t ClickX = 0, ClickY = 0;  // its click-point offset; (0, 0): no focus point
  int32_t InputMask = 0;           // the image object's input-kind mask
  bool Enabled = false;
  int32_t Tab = 0;  // tab number (hundreds group the entries)
};

class TRukFocusTarget {
 public:
  virtual ~TRukFocusTarget() = default;
  virtual TFocusInfo FocusInfo() = 0;
};

}  // namespace vnrun
