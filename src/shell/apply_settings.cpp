/*
 * Pushes the engine's settings into the display pack, sound groups, bitmap fonts, message alpha,
 * cache sizes and CRC flag. ApplyAll runs every step in turn; only the display step can fail, and
 * its result is what ApplyAll returns. The display and volume steps first compare the settings
 * with the current state and change nothing when they already match.
 */
#include "shell/apply_settings.h"

#include <array>
#include <exception>

#include "foundation/file_pack.h"
#include "foundation/game_file.h"
#include "foundation/system_data.h"
#include "graphics/animation_bmp.h"
#include "graphics/directx_pack.h"
#include "graphics/font_slot_setup.h"
#include "graphics/image_cache.h"
#include "objects/engine.h"
#include "sound/sound.h"
#include "sound/wave_data_manager.h"

namespace vnrun {

bool ApplyAll(TEngine& engine) {
  // The display goes first; a failure there does not stop the remaining steps.
  const bool display = ApplyDisplay(engine);
  ApplyVolumes(engine);
  LoadBitmapFonts(engine.Settings);
  ApplyMessageAlpha(engine);
  ApplyCacheSizes(engine);
  ApplyCrcSetting(engine);
  return display;
}

bool ApplyDisplay(TEngine& engine) {
  TDirectXPack* pack = engine.Display;
  if (!pack) return true;
  TSystemData& s = engine.Settings;
  const bool full = s.FullScreen != 0;
  // Colour mode and 4:3 aspect only count in full screen; a pack that is not ready is always
  // reapplied.
  const bool differs = !pack->Ready() || s.FullScreen != pack->FullScreen ||
                       (full && (s.ColorMode != pack->ColorMode || s.Force43AspectMode != pack->Force43AspectMode));
  if (!differs) return true;
  TDisplaySettings view{s.ScreenWidth, s.ScreenHeight, s.FullScreen, s.ColorMode, s.Force43AspectMode};
  bool ok = false;
  try {
    // Success also needs a back buffer; any exception counts as failure.
    ok = pack->ApplyDisplay(view) && pack->DDDD7() && pack->DDDD7()->BackBuffer();
  } catch (const std::exception&) {
    ok = false;
  }
  // The pack corrects what it could not honour (a window instead of a full
  // screen that has no mode).
  s.ScreenWidth = view.ScreenWidth;
  s.ScreenHeight = view.ScreenHeight;
  s.FullScreen = view.FullScreen;
  s.ColorMode = view.ColorMode;
  s.Force43AspectMode = view.Force43AspectMode;
  return ok;
}

void ApplyVolumes(TEngine& engine) {
  TSound* sound = engine.Sound;
  if (!sound) return;
  const TSystemData& s = engine.Settings;
  std::array<int, 16> v{};
  // Mute 1 gives silence; otherwise the volume is scaled by the multiplier over 256, e.g. 200 *
  // 128 / 256 = 100.
  v[0] = s.BGMMute == 1 ? 0 : s.BGMVolume * s.MulBGMVolume / 256;
  v[1] = s.VOICEMute == 1 ? 0 : s.VOICEVolume * s.MulVOICEVolume / 256;
  v[2] = s.SEMute == 1 ? 0 : s.SEVolume * s.MulSEVolume / 256;
  // Groups 3 to 15 take the extra volumes unscaled; groups with no extra volume stay 0.
  for (size_t i = 0; i < 13 && i < s.ExVolume.size(); ++i) v[3 + i] = s.ExMute[i] == 1 ? 0 : s.ExVolume[i];
  bool differs = false;
  // A mismatch in any of the 16 groups, in effects or streams, sets all of them again.
  for (int g = 0; g < 16; ++g)
    differs = differs || sound->Effects().GroupVolume(g) != v[static_cast<size_t>(g)] ||
              sound->Streams().GroupVolume(g) != v[static_cast<size_t>(g)];
  if (!differs) return;
  for (int g = 0; g < 16; ++g) sound->SetGroupVolume(g, v[static_cast<size_t>(g)]);
  sound->ApplyGroupVolumes();
}

void ApplyMessageAlpha(TEngine& engine) { TAnimationBMP::SetMessageAlpha(engine.Settings.MessageAlpha); }

void ApplyCacheSizes(TEngine& engine) { vnrun::ApplyCacheSizes(engine.Settings, GImageCache(), GWaveDataManager()); }

// Only the value 1 turns checking on.
void ApplyCrcSetting(TEngine& engine) { GCrcCheckEnabled = engine.Settings.CRCCheck == 1; }

// A manager that is absent is skipped.
void FlushCaches() {
  if (TARGB8888Manager* images = GImageCache()) images->Flush();
  if (TWaveDataManager* waves = GWaveDataManager()) waves->Flush();
  FlushFileCache();
}

}  // namespace vnrun
