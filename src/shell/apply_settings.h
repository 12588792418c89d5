// Applying the live settings to the running engine: after the settings
// dialog, a reset, or a script's change of a setting. Each part acts on the
// services the engine context holds; a missing service is skipped.
#pragma once

namespace vnrun {

struct TEngine;

// ApplyDisplay, ApplyVolumes, the bitmap fonts reloaded, ApplyMessageAlpha,
// ApplyCacheSizes, ApplyCrcSetting, in that order. False when the display
// could not be set up (everything else is applied all the same).
bool ApplyAll(TEngine& engine);
// Re-initialises the display when the pack is not ready, the screen mode
// differs, or in full screen the colour mode or the 4:3 switch differ.
// False when that set-up failed.
bool ApplyDisplay(TEngine& engine);
// The 16 group volumes (BGM, voice, effects, then the 13 extra groups, each
// 0 while muted), set and committed only when one differs.
void ApplyVolumes(TEngine& engine);
void ApplyMessageAlpha(TEngine& engine);
void ApplyCacheSizes(TEngine& engine);
void ApplyCrcSetting(TEngine& engine);
// Empties the image, sound-data and file caches.
void FlushCaches();

}  // namespace vnrun
