// TRukConfig: the in-game settings dialog. Built once at set-up (hidden),
// shown modally on the page the system object asks for. Every control writes
// the live settings at once; the volumes, the window opacity and the font
// page take effect while the dialog is open, everything else when it closes
// (ApplyAll). Cancel or the close box restores the settings the dialog
// opened with.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/system_data.h"
#include "platform/form.h"
#include "shell/config_data.h"

namespace vnrun {

struct TEngine;

// The pages, in order.
enum class TConfigPage { System = 0, Volume = 1, Voice = 2, Message = 3, Font = 4, Info = 5 };

// Track-bar maxima: each bar spans its setting's full scale, so showing a
// value and writing it back never changes it.
struct TConfigBarMax {
  int Volume = 255;
  int Alpha = 255;
  int MessageSpeed = 100;
  int AutoWait = 200;
  int AutoClick = 5000;
  int Voice = 255;
};

// What the dialog needs beyond the engine context; each empty member takes
// the engine's own.
struct TRukConfigServices {
  // Opens a game file ("System\Voice\VoiceData.dat", pictures, the defaults'
  // file); default: the game-file layer.
  TFileOpener Open;
  // The bitmap fonts reloaded from the settings.
  std::function<void()> ReloadFonts;
  // The font page's sample, drawn with the engine's font renderer.
  std::function<TFormImage()> DrawSample;
  // The system-information report, one line each.
  std::function<std::vector<std::string>()> Report;
  TConfigBarMax Max;
};

class TRukConfig {
 public:
  // FormCreate: reads the data files and builds every page.
  explicit TRukConfig(TEngine& engine, TRukConfigServices services = {});
  TRukConfig(const TRukConfig&) = delete;
  TRukConfig& operator=(const TRukConfig&) = delete;

  // The page to show next, when it is a visible page; otherwise the page
  // shown last stays.
  void SelectPage(int index);
  // Shows the dialog modally on the engine's dialog host; true for OK.
  bool Execute();

  TForm& Form() { return form_; }
  int Result() const { return result_; }
  bool HasVoicePage() const { return voicePage_; }
  bool HasFontPage() const { return fontPage_; }
  bool HasResetButtons() const { return resets_; }
  const std::vector<TVoiceRow>& VoiceRows() const { return rows_; }
  int LastPage() const { return lastPage_; }
  int64_t PreviewCounter() const { return previewCounter_; }
  // The preview label after the timer's last tick.
  const std::string& PreviewText() const;

 private:
  void BuildSystemPage();
  void BuildVolumePage();
  void BuildVoicePage();
  void BuildMessagePage();
  void BuildFontPage();
  void BuildInfoPage();
  void AddResetButton(TFormPage& page, const char* name, std::function<void(TSystemData&, const TSystemData&)> copy);
  TFormControl& AddBar(TFormPage& page, const std::string& name, const char* caption, int max);

  // Every control from the settings.
  void Fill();
  void FillBar(const char* bar, int32_t value, int scale, bool percent);
  void FillVoiceRow(const TVoiceRow& row);
  void FillFontPage();
  void ShowVoiceImage(const TVoiceRow& row);
  void RedrawSample();
  void ReloadFonts();
  void OnTimer();
  void OnClose();

  TEngine& engine_;
  TSystemData& settings_;
  TRukConfigServices services_;
  TForm form_;
  int result_ = 0;
  int64_t previewCounter_ = 0;
  bool voicePage_ = false;
  bool fontPage_ = false;
  bool resets_ = false;
  int lastPage_ = 0;
  TSystemData snapshot_;
  std::vector<TVoiceRow> rows_;
  // Per row: the two pictures, for the mute box to switch between.
  std::vector<std::pair<TFormImage, TFormImage>> rowImages_;
};

}  // namespace vnrun
