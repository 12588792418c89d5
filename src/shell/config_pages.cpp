// The settings dialog's pages: their controls, what each control writes when
// the player moves it, and how every control is filled from the settings.
#include <cstdio>

#include "foundation/system_data.h"
#include "objects/engine.h"
#include "shell/apply_settings.h"
#include "shell/config_mappings.h"
#include "shell/config_messages.h"
#include "shell/dialog_messages.h"
#include "shell/ruk_config.h"

namespace vnrun {

namespace {

// Formats into a 64-byte buffer; snprintf cuts any longer result.
std::string Format(const char* pattern, int32_t value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// Control names are prefix plus slot number, e.g. "VoiceVolume" and 3 give "VoiceVolume3"; the
// handlers find their controls again by these names.
std::string RowName(const char* prefix, int index) { return prefix + std::to_string(index); }

// Each combo gets a label named name+"Caption" before it; the caller attaches OnChange to the
// returned combo.
TFormControl& AddCombo(TFormPage& page, const char* name, const char* caption, std::vector<std::string> items) {
  page.Add(TFormControlKind::Label, std::string(name) + "Caption", caption);
  TFormControl& combo = page.Add(TFormControlKind::ComboBox, name);
  combo.Items = std::move(items);
  return combo;
}

}  // namespace

// A null caption adds no caption label, but every bar gets a same-line value label named
// name+"Label", which the OnChange handlers and FillBar rewrite. A max of zero or less becomes 1,
// so the bar always has at least one step.
TFormControl& TRukConfig::AddBar(TFormPage& page, const std::string& name, const char* caption, int max) {
  if (caption) page.Add(TFormControlKind::Label, name + "Caption", caption);
  TFormControl& bar = page.Add(TFormControlKind::TrackBar, name);
  bar.Max = max > 0 ? max : 1;
  page.Add(TFormControlKind::Label, name + "Label").SameLine = true;
  return bar;
}

// These handlers only write into settings_; none of them applies anything to the engine. The reset
// lambda copies the five system fields from d into s.
void TRukConfig::BuildSystemPage() {
  TFormPage& page = form_.AddPage("SystemSheet", config_msg::kSystemPage);
  TFormControl& cache = AddCombo(page, "ComboBox2", config_msg::kCacheLabel,
                                 {config_msg::kCacheNone, "40M", "80M", "120M", "160M", "200M"});
  // The item's megabytes times 1048576 become the cache size, e.g. "80M" stores 83886080.
  cache.OnChange = [this](TForm&, TFormControl& c) { settings_.CacheSize = CacheSizeOfItem(c.Items[c.ItemIndex]); };
  // The item index itself is stored: 0 for window mode, 1 for full screen; colour mode and
  // interlace work the same way.
  AddCombo(page, "ComboBox3", config_msg::kScreenLabel, {config_msg::kWindowMode, config_msg::kFullScreen}).OnChange =
      [this](TForm&, TFormControl& c) { settings_.FullScreen = c.ItemIndex; };
  AddCombo(page, "ComboBox18", config_msg::kColourLabel, {config_msg::kHighColour, config_msg::kFullColour}).OnChange =
      [this](TForm&, TFormControl& c) { settings_.ColorMode = c.ItemIndex; };
  AddCombo(page, "ComboBox17", config_msg::kInterlaceLabel, {config_msg::kInterlaceOff, config_msg::kInterlaceOn})
      .OnChange = [this](TForm&, TFormControl& c) { settings_.Interlace = c.ItemIndex; };
  // Item i writes i*20+20, so the four items store 20, 40, 60 or 80.
  AddCombo(page, "ComboBox19", config_msg::kFpsLabel, {"20 FPS", "40 FPS", "60 FPS", "80 FPS"}).OnChange =
      [this](TForm&, TFormControl& c) { settings_.FPSLimit = FpsOfItem(c.ItemIndex); };
  AddResetButton(page, "SysResetButton", [](TSystemData& s, const TSystemData& d) {
    s.FullScreen = d.FullScreen;
    s.ColorMode = d.ColorMode;
    s.Interlace = d.Interlace;
    s.FPSLimit = d.FPSLimit;
    s.CacheSize = d.CacheSize;
  });
}

void TRukConfig::BuildVolumePage() {
  TFormPage& page = form_.AddPage("VolumeSheet", config_msg::kVolumePage);
  // Each bar carries a pointer to the TSystemData field it edits, so one lambda serves all three
  // volumes.
  const struct {
    const char* Name;
    const char* Caption;
    int32_t TSystemData::*Field;
  } bars[] = {{"TrackBar1", config_msg::kBgmLabel, &TSystemData::BGMVolume},
              {"TrackBar2", config_msg::kVoiceLabel, &TSystemData::VOICEVolume},
              {"TrackBar3", config_msg::kSoundLabel, &TSystemData::SEVolume}};
  for (const auto& b : bars) {
    // Every move writes the volume, updates the percent label and applies the volumes at once, so
    // the change is heard while dragging.
    AddBar(page, b.Name, b.Caption, services_.Max.Volume).OnChange = [this, b](TForm& f, TFormControl& c) {
      settings_.*b.Field = VolumeOfPosition(c.Position, c.Max);
      f.Control(c.Name + "Label").Caption = Format(config_msg::kPercent, VolumePercent(settings_.*b.Field));
      ApplyVolumes(engine_);
    };
  }
  AddResetButton(page, "VolResetButton", [](TSystemData& s, const TSystemData& d) {
    s.BGMVolume = d.BGMVolume;
    s.VOICEVolume = d.VOICEVolume;
    s.SEVolume = d.SEVolume;
  });
}

void TRukConfig::BuildVoicePage() {
  TFormPage& page = form_.AddPage("VoiceSheet", config_msg::kVoicePage);
  // The page is built even when hidden, so Fill can reach its controls either way.
  page.Visible = voicePage_;
  // Controls are named by the row's Index, its gui slot, while r is its place in rows_ and in
  // rowImages_.
  for (size_t r = 0; r < rows_.size(); ++r) {
    const TVoiceRow& row = rows_[r];
    const int i = row.Index;
    page.Add(TFormControlKind::Label, RowName("VoicePanel", i), row.Name);
    TFormControl& image = page.Add(TFormControlKind::Image, RowName("VoiceImage", i));
    image.Width = kVoiceImageWidth;
    image.Height = kVoiceImageHeight;
    TFormControl& bar = page.Add(TFormControlKind::TrackBar, RowName("VoiceVolume", i));
    // Unlike AddBar, this bar gets no value label of its own; VoiceParam3_ shows its percent.
    bar.Max = services_.Max.Voice > 0 ? services_.Max.Voice : 1;
    bar.SameLine = true;
    page.Add(TFormControlKind::Label, RowName("VoiceParam3_", i)).SameLine = true;
    TFormControl& mute = page.Add(TFormControlKind::CheckBox, RowName("VoiceMute", i), config_msg::kMute);
    mute.SameLine = true;
    page.Add(TFormControlKind::Label, RowName("VoiceParam1_", i), row.Text1);
    page.Add(TFormControlKind::Label, RowName("VoiceParam2_", i), row.Text2).SameLine = true;
    bar.OnChange = [this, i](TForm& f, TFormControl& c) {
      // Rounded onto the 0..255 volume scale; this handler applies nothing to the engine.
      settings_.ActorVolume[static_cast<size_t>(i)] = ScaledOfPosition(c.Position, c.Max, kVolumeScale);
      f.Control(RowName("VoiceParam3_", i)).Caption =
          Format(config_msg::kPercent, VolumePercent(settings_.ActorVolume[static_cast<size_t>(i)]));
    };
    // Mute is stored as 1 or 0, and the row's picture switches between its heard and muted image.
    mute.OnChange = [this, r, i](TForm&, TFormControl& c) {
      settings_.ActorMute[static_cast<size_t>(i)] = c.Checked ? 1 : 0;
      ShowVoiceImage(rows_[r]);
    };
  }
  AddResetButton(page, "CharaResetButton", [](TSystemData& s, const TSystemData& d) {
    s.ActorVolume = d.ActorVolume;
    s.ActorMute = d.ActorMute;
  });
}

void TRukConfig::BuildMessagePage() {
  TFormPage& page = form_.AddPage("MessageSheet", config_msg::kMessagePage);
  // Changing the speed or either auto-play time restarts the preview at the start of its cycle.
  const auto restart = [this] { previewCounter_ = 0; };
  AddBar(page, "TrackBar4", config_msg::kSpeedLabel, services_.Max.MessageSpeed).OnChange =
      [this, restart](TForm& f, TFormControl& c) {
        settings_.MessageSpeed = ScaledOfPosition(c.Position, c.Max, kMessageSpeedScale);
        f.Control("TrackBar4Label").Caption = Format(config_msg::kMilliseconds, settings_.MessageSpeed);
        restart();
      };
  AddBar(page, "TrackBar5", config_msg::kAlphaLabel, services_.Max.Alpha).OnChange = [this](TForm& f, TFormControl& c) {
    // Opacity uses the same truncating 0..255 mapping as the volumes and is applied at once.
    settings_.MessageAlpha = VolumeOfPosition(c.Position, c.Max);
    f.Control("TrackBar5Label").Caption = Format(config_msg::kPercent, VolumePercent(settings_.MessageAlpha));
    ApplyMessageAlpha(engine_);
  };
  AddBar(page, "TrackBar6", config_msg::kAutoWaitLabel, services_.Max.AutoWait).OnChange =
      [this, restart](TForm& f, TFormControl& c) {
        settings_.AutoPlayWaitTime = ScaledOfPosition(c.Position, c.Max, kAutoWaitScale);
        f.Control("TrackBar6Label").Caption = Format(config_msg::kMilliseconds, settings_.AutoPlayWaitTime);
        restart();
      };
  AddBar(page, "TrackBar7", config_msg::kAutoClickLabel, services_.Max.AutoClick).OnChange =
      [this, restart](TForm& f, TFormControl& c) {
        settings_.AutoPlayClickTime = ScaledOfPosition(c.Position, c.Max, kAutoClickScale);
        f.Control("TrackBar7Label").Caption = Format(config_msg::kMilliseconds, settings_.AutoPlayClickTime);
        restart();
      };
  page.Add(TFormControlKind::Label, "MessageSample");
  AddResetButton(page, "MesResetButton", [](TSystemData& s, const TSystemData& d) {
    s.MessageAlpha = d.MessageAlpha;
    s.MessageSpeed = d.MessageSpeed;
    s.AutoPlayWaitTime = d.AutoPlayWaitTime;
    s.AutoPlayClickTime = d.AutoPlayClickTime;
  });
}

void TRukConfig::BuildFontPage() {
  TFormPage& page = form_.AddPage("FontSheet", config_msg::kFontPage);
  page.Visible = fontPage_;
  // One handler serves all five font controls. It re-reads every control, not only the one that
  // changed, then reloads the fonts and redraws the sample; only slot 0 is edited.
  const auto changed = [this](TForm& f, TFormControl&) {
    const TFormControl& name = f.Control("FontNameBox");
    // A name or quality with no selection leaves the stored setting as it was.
    if (name.ItemIndex >= 0 && name.ItemIndex < static_cast<int>(name.Items.size()))
      settings_.FontName[0] = name.Items[static_cast<size_t>(name.ItemIndex)];
    const TFormControl& aa = f.Control("FontAABox");
    if (aa.ItemIndex >= 0) settings_.FontAA[0] = aa.ItemIndex;
    settings_.FontStyle[0] =
        FontStyleOfBoxes(settings_.FontStyle[0], f.Control("FontCheckBold").Checked,
                         f.Control("FontCheckShadow").Checked, f.Control("FontCheckOutline").Checked);
    ReloadFonts();
    RedrawSample();
  };
  page.Add(TFormControlKind::Label, "FontNameCaption", config_msg::kFontName);
  page.Add(TFormControlKind::ComboBox, "FontNameBox").OnChange = changed;
  page.Add(TFormControlKind::Label, "FontAACaption", config_msg::kQualityLabel);
  TFormControl& aa = page.Add(TFormControlKind::ComboBox, "FontAABox");
  aa.Items = {dialog_msg::kQualitySpeed, dialog_msg::kQualityStandard, dialog_msg::kQualityBest};
  aa.OnChange = changed;
  page.Add(TFormControlKind::CheckBox, "FontCheckBold", dialog_msg::kBold).OnChange = changed;
  TFormControl& shadow = page.Add(TFormControlKind::CheckBox, "FontCheckShadow", dialog_msg::kShadow);
  shadow.SameLine = true;
  shadow.OnChange = changed;
  TFormControl& outline = page.Add(TFormControlKind::CheckBox, "FontCheckOutline", dialog_msg::kOutline);
  outline.SameLine = true;
  outline.OnChange = changed;
  // The colour button writes its own colour without the alpha byte, then reloads and redraws like
  // the other font controls.
  TFormControl& colour = page.Add(TFormControlKind::ColorButton, "Button1", dialog_msg::kChangeColor);
  colour.OnChange = [this](TForm&, TFormControl& c) {
    settings_.FontStyleColor[0] = static_cast<int32_t>(c.Color & 0xFFFFFF);
    ReloadFonts();
    RedrawSample();
  };
  page.Add(TFormControlKind::Image, "FontImageSample");
  AddResetButton(page, "FontResetButton", [](TSystemData& s, const TSystemData& d) {
    s.FontName[0] = d.FontName[0];
    s.FontAA[0] = d.FontAA[0];
    s.FontStyle[0] = d.FontStyle[0];
    s.FontStyleColor[0] = d.FontStyleColor[0];
  });
}

void TRukConfig::BuildInfoPage() {
  TFormPage& page = form_.AddPage("InfoSheet", config_msg::kInfoPage);
  TFormControl& memo = page.Add(TFormControlKind::Memo, "Memo1");
  memo.ReadOnly = true;
  memo.Height = 240;
  // Fills the read-only memo with the service's report lines, joined by the string list's Text.
  page.Add(TFormControlKind::Button, "Button3", config_msg::kReport).OnClick = [this](TForm& f, TFormControl&) {
    TStringList lines;
    lines.Lines() = services_.Report();
    f.Control("Memo1").Text = lines.Text();
  };
  TFormControl& copy = page.Add(TFormControlKind::Button, "Button2", config_msg::kCopy);
  copy.SameLine = true;
  copy.OnClick = [](TForm& f, TFormControl&) { f.CopyText(f.Control("Memo1").Text); };
}

// Sets the bar from a setting and writes its label: a percent of 255 for volumes and opacity, or
// else the raw value in milliseconds. E.g. volume 128 on a bar of 20 sits at 10 and reads 50 %.
void TRukConfig::FillBar(const char* bar, int32_t value, int scale, bool percent) {
  TFormControl& c = form_.Control(bar);
  c.Position = BarPosition(value, c.Max, scale);
  form_.Control(std::string(bar) + "Label").Caption =
      percent ? Format(config_msg::kPercent, VolumePercent(value)) : Format(config_msg::kMilliseconds, value);
}

// Searches rows_ by Index so it can take the images at the same place in rowImages_. A muted row
// shows its muted image only when one was loaded; otherwise it shows the heard image.
void TRukConfig::ShowVoiceImage(const TVoiceRow& row) {
  for (size_t r = 0; r < rows_.size(); ++r) {
    if (rows_[r].Index != row.Index) continue;
    const bool muted = settings_.ActorMute[static_cast<size_t>(row.Index)] == 1;
    const TFormImage& picture =
        muted && !rowImages_[r].second.Pixels.empty() ? rowImages_[r].second : rowImages_[r].first;
    form_.Control(RowName("VoiceImage", row.Index)).SetImage(picture);
  }
}

// Shows one row's volume, percent, mute box and picture from settings_; any ActorMute value other
// than 1 leaves the box clear.
void TRukConfig::FillVoiceRow(const TVoiceRow& row) {
  const size_t i = static_cast<size_t>(row.Index);
  TFormControl& bar = form_.Control(RowName("VoiceVolume", row.Index));
  bar.Position = BarPosition(settings_.ActorVolume[i], bar.Max, kVolumeScale);
  form_.Control(RowName("VoiceParam3_", row.Index)).Caption =
      Format(config_msg::kPercent, VolumePercent(settings_.ActorVolume[i]));
  form_.Control(RowName("VoiceMute", row.Index)).Checked = settings_.ActorMute[i] == 1;
  ShowVoiceImage(row);
}

void TRukConfig::FillFontPage() {
  TFormControl& name = form_.Control("FontNameBox");
  // The name list is refilled from slot 0's list on every fill, and the stored name is then looked
  // up in it.
  name.Items = settings_.FontNameList[0].Lines();
  name.ItemIndex = settings_.FontNameList[0].IndexOf(settings_.FontName[0]);
  // There are three quality items, so a stored quality outside 0..2 shows no selection.
  form_.Control("FontAABox").ItemIndex = DirectItem(settings_.FontAA[0], 3);
  const int32_t style = settings_.FontStyle[0];
  form_.Control("FontCheckBold").Checked = (style & kConfigStyleBold) != 0;
  form_.Control("FontCheckShadow").Checked = (style & kConfigStyleShadow) != 0;
  form_.Control("FontCheckOutline").Checked = (style & kConfigStyleOutline) != 0;
  form_.Control("Button1").Color = static_cast<uint32_t>(settings_.FontStyleColor[0]) & 0xFFFFFF;
  RedrawSample();
}

// Fills every page from settings_. Combos go through the item mappings, where an unmatched value
// shows no selection; bars and their labels go through FillBar. Then each voice row and the font
// page are filled.
void TRukConfig::Fill() {
  const TSystemData& s = settings_;
  TFormControl& cache = form_.Control("ComboBox2");
  // The item is found by comparing each item's byte size, so e.g. 83886080 selects "80M".
  cache.ItemIndex = CacheSizeItem(cache.Items, s.CacheSize);
  form_.Control("ComboBox3").ItemIndex = DirectItem(s.FullScreen, 2);
  form_.Control("ComboBox18").ItemIndex = DirectItem(s.ColorMode, 2);
  form_.Control("ComboBox17").ItemIndex = DirectItem(s.Interlace, 2);
  // There are four FPS items; e.g. 30 gives item 0 and 100 gives -1.
  form_.Control("ComboBox19").ItemIndex = FpsItem(s.FPSLimit, 4);
  FillBar("TrackBar1", s.BGMVolume, kVolumeScale, true);
  FillBar("TrackBar2", s.VOICEVolume, kVolumeScale, true);
  FillBar("TrackBar3", s.SEVolume, kVolumeScale, true);
  FillBar("TrackBar4", s.MessageSpeed, kMessageSpeedScale, false);
  FillBar("TrackBar5", s.MessageAlpha, kVolumeScale, true);
  FillBar("TrackBar6", s.AutoPlayWaitTime, kAutoWaitScale, false);
  FillBar("TrackBar7", s.AutoPlayClickTime, kAutoClickScale, false);
  for (const TVoiceRow& row : rows_) FillVoiceRow(row);
  FillFontPage();
}

}  // namespace vnrun
