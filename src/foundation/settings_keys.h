// The user settings keys in the order the reader takes them and the writer
// sets them. Internal to the settings files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "foundation/system_data.h"

namespace vnrun::settings_detail {

enum class TUserKeyKind {
  Int,          // decimal
  FontName,     // "none" stands for an empty name
  StyleColor,   // written "$" + at least six uppercase hexadecimal digits
  ActorVolume,  // left out of the file at 255
  ActorMute,    // left out of the file at 0
};

struct TUserKey {
  std::string name;
  TUserKeyKind kind = TUserKeyKind::Int;
  int32_t* value = nullptr;     // every kind but FontName
  std::string* text = nullptr;  // FontName
  int32_t defaultValue = 0;
};

inline std::string IndexedKey(const char* pattern, int i) {
  char buf[64];
  std::snprintf(buf, sizeof buf, pattern, i);
  return buf;
}

// Calls f(const TUserKey&) for every user key of r, in file order.
template <typename F>
void ForEachUserKey(TSystemData& r, F&& f) {
  auto num = [&](std::string name, int32_t* v, int32_t def, TUserKeyKind kind = TUserKeyKind::Int) {
    f(TUserKey{std::move(name), kind, v, nullptr, def});
  };
  num("FullScreen", &r.FullScreen, 0);
  num("SurfaceMemory", &r.SurfaceMemory, 0);
  num("ColorMode", &r.ColorMode, 1);
  num("FPSLimit", &r.FPSLimit, 40);
  num("StreamLength", &r.StreamLength, 0x20000);
  num("Interlace", &r.Interlace, 0);
  num("CacheSize", &r.CacheSize, 0);
  num("MovieDecoder", &r.MovieDecoder, 1);
  num("CRCCheck", &r.CRCCheck, 1);
  num("TaskTrayMode", &r.TaskTrayMode, 0);
  num("ForceDirectSoundMode", &r.ForceDirectSoundMode, 0);
  num("ScriptFrameSkip", &r.ScriptFrameSkip, 0);
  num("Force43AspectMode", &r.Force43AspectMode, 1);
  for (int i = 0; i < kFontSlotCount; ++i) {
    f(TUserKey{IndexedKey("Font[%d].Name", i), TUserKeyKind::FontName, nullptr, &r.FontName[i], 0});
    num(IndexedKey("Font[%d].Style", i), &r.FontStyle[i], 0);
    num(IndexedKey("Font[%d].AA", i), &r.FontAA[i], 1);
    num(IndexedKey("Font[%d].StyleColor", i), &r.FontStyleColor[i], 0, TUserKeyKind::StyleColor);
  }
  num("BGMVolume", &r.BGMVolume, 255);
  num("VOICEVolume", &r.VOICEVolume, 255);
  num("SEVolume", &r.SEVolume, 255);
  num("BGMMute", &r.BGMMute, 0);
  num("VOICEMute", &r.VOICEMute, 0);
  num("SEMute", &r.SEMute, 0);
  for (int i = 0; i < kExtraSoundGroupCount; ++i) num(IndexedKey("ExVolume[%d]", i), &r.ExVolume[i], 255);
  for (int i = 0; i < kExtraSoundGroupCount; ++i) num(IndexedKey("ExMute[%d]", i), &r.ExMute[i], 0);
  num("MessageSpeed", &r.MessageSpeed, 20);
  num("MessageAlpha", &r.MessageAlpha, 255);
  num("AutoPlayWaitTime", &r.AutoPlayWaitTime, 100);
  num("AutoPlayClickTime", &r.AutoPlayClickTime, 3000);
  for (int i = 0; i < kActorCount; ++i)
    num(IndexedKey("ActorVolume[%d]", i), &r.ActorVolume[i], 255, TUserKeyKind::ActorVolume);
  for (int i = 0; i < kActorCount; ++i)
    num(IndexedKey("ActorMute[%d]", i), &r.ActorMute[i], 0, TUserKeyKind::ActorMute);
}

}  // namespace vnrun::settings_detail
