#include "foundation/system_data.h"

#include "foundation/cache.h"
#include "foundation/game_file.h"
#include "foundation/settings_files.h"
#include "foundation/stream.h"

namespace vnrun {

TSystemData& GSystemData() {
  static TSystemData data;
  return data;
}

int32_t& GAutoPlayTimer() {
  static int32_t timer = 0;
  return timer;
}

TSystemData& GDefaultSystemData() {
  // Until "System\etc\Config.txt" is read, the defaults are the reader's own,
  // so that a reset never sets a volume or the frame rate to 0.
  static TSystemData data = [] {
    TSystemData d;
    TMemoryStream empty;
    LoadUserConfig(d, &empty);
    return d;
  }();
  return data;
}

void ConfigDefaults(TSystemData& r) {
  r = TSystemData{};
  r.ScreenWidth = 800;
  r.ScreenHeight = 600;
  r.GameTitle = "UnTitled";
  r.FullScreen = 0;
  r.ColorMode = 1;
  r.FPSLimit = 40;
  r.StreamLength = 0x20000;
  r.Interlace = 0;
  r.MovieDecoder = 1;
  r.CRCCheck = 1;
  r.ScriptFrameSkip = 1;
  r.DirectSoundLockTime = 40;
  r.ThumWidth = 96;
  r.ThumHeight = 72;
  r.DefaultFont = kDefaultFontFace;
  r.BGMVolume = r.VOICEVolume = r.SEVolume = 255;
  r.MessageAlpha = 255;
  r.MessageSpeed = 10;
  r.AutoPlayWaitTime = 100;
  r.AutoPlayClickTime = 2000;
  // The extra sound groups are audible from the first run on, like the three
  // named ones: a first save must not write them as silent.
  r.ExVolume.fill(255);
  r.ActorVolume.fill(255);
  r.ActorMute.fill(0);
  r.ActorList[0].Add("*");
}

void ConfigDefaults() { ConfigDefaults(GSystemData()); }

void ApplyCacheSizes(const TSystemData& record, TCacheCore* imageCache, TCacheCore* waveCache) {
  const TCacheLimits limits = CacheLimitsFromSize(record.CacheSize);
  if (imageCache && imageCache->GetLimit() != limits.image) imageCache->SetLimit(limits.image);
  if (waveCache && waveCache->GetLimit() != limits.wave) waveCache->SetLimit(limits.wave);
  if (TCacheCore* file = GFileCache(); file && file->GetLimit() != limits.file) file->SetLimit(limits.file);
}

}  // namespace vnrun
