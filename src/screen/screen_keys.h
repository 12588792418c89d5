// The keys the built-in screens answer to, in the query modes they use:
// scrolling keys and the wheel while pressed or repeated (holding a key
// scrolls), the closing keys and the mouse buttons when clicked.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace vnrun {

class TInput;
class TRukSystemKey;

bool KeyClicked(const TInput& input, int key);
bool KeyPressedOrRepeated(const TInput& input, int key);
// Right click, Esc, Backspace or Enter.
bool CloseKeyClicked(const TInput& input);
// A binding of the thread whose action word is one of the words (any case)
// and whose key reports in the binding's own query mode.
bool SystemKeyBound(const TInput& input, const TRukSystemKey* keys, std::initializer_list<std::string_view> words);

}  // namespace vnrun
