// What the settings dialog reads from the game data: the voice rows of
// "System\Voice\VoiceData.dat", and whether that file and
// "System\Font\fontdata.dat" show their pages. Both are name=value lines; a
// field that is missing or no number reads as 0 or empty.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/form.h"

namespace vnrun {

class TStream;
class TStringList;

inline constexpr int kVoiceRowCount = 32;
inline constexpr int kVoiceImageWidth = 60;
inline constexpr int kVoiceImageHeight = 40;
inline constexpr const char* kVoiceDataName = "System\\Voice\\VoiceData.dat";
inline constexpr const char* kFontDataName = "System\\Font\\fontdata.dat";
inline constexpr const char* kDefaultsFileName = "System\\etc\\config.txt";

struct TVoiceRow {
  int Index = 0;  // 0..31: the actor whose volume and mute it shows
  int32_t CaptionColor = 0;
  std::string Name;
  std::string Text1;   // field 2
  std::string Text2;   // field 5
  std::string Image1;  // field 3: the picture while the voice is heard
  std::string Image2;  // field 4: the picture while it is muted
};

// "show", lower-cased, is "enable".
bool ShowsPage(const TStringList& lines);
// The rows "gui[0]".."gui[31]" that have a name, in order.
std::vector<TVoiceRow> ReadVoiceRows(const TStringList& lines);

// A picture of the voice folder ("system\voice\" + name) by its extension
// (".bmp", ".jpg", ".png"), scaled to 60 x 40; empty when the name has
// another extension, the file is missing or it does not decode.
using TFileOpener = std::function<std::unique_ptr<TStream>(std::string_view name)>;
TFormImage LoadVoiceImage(const std::string& name, const TFileOpener& open);
// Nearest-pixel scaling of 0xAARRGGBB rows (top-down) into w x h.
TFormImage ScaleFormImage(int srcWidth, int srcHeight, const std::function<const uint32_t*(int row)>& rowAt, int w,
                          int h);

}  // namespace vnrun
