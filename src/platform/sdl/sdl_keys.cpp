/*
 * Translates between SDL key codes and the engine's virtual-key codes. The forward map handles the
 * runs SDL numbers consecutively (letters, digits, the two function-key blocks, keypad 1 to 9) by
 * offset arithmetic and everything else through a switch, answering 0 when the engine has no code.
 * The reverse map keeps no table of its own: it walks SDL's scancodes through the current keyboard
 * layout and keeps the first key whose forward mapping matches, so the two directions cannot
 * disagree.
 */
#include <SDL.h>

#include "platform/sdl/sdl_display.h"
#include "platform/virtual_keys.h"

namespace vnrun {

int SDLKeyToVirtualKey(int k) {
  if (k >= SDLK_a && k <= SDLK_z) return vk::KeyA + (k - SDLK_a);
  if (k >= SDLK_0 && k <= SDLK_9) return vk::Key0 + (k - SDLK_0);
  if (k >= SDLK_F1 && k <= SDLK_F12) return vk::F1 + (k - SDLK_F1);
  // F13 to F24 form a run apart from F1 to F12, so they are offset on their own: SDLK_F15 gives
  // vk::F1 + 12 + 2, the virtual F15.
  if (k >= SDLK_F13 && k <= SDLK_F24) return vk::F1 + 12 + (k - SDLK_F13);
  // Keypad 0 is not part of the keypad 1 to 9 run, so it has its own case below; SDLK_KP_3 gives
  // vk::Numpad0 + 1 + 2.
  if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return vk::Numpad0 + 1 + (k - SDLK_KP_1);
  switch (k) {
    case SDLK_KP_0:
      return vk::Numpad0;
    case SDLK_BACKSPACE:
      return vk::Back;
    case SDLK_TAB:
      return vk::Tab;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return vk::Return;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
      return vk::Shift;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
      return vk::Control;
    case SDLK_LALT:
    case SDLK_RALT:
      return vk::Menu;
    case SDLK_PAUSE:
      return vk::Pause;
    case SDLK_CAPSLOCK:
      return vk::Capital;
    case SDLK_ESCAPE:
      return vk::Escape;
    case SDLK_SPACE:
      return vk::Space;
    case SDLK_PAGEUP:
      return vk::Prior;
    case SDLK_PAGEDOWN:
      return vk::Next;
    case SDLK_END:
      return vk::End;
    case SDLK_HOME:
      return vk::Home;
    case SDLK_LEFT:
      return vk::Left;
    case SDLK_UP:
      return vk::Up;
    case SDLK_RIGHT:
      return vk::Right;
    case SDLK_DOWN:
      return vk::Down;
    case SDLK_PRINTSCREEN:
      return vk::Snapshot;
    case SDLK_INSERT:
      return vk::Insert;
    case SDLK_DELETE:
      return vk::Delete;
    case SDLK_KP_MULTIPLY:
      return vk::Multiply;
    case SDLK_KP_PLUS:
      return vk::Add;
    case SDLK_KP_MINUS:
      return vk::Subtract;
    case SDLK_KP_PERIOD:
      return vk::Decimal;
    case SDLK_KP_DIVIDE:
      return vk::Divide;
    case SDLK_NUMLOCKCLEAR:
      return vk::NumLock;
    case SDLK_SCROLLLOCK:
      return vk::Scroll;
    case SDLK_SEMICOLON:
      return vk::Oem1;
    case SDLK_EQUALS:
      return vk::OemPlus;
    case SDLK_COMMA:
      return vk::OemComma;
    case SDLK_MINUS:
      return vk::OemMinus;
    case SDLK_PERIOD:
      return vk::OemPeriod;
    case SDLK_SLASH:
      return vk::Oem2;
    case SDLK_BACKQUOTE:
      return vk::Oem3;
    case SDLK_LEFTBRACKET:
      return vk::Oem4;
    case SDLK_BACKSLASH:
      return vk::Oem5;
    case SDLK_RIGHTBRACKET:
      return vk::Oem6;
    case SDLK_QUOTE:
      return vk::Oem7;
    default:
      return 0;
  }
}

// Left and right modifiers, and Return with keypad Enter, share one virtual code, so the answer is
// whichever of them has the lower scancode. Codes of 0 or below stop at once: 0 is what the
// forward map gives every unmapped key, so the search would otherwise return an arbitrary one of
// those.
int VirtualKeyToSDLKey(int virtualKey) {
  if (virtualKey <= 0) return 0;
  for (int scancode = SDL_SCANCODE_UNKNOWN + 1; scancode < SDL_NUM_SCANCODES; ++scancode) {
    const SDL_Keycode key = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode));
    if (key != SDLK_UNKNOWN && SDLKeyToVirtualKey(key) == virtualKey) return key;
  }
  return 0;
}

}  // namespace vnrun
