/*
 * Moves UTF-8 text to and from the desktop clipboard through SDL, holding the video subsystem from
 * construction to destruction; each call first checks that the subsystem came up, so after a
 * failed start writes return false and reads return empty text.
 */
#include "platform/sdl/sdl_clipboard.h"

#include <SDL.h>

#include <cstdio>

namespace vnrun {

TSDLClipboard::TSDLClipboard() {
  videoUp_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  if (!videoUp_) std::fprintf(stderr, "vnrun: no clipboard: %s\n", SDL_GetError());
}

TSDLClipboard::~TSDLClipboard() {
  if (videoUp_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool TSDLClipboard::WriteUTF8(const std::string& utf8) {
  if (!videoUp_) return false;
  if (SDL_SetClipboardText(utf8.c_str()) == 0) return true;
  std::fprintf(stderr, "vnrun: the clipboard refused the text: %s\n", SDL_GetError());
  return false;
}

std::string TSDLClipboard::ReadUTF8() {
  if (!videoUp_ || !SDL_HasClipboardText()) return {};
  char* text = SDL_GetClipboardText();
  if (!text) return {};
  std::string out(text);
  SDL_free(text);
  return out;
}

}  // namespace vnrun
