// The mouse-state label rules that lock images and buttons share. A label
// switch tries the wanted motion, then a fallback, then a last resort; a
// label the animation lacks is simply not shown.
#pragma once

#include <string_view>

namespace vnrun {

class TImageLib;

// Switches to the first of the names the object's animation has; the empty
// name ends the list. False when it has none of them.
bool SwitchLabel(TImageLib& obj, bool force, std::string_view wanted, std::string_view fallback = {},
                 std::string_view last = {});

// The rule of a held flag ("Lock" or "Check"): the object shows "*On<flag>"
// and its own mouse states "*On<flag>OnMouse", "*On<flag>OnMouseDown",
// "*On<flag>OffMouse". current: the state name, lower-cased, from before the
// call; hit: the mouse is over the object; buttons: bit 8 while the left
// button is held.
void HeldFlagMouseUpdate(TImageLib& obj, std::string_view flag, const std::string& current, bool hit, int buttons);

// Leaving a held flag: a state name beginning "*on<flag>" goes to
// "*Off<flag>" (last "*OffMouse"). True when the name was one of them.
bool LeaveHeldFlag(TImageLib& obj, std::string_view flag, const std::string& current);

}  // namespace vnrun
