// Bringing up SDL's video for a window, across an X server's reset.
#pragma once

namespace vnrun {

// SDL_InitSubSystem(SDL_INIT_VIDEO), tried again for a short while when it
// fails. An X server that has just lost its last client resets itself and
// drops connections made meanwhile ("Connection reset by peer"), which is
// what a window opened right after the start-up menu's own window closed
// meets on a server that serves this program alone (xinit, Xvfb). Returns
// SDL's answer of the last try; SDL_GetError says why it failed.
bool InitVideoSubsystem();

}  // namespace vnrun
