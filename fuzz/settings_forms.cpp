// Reads arbitrary game data into the settings forms, headless: the first
// byte chooses the file the rest of the input stands for (0
// "System\Voice\VoiceData.dat", 1 "System\Font\fontdata.dat", 2
// "GameData\System\config_pad.txt").
// - The settings dialog reads the first two into its rows and controls;
//   every control of every page is then worked by the scripted player, and
//   the settings merged and written back into memory must read back the
//   same.
// - The game-pad dialog takes a second byte choosing the player's acts; it
//   fills its controls from the lines, works them, merges them back into the
//   lines in memory and reads the result again: every line that is not its
//   own survives in order, each mouse action is held by at most one button,
//   and the merge read back gives the controls it was made from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/font_lists.h"
#include "foundation/settings_files.h"
#include "foundation/stream.h"
#include "foundation/string_list.h"
#include "foundation/system_data.h"
#include "objects/engine.h"
#include "platform/scripted_dialog_host.h"
#include "shell/apply_settings.h"
#include "shell/pad_config.h"
#include "shell/pad_menu.h"
#include "shell/ruk_config.h"

using namespace vnrun;

namespace {

std::string UserText(const TSystemData& r) {
  TMemoryStream s;
  SaveUserConfig(r, &s);
  return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The settings dialog over the file: every page, every row's controls, then
// OK or the close box.
void SettingsDialog(const std::string& file, const std::string& text, bool ok) {
  TSystemData settings;
  TSystemData defaults;
  ConfigDefaults(settings);
  ConfigDefaults(defaults);
  if (file == "system\\font\\fontdata.dat") {
    TMemoryStream lists(text.data(), text.size());
    LoadFontLists(settings, &lists);
  }
  int32_t timer = 0;
  TEngine engine(settings, timer);
  TScriptedDialogHost host;
  engine.Dialogs = &host;
  engine.Defaults = &defaults;
  TRukConfigServices services;
  // The file, and every picture it names, is the input itself.
  services.Open = [&](std::string_view name) -> std::unique_ptr<TStream> {
    const std::string lower = Lower(name);
    if (lower == file || lower.rfind("system\\voice\\", 0) == 0 || lower == "system\\etc\\config.txt")
      return std::make_unique<TMemoryStream>(text.data(), text.size());
    return nullptr;
  };
  services.ReloadFonts = [] {};
  services.DrawSample = [] { return TFormImage{}; };
  services.Report = [] { return std::vector<std::string>{"report"}; };
  TRukConfig config(engine, std::move(services));
  for (const TFormPage& page : config.Form().Pages) {
    host.Push(FormPage(page.Name));
    for (const TFormControl& c : page.Controls) {
      switch (c.Kind) {
        case TFormControlKind::TrackBar:
          host.Push(FormSlide(c.Name, c.Max / 3));
          break;
        case TFormControlKind::CheckBox:
          host.Push(FormTick(c.Name, !c.Checked));
          break;
        case TFormControlKind::ComboBox:
          host.Push(FormChoose(c.Name, static_cast<int>(c.Items.size()) - 1));
          break;
        default:
          break;
      }
    }
    host.Push(FormTimer(120));
  }
  host.Push(ok ? FormPress("Button4") : FormCloseBox());
  // As set-up leaves them: the font names checked against the lists.
  ApplyAll(engine);
  const std::string before = UserText(settings);
  const bool confirmed = config.Execute();
  if (confirmed != ok) std::abort();
  if (!ok && UserText(settings) != before) std::abort();
  // Written back into the file's own lines, the settings read back the same.
  TMemoryStream merged(text.data(), text.size());
  SaveUserConfig(settings, &merged);
  TSystemData back;
  LoadUserConfig(back, &merged);
  if (UserText(back) != UserText(settings)) std::abort();
}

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
  if (size < 1) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0]) {
    case 0:
      SettingsDialog("system\\voice\\voicedata.dat", text, (size & 1) == 0);
      break;
    case 1:
      SettingsDialog("system\\font\\fontdata.dat", text, (size & 1) == 0);
      break;
    case 2:
      if (size >= 2) FuzzPadConfig(std::string_view(text).substr(1), data[1]);
      break;
    default:
      break;
  }
  return 0;
}
