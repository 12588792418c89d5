// The settings record: the fixed game settings of "System\etc\Game.dat", the
// user settings of "GameData\System\config.txt", the font and actor lists of
// the game data and three flags the game interpreter keeps while it skips.
//
// Two process-wide instances: GSystemData, the live settings, and
// GDefaultSystemData, the defaults of the user settings (from
// "System\etc\Config.txt"), which the settings' reset buttons and the
// scripts' default getters read. Both belong to the main thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "foundation/foundation_texts.h"
#include "foundation/string_list.h"

namespace vnrun {

class TCacheCore;

inline constexpr int kPluginLibraryCount = 16;
inline constexpr int kFontSlotCount = 8;
inline constexpr int kExtraSoundGroupCount = 13;
inline constexpr int kActorCount = 32;

struct TSystemData {
  // Game settings ("System\etc\Game.dat").
  int32_t ScreenWidth = 0;
  int32_t ScreenHeight = 0;
  std::string GameTitle;
  std::string FormCaption;
  int32_t CodeKey = 0;  // low 24 bits only
  int32_t MinimizeSystemStop = 0;
  std::string FormCloseEventLabel;
  std::string FormMinimizeEnableEventLabel;
  std::string FormMinimizeDisableEventLabel;
  bool OldFileErrorLevel = false;
  bool OldLoadTimeInvalidity = false;
  bool OldPlayModeAutoCancel = false;
  bool OldFilePackMBCSMode = false;
  int32_t ThumWidth = 0;
  int32_t ThumHeight = 0;
  std::array<std::string, kPluginLibraryCount> DLLObjectName;   // "DLLObject[%d]", before the comma
  std::array<std::string, kPluginLibraryCount> DLLObjectParam;  // "DLLObject[%d]", after the comma
  std::string DefaultFont;
  int32_t DirectSoundLockTime = 0;  // ms
  int32_t QuickSaveCount = 0;
  bool ConfigStartupSkip = false;
  bool ConfigSoundTab = false;
  bool ConfigGamePadTab = false;
  bool ConfigSpecTab = false;
  bool ConfigOptionTab = false;
  bool ConfigMovie = false;
  bool ConfigCRC = false;
  bool ConfigSurfaceMemory = false;
  bool ConfigForceWindowMode = false;
  int32_t MulBGMVolume = 0;
  int32_t MulVOICEVolume = 0;
  int32_t MulSEVolume = 0;

  // Font list file: per slot the faces offered and, beside each, "0" for an
  // installed face found by enumeration or "1" for a name given literally.
  std::array<TStringList, kFontSlotCount> FontNameList;
  std::array<TStringList, kFontSlotCount> FontFlagList;

  // User settings ("GameData\System\config.txt").
  int32_t FullScreen = 0;
  int32_t ColorMode = 0;
  int32_t FPSLimit = 0;
  int32_t Interlace = 0;
  int32_t StreamLength = 0;  // bytes
  int32_t CacheSize = 0;     // bytes; a negative value counts as 0 where used
  int32_t MovieDecoder = 0;
  int32_t CRCCheck = 0;
  int32_t SurfaceMemory = 0;  // 0 default surface placement, 1 system memory
  int32_t TaskTrayMode = 0;
  int32_t ForceDirectSoundMode = 0;
  int32_t ScriptFrameSkip = 0;
  int32_t Force43AspectMode = 0;
  std::array<int32_t, kFontSlotCount> FontAA{};
  std::array<int32_t, kFontSlotCount> FontStyle{};
  std::array<int32_t, kFontSlotCount> FontStyleColor{};  // 0xRRGGBB
  std::array<std::string, kFontSlotCount> FontName;
  int32_t BGMVolume = 0;
  int32_t VOICEVolume = 0;
  int32_t SEVolume = 0;
  int32_t BGMMute = 0;
  int32_t VOICEMute = 0;
  int32_t SEMute = 0;
  std::array<int32_t, kExtraSoundGroupCount> ExVolume{};
  std::array<int32_t, kExtraSoundGroupCount> ExMute{};
  int32_t MessageSpeed = 0;
  int32_t MessageAlpha = 0;
  int32_t AutoPlayWaitTime = 0;
  int32_t AutoPlayClickTime = 0;
  std::array<int32_t, kActorCount> ActorVolume{};
  std::array<int32_t, kActorCount> ActorMute{};

  // Actor list file: the names each actor's voice volume applies to.
  std::array<TStringList, kActorCount> ActorList;

  // Run-time flags, never stored. Skipping: the game thread plays in skip
  // mode or read-text skip mode, or a scene skip runs. SceneSkipping: a scene
  // skip runs (the compositor only composes, frames pace at 5 ms).
  // SceneSkipWithLoad: image objects only record their states and the sound
  // layer only records its requests.
  bool Skipping = false;
  bool SceneSkipping = false;
  bool SceneSkipWithLoad = false;
};

TSystemData& GSystemData();
TSystemData& GDefaultSystemData();
// The engine's auto-play timer (ms), which every interpreter shares and
// typing with auto play on adds to. Only the shell names it: it hands the
// timer to its engine context, from which the interpreters and the message
// windows take it.
int32_t& GAutoPlayTimer();

// The built-in defaults, applied to the live settings at program start before
// any file is read; also fills the actor lists (list 0 holds "*") and empties
// the font lists.
void ConfigDefaults();
// The same defaults into any record.
void ConfigDefaults(TSystemData& record);

// Sets the byte limits of the process-wide caches from CacheSize: the image
// cache, the sound-data cache and the file cache of the pack set, in that
// order, each only when its limit differs. A null cache is skipped.
void ApplyCacheSizes(const TSystemData& record, TCacheCore* imageCache, TCacheCore* waveCache);

}  // namespace vnrun
