// The font and actor lists of the game data ("system\font\fontdata.dat",
// "system\voice\voicedata.dat"): which faces each font slot offers, and which
// names each actor's voice settings apply to.
//
// The installed faces come from the graphics side, which knows the platform's
// font machinery; until it installs a face source every enumeration is empty.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "foundation/system_data.h"

namespace vnrun {

class TStream;

inline constexpr const char* kFontListName = "system\\font\\fontdata.dat";
inline constexpr const char* kActorListName = "system\\voice\\voicedata.dat";

// One installed face that can show Japanese text: its family name in
// Shift-JIS and whether it is fixed pitch (monospaced or dual width).
struct TInstalledFace {
  std::string Name;
  bool FixedPitch = false;
};

using TFaceSource = std::function<std::vector<TInstalledFace>()>;

// Installs (or, with an empty function, removes) the enumeration of faces.
void SetFaceSource(TFaceSource source);
// The installed faces in enumeration order, without the names that no
// Japanese font list offers ("@" vertical forms, "terminal", "system",
// "fixedsys", "small fonts").
std::vector<TInstalledFace> EnumerateFaces();

// Appends name and flag ("0" enumerated, "1" literal) to a slot's lists.
void AddFontName(TSystemData& record, int slot, const std::string& name, const std::string& flag);
// "font[%d].list[%d]" entries: literal names, or "system", "system_fix",
// "system_pro" (any case) for all, the fixed-pitch or the variable-pitch
// installed faces. Appends to the lists; nothing without a stream.
void LoadFontLists(TSystemData& record, TStream* stream);
// "act[%d]": each actor's list becomes the comma-separated names (a missing
// key gives an empty list). Nothing without a stream.
void LoadActorLists(TSystemData& record, TStream* stream);

}  // namespace vnrun
