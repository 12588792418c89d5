/*
 * Runs the font-slot dialog on the host's ShowFont. The dialog edits a TFontDialogState, and each
 * change is written straight into the slot's settings and followed by a font reload, so the effect
 * shows at once. Setup must come before Execute, since it picks the slot and saves that slot's
 * face, style, style colour and quality. A cancelled Execute writes those saved values back and
 * reloads again. Preview drawing and the bitmap-face check go through the injected services, and
 * an empty service turns its part off.
 */
#include "shell/font_dialog.h"

#include <algorithm>

#include "foundation/system_data.h"
#include "screen/small_dialogs.h"
#include "shell/dialog_messages.h"

namespace vnrun {

TRukFontDialog::TRukFontDialog(TSystemData& settings, TFontDialogServices services)
    : settings_(settings), services_(std::move(services)), sample_(dialog_msg::kFontSample) {}

void TRukFontDialog::Setup(int slot, std::string_view sample, uint32_t backColor, uint32_t textColor, int cellHeight,
                           int cellWidth) {
  if (slot >= 0 && slot < kFontSlotCount) slot_ = slot;
  if (!sample.empty()) sample_ = sample;
  backColor_ = backColor;
  textColor_ = textColor;
  if (cellHeight > 0) cellHeight_ = cellHeight;
  if (cellWidth > 0) cellWidth_ = cellWidth;
  // The values saved here are what a cancel restores, so they belong to the slot chosen just
  // above.
  savedName_ = settings_.FontName[slot_];
  savedStyle_ = settings_.FontStyle[slot_];
  savedStyleColor_ = settings_.FontStyleColor[slot_];
  savedAA_ = settings_.FontAA[slot_];
}

TFontDialogState TRukFontDialog::StateOfSlot() const {
  TFontDialogState s;
  s.Name = settings_.FontName[slot_];
  // Quality is clamped to 0..2, matching the three entries of the quality list.
  s.Quality = std::clamp(settings_.FontAA[slot_], 0, 2);
  int32_t style = settings_.FontStyle[slot_];
  s.Bold = (style & kFontStyleBold) != 0;
  s.Shadow = (style & kFontStyleShadow) != 0;
  s.Outline = (style & kFontStyleOutline) != 0;
  // The thickness is an index into the thin and thick items: 1 when the thick-outline bit is set,
  // otherwise 0.
  s.Thickness = (style & kFontStyleThickOutline) != 0 ? 1 : 0;
  // Only the RGB part of the stored style colour is used.
  s.Color = static_cast<uint32_t>(settings_.FontStyleColor[slot_]) & 0xFFFFFF;
  return s;
}

void TRukFontDialog::ApplyState(const TFontDialogState& state) {
  // Writes are ignored while updating_ is set, that is, while Execute reads the state for the
  // spec.
  if (updating_) return;
  settings_.FontName[slot_] = state.Name;
  settings_.FontAA[slot_] = std::clamp(state.Quality, 0, 2);
  int32_t style = 0;
  if (state.Bold) style |= kFontStyleBold;
  if (state.Shadow) style |= kFontStyleShadow;
  if (state.Outline) style |= kFontStyleOutline;
  // The thick bit is stored only together with an outline; Thickness 1 without Outline is dropped.
  if (state.Outline && state.Thickness == 1) style |= kFontStyleThickOutline;
  settings_.FontStyle[slot_] = style;
  settings_.FontStyleColor[slot_] = static_cast<int32_t>(state.Color & 0xFFFFFF);
  Reload();
}

void TRukFontDialog::Reload() const {
  if (services_.ReloadFonts) services_.ReloadFonts();
}

TFontPreview TRukFontDialog::Preview() const {
  if (!services_.DrawPreview) return {};
  return services_.DrawPreview({slot_, sample_, backColor_, textColor_, cellWidth_, cellHeight_});
}

bool TRukFontDialog::Execute(TDialogHost& host, std::string_view caption, std::string_view confirmText,
                             std::string_view cancelText) {
  TFontDialogSpec spec;
  spec.Caption = ExpandDialogCaption(host, caption);
  spec.ConfirmText = confirmText.empty() ? std::string(dialog_msg::kFontConfirm) : std::string(confirmText);
  spec.CancelText = cancelText.empty() ? std::string(dialog_msg::kCancel) : std::string(cancelText);
  // The face list offered is the slot's own FontNameList, one name per line.
  spec.Names = settings_.FontNameList[slot_].Lines();
  spec.QualityItems = {dialog_msg::kQualitySpeed, dialog_msg::kQualityStandard, dialog_msg::kQualityBest};
  spec.ThicknessItems = {dialog_msg::kThin, dialog_msg::kThick};
  spec.BoldLabel = dialog_msg::kBold;
  spec.ShadowLabel = dialog_msg::kShadow;
  spec.OutlineLabel = dialog_msg::kOutline;
  spec.ColorLabel = dialog_msg::kChangeColor;
  // updating_ is held around the read so that no change made during it can write back into the
  // settings.
  updating_ = true;
  spec.State = StateOfSlot();
  updating_ = false;
  // One reload before showing makes the fonts match the slot's settings as the dialog opens.
  Reload();
  // Style controls stay enabled unless IsBitmapFont reports the face as a bitmap font; with no
  // such service they are always enabled.
  spec.StyleEnabled = [this](const TFontDialogState& s) {
    return !services_.IsBitmapFont || !services_.IsBitmapFont(s.Name);
  };
  spec.Changed = [this](const TFontDialogState& s) { ApplyState(s); };
  spec.Preview = [this] { return Preview(); };
  // Confirmed changes are already in the settings, so nothing more is written.
  if (host.ShowFont(spec)) return true;
  settings_.FontName[slot_] = savedName_;
  settings_.FontStyle[slot_] = savedStyle_;
  settings_.FontStyleColor[slot_] = savedStyleColor_;
  settings_.FontAA[slot_] = savedAA_;
  Reload();
  return false;
}

}  // namespace vnrun
