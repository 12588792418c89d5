/*
 * Builds the settings dialog once, from the game's data files and the engine's settings, and fills
 * any empty service hook with the engine's own. The controls write the live settings directly.
 * Execute takes a snapshot first, and OnClose copies that snapshot back unless OK set result_ to
 * 1, then applies everything. While the dialog is shown, a 50 ms timer animates the message
 * preview and fills the information memo once. The reset buttons ask yes or no, then copy part of
 * the defaults into the settings.
 */
#include "shell/ruk_config.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "foundation/error_log.h"
#include "foundation/game_file.h"
#include "foundation/settings_files.h"
#include "foundation/stream.h"
#include "foundation/string_list.h"
#include "graphics/font_slot_setup.h"
#include "objects/engine.h"
#include "objects/libraries/system_info.h"
#include "platform/dialog_host.h"
#include "screen/small_dialogs.h"
#include "script/ruk_script.h"
#include "shell/apply_settings.h"
#include "shell/config_mappings.h"
#include "shell/config_messages.h"
#include "shell/config_sample.h"

namespace vnrun {

namespace {

constexpr int kPreviewInterval = 50;

// found tells whether the file opened; a missing file gives empty lines.
TStringList ReadLines(const TFileOpener& open, const char* name, bool& found) {
  TStringList lines;
  std::unique_ptr<TStream> stream = open(name);
  found = stream != nullptr;
  if (stream) lines.LoadFromStream(*stream);
  return lines;
}

std::string ExecutablePath() {
  std::error_code ec;
  const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Empty when the link cannot be read.
  return ec ? std::string() : path.string();
}

}  // namespace

TRukConfig::TRukConfig(TEngine& engine, TRukConfigServices services)
    : engine_(engine), settings_(engine.Settings), services_(std::move(services)) {
  if (!services_.Open)
    services_.Open = [](std::string_view name) -> std::unique_ptr<TStream> { return OpenGameFile(name); };
  if (!services_.ReloadFonts) services_.ReloadFonts = [this] { LoadBitmapFonts(settings_); };
  if (!services_.DrawSample) services_.DrawSample = [] { return DrawConfigFontSample(0); };
  if (!services_.Report)
    services_.Report = [this] {
      TSystemInfoReportInput in;
      in.Date = ReportDateToday();
      in.Title = settings_.GameTitle;
      in.ExePath = ExecutablePath();
      in.HasGameVersion = true;
      if (engine_.GameThread) in.GameVersion = engine_.GameThread->RunState.VersionText;
      in.Settings = &settings_;
      std::vector<std::string> lines;
      BuildSystemInfoReport(lines, in);
      return lines;
    };

  bool found = false;
  // Each page shows only when its data file's lines allow it. The voice rows come from the same
  // voice lines.
  fontPage_ = ShowsPage(ReadLines(services_.Open, kFontDataName, found));
  const TStringList voice = ReadLines(services_.Open, kVoiceDataName, found);
  voicePage_ = ShowsPage(voice);
  rows_ = ReadVoiceRows(voice);
  for (const TVoiceRow& row : rows_)
    rowImages_.emplace_back(LoadVoiceImage(row.Image1, services_.Open), LoadVoiceImage(row.Image2, services_.Open));
  // The reset buttons restore the defaults' file; without it there is
  // nothing to restore.
  resets_ = engine_.Defaults && services_.Open(kDefaultsFileName) != nullptr;

  form_.Caption = config_msg::kCaption;
  // A fixed size, so that thirty-two voice rows scroll instead of growing
  // the dialog past the window.
  form_.Width = 560;
  form_.Height = 460;
  BuildSystemPage();
  BuildVolumePage();
  BuildVoicePage();
  BuildMessagePage();
  BuildFontPage();
  BuildInfoPage();
  // OK and Cancel record the result before closing, and OnClose reads it to decide whether to
  // restore the snapshot.
  form_.Add(TFormControlKind::Button, "Button4", config_msg::kOk).OnClick = [this](TForm& f, TFormControl&) {
    result_ = 1;
    f.Close(TFormResult::Ok);
  };
  TFormControl& cancel = form_.Add(TFormControlKind::Button, "Button5", config_msg::kCancel);
  cancel.SameLine = true;
  cancel.OnClick = [this](TForm& f, TFormControl&) {
    result_ = 0;
    f.Close(TFormResult::Cancel);
  };
  // Each opening restarts the preview timer and refreshes every control from the current settings.
  form_.OnShow = [this](TForm& f) {
    f.TimerInterval = kPreviewInterval;
    Fill();
  };
  form_.OnTimer = [this](TForm&) { OnTimer(); };
  form_.OnClose = [this](TForm&) { OnClose(); };
}

void TRukConfig::SelectPage(int index) {
  if (index < 0 || index >= static_cast<int>(form_.Pages.size())) return;
  // Hidden pages are refused too, so lastPage_ always names a visible page chosen here or the page
  // shown last.
  if (!form_.Pages[static_cast<size_t>(index)].Visible) return;
  lastPage_ = index;
}

bool TRukConfig::Execute() {
  if (!engine_.Dialogs) return false;
  result_ = 0;
  previewCounter_ = 0;
  // The snapshot is what Cancel or the close box restores.
  CopyConfig(snapshot_, settings_);
  form_.PageIndex = lastPage_;
  engine_.Dialogs->ShowForm(form_);
  // result_ stays 0 unless OK was clicked, so a form closed any other way counts as cancelled.
  return result_ == 1;
}

void TRukConfig::OnClose() {
  if (result_ == 0) CopyConfig(settings_, snapshot_);
  // Applied in both cases, because the controls wrote into the live settings as they changed.
  ApplyAll(engine_);
  // Remembered so the next Execute reopens on the same page unless SelectPage picks another.
  lastPage_ = form_.ShownPage();
  // Stops the timer; the next OnShow starts it again.
  form_.TimerInterval = 0;
}

void TRukConfig::OnTimer() {
  const int page = form_.ShownPage();
  if (page == static_cast<int>(TConfigPage::Message)) {
    const int64_t period =
        MessagePreviewPeriod(settings_.MessageSpeed, settings_.AutoPlayWaitTime, settings_.AutoPlayClickTime);
    // The counter advances by the timer interval and wraps at the period. With a period of 3000,
    // 2980 + 50 gives 30.
    previewCounter_ = (previewCounter_ + form_.TimerInterval) % period;
    form_.Control("MessageSample").Caption =
        MessagePreviewText(previewCounter_, settings_.MessageSpeed, settings_.AutoPlayWaitTime);
  } else if (page == static_cast<int>(TConfigPage::Info)) {
    TFormControl& memo = form_.Control("Memo1");
    // The report is built the first time the information page is shown on a timer tick; the memo
    // then keeps it.
    if (memo.Text.empty()) {
      TStringList lines;
      lines.Lines() = services_.Report();
      memo.Text = lines.Text();
    }
  }
}

const std::string& TRukConfig::PreviewText() const {
  return const_cast<TForm&>(form_).Control("MessageSample").Caption;
}

void TRukConfig::ReloadFonts() { services_.ReloadFonts(); }

void TRukConfig::RedrawSample() {
  // Without the font page there is no sample control to draw into.
  if (!fontPage_) return;
  form_.Control("FontImageSample").SetImage(services_.DrawSample());
}

void TRukConfig::AddResetButton(TFormPage& page, const char* name,
                                std::function<void(TSystemData&, const TSystemData&)> copy) {
  TFormControl& button = page.Add(TFormControlKind::Button, name, config_msg::kReset);
  // Hidden when there is nothing to restore from.
  button.Visible = resets_;
  button.OnClick = [this, name, copy = std::move(copy)](TForm&, TFormControl&) {
    // Does nothing without a dialog host or defaults, or unless the answer is 1, yes.
    if (!engine_.Dialogs || !engine_.Defaults) return;
    if (ShowYesNoDialog(*engine_.Dialogs, "%%%app", MessageText("CONFIGRESET_Text"), MessageText("CONFIGRESET_Yes"),
                        MessageText("CONFIGRESET_No")) != 1)
      return;
    copy(settings_, *engine_.Defaults);
    // Only the font page's reset reloads the bitmap fonts, since they are built from the settings
    // just restored.
    if (std::string_view(name) == "FontResetButton") ReloadFonts();
    // What the player hears and sees follows the restored values at once,
    // as it followed the controls.
    ApplyVolumes(engine_);
    ApplyMessageAlpha(engine_);
    // The preview restarts from zero, and Fill brings every control in line with the restored
    // settings.
    previewCounter_ = 0;
    Fill();
  };
}

}  // namespace vnrun
