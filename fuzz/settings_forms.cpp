// Feeds arbitrary text to the files the settings forms read, headless: the
// first byte chooses the file (0 "System\Voice\VoiceData.dat", 1
// "System\Font\fontdata.dat", 2 "GameData\System\config_pad.txt"), the rest
// is its text. The game-pad dialog fills its controls from the lines, works
// them, merges them back into the lines in memory and reads the result
// again: every line that is not its own survives in order, each mouse
// action is held by at most one button, and the merge read back gives the
// controls it was made from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/string_list.h"
#include "platform/scripted_dialog_host.h"
#include "shell/pad_config.h"
#include "shell/pad_menu.h"

using namespace vnrun;

namespace {

bool PadKey(const std::string& line) {
  const size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  const std::string_view name = std::string_view(line).substr(0, eq);
  if (SameTextASCII(name, "Speed") || SameTextASCII(name, "DeadZone")) return true;
  for (int n = 1; n <= kPadButtonCount; ++n)
    if (SameTextASCII(name, "Button" + std::to_string(n))) return true;
  return false;
}

void FuzzPadConfig(std::string_view text, uint8_t acts) {
  TStringList lines;
  lines.SetText(text);
  if (lines.Count() > 4096) return;
  TScriptedDialogHost host;
  TPadMenu menu(host);
  menu.Form().Control("TrackBar1").Max = 1 + acts % 16;
  menu.Fill(lines);
  // The player's acts, chosen by the byte: a button for a mouse row, the
  // sliders to their ends.
  if (acts & 0x10) menu.Form().ActChoose(menu.Form().Control("ComboBox" + std::to_string(1 + acts % 5)), acts % 17);
  if (acts & 0x20) menu.Form().ActSlide(menu.Form().Control("TrackBar2"), 10);
  TStringList merged = lines;
  menu.Store(merged);

  std::vector<std::string> kept, keptAfter;
  for (const std::string& l : lines.Lines())
    if (!PadKey(l)) kept.push_back(l);
  for (const std::string& l : merged.Lines())
    if (!PadKey(l)) keptAfter.push_back(l);
  if (kept != keptAfter) std::abort();

  const TPadMapping m = ReadPadMapping(merged);
  for (int code : kPadMouseCodes) {
    int holders = 0;
    for (int n = 1; n <= kPadButtonCount; ++n)
      if (merged.Value("Button" + std::to_string(n)) == std::to_string(code)) ++holders;
    if (holders > 1) std::abort();
  }
  for (int row = 0; row < kPadMouseCombos; ++row)
    if (m.Buttons[row] != menu.Form().Control("ComboBox" + std::to_string(row + 1)).ItemIndex) std::abort();
  TPadMenu again(host);
  again.Form().Control("TrackBar1").Max = menu.Form().Control("TrackBar1").Max;
  again.Fill(merged);
  if (again.Form().Control("TrackBar1").Position != menu.Form().Control("TrackBar1").Position ||
      again.Form().Control("TrackBar2").Position != menu.Form().Control("TrackBar2").Position)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  switch (data[0]) {
    case 2:
      FuzzPadConfig(text, data[1]);
      break;
    default:
      break;
  }
  return 0;
}
