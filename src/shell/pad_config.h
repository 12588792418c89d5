// "GameData\System\config_pad.txt": the game-pad mapping the game-pad
// dialog edits, name=value lines read and written whole. Keys of its own
// ("Button1".."Button16", "Speed", "DeadZone"); every other line is kept as
// it stands. Nothing in the engine reads pad input: only the dialog uses it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "foundation/string_list.h"

namespace vnrun {

inline constexpr const char* kPadConfigName = "GameData\\System\\config_pad.txt";
inline constexpr int kPadButtonCount = 16;
inline constexpr int kPadDefaultSpeed = 400;    // pixels per second
inline constexpr int kPadDefaultDeadZone = 10;  // percent

// The mouse actions a pad button can stand for, as the file writes them,
// in the order of the dialog's five mouse rows: left click, right click,
// wheel click, wheel up, wheel down.
inline constexpr std::array<int, 5> kPadMouseCodes = {-1, -2, -3, -6, -7};

struct TPadMapping {
  // Per mouse row the button (1..16) that stands for it; 0 for none.
  std::array<int, kPadMouseCodes.size()> Buttons{};
  int Speed = kPadDefaultSpeed;
  int DeadZone = kPadDefaultDeadZone;
};

// The mapping the lines hold: each mouse row takes the first button whose
// value is its code; a Speed or DeadZone that is missing or no number takes
// its default.
TPadMapping ReadPadMapping(const TStringList& lines);
// Writes the mapping into the lines: every button "0", then each mouse
// row's code on its button, then Speed and DeadZone; keys are replaced where
// they stand and missing ones appended, other lines untouched.
void MergePadMapping(TStringList& lines, const TPadMapping& mapping);

// The file's lines, from the written copy; empty when there is none.
TStringList ReadPadConfigFile();
// Writes the lines where written files go, through a temporary file renamed
// over the old one. False when it could not be written.
bool WritePadConfigFile(const TStringList& lines);

}  // namespace vnrun
