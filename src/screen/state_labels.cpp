/*
 * Switches an image object's label among the mouse states of a held flag. SwitchLabel tries up to
 * three names in order and stops at the first that the object's animation holds. The other two
 * functions build the "*On<flag>..." and "*Off<flag>" names and compare them with the caller's
 * lower-cased state name.
 */
#include "screen/state_labels.h"

#include <string>

#include "foundation/sjis.h"
#include "screen/image_lib.h"

namespace vnrun {
namespace {

bool StartsWith(const std::string& text, std::string_view prefix) {
  return text.size() >= prefix.size() && std::string_view(text).substr(0, prefix.size()) == prefix;
}

}  // namespace

bool SwitchLabel(TImageLib& obj, bool force, std::string_view wanted, std::string_view fallback,
                 std::string_view last) {
  // An empty name ends the search, so a missing fallback also skips the last name.
  for (std::string_view name : {wanted, fallback, last}) {
    if (name.empty()) break;
    const int index = obj.FindLabel(name);
    if (index >= 0) {
      obj.SetLabelIndex(index, force);
      return true;
    }
  }
  return false;
}

void HeldFlagMouseUpdate(TImageLib& obj, std::string_view flag, const std::string& current, bool hit, int buttons) {
  const std::string on = "*On" + std::string(flag);
  const std::string lowerOn = LowerCaseMBCS(on);
  // Outside any "*On<flag>" state, the object is first forced onto "*On<flag>", so the mouse
  // labels below start from it.
  if (!StartsWith(current, lowerOn)) SwitchLabel(obj, true, on);
  const std::string onMouse = on + "OnMouse";
  if (hit) {
    // While the left button is held (bit 8), OnMouseDown is tried, then OnMouse, then the plain On
    // label.
    const std::string wanted = (buttons & 8) != 0 ? on + "OnMouseDown" : onMouse;
    SwitchLabel(obj, false, wanted, onMouse, on);
  } else if (current == lowerOn + "onmouse" || current == lowerOn + "onmousedown") {
    SwitchLabel(obj, false, on + "OffMouse", on);
  }
}

bool LeaveHeldFlag(TImageLib& obj, std::string_view flag, const std::string& current) {
  // Not in an "*On<flag>" state: nothing is switched.
  if (!StartsWith(current, LowerCaseMBCS("*On" + std::string(flag)))) return false;
  SwitchLabel(obj, false, "*Off" + std::string(flag), "*OffMouse");
  return true;
}

}  // namespace vnrun
