/*
 * Queries TInput::Check with the query mode OR'd into the key code, and matches the thread's key
 * bindings by action word.
 */
#include "screen/screen_keys.h"

#include "foundation/sjis.h"
#include "platform/virtual_keys.h"
#include "screen/input_device.h"

namespace vnrun {

bool KeyClicked(const TInput& input, int key) { return input.Check(key | static_cast<int32_t>(TKeyQuery::Clicked)); }

bool KeyPressedOrRepeated(const TInput& input, int key) {
  return input.Check(key | static_cast<int32_t>(TKeyQuery::PressedOrRepeat));
}

bool CloseKeyClicked(const TInput& input) {
  for (int key : {vk::RButton, vk::Escape, vk::Back, vk::Return})
    if (KeyClicked(input, key)) return true;
  return false;
}

// Returns false when there are no bindings or they are disabled. Each binding's action is
// lowercased and compared exactly, and its own stored key code is passed to Check.
bool SystemKeyBound(const TInput& input, const TRukSystemKey* keys, std::initializer_list<std::string_view> words) {
  if (!keys || keys->Disabled) return false;
  for (int i = 0; i < keys->Count(); ++i) {
    const TSystemKeyData& binding = keys->Items(i);
    const std::string action = LowerCaseMBCS(binding.Action);
    for (std::string_view word : words)
      if (action == word && input.Check(binding.Key)) return true;
  }
  return false;
}

}  // namespace vnrun
