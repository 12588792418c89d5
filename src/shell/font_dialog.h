// The font-slot dialog: the face, quality and decoration of one font slot,
// changed live in the settings and restored when the dialog is cancelled.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/dialog_host.h"

namespace vnrun {

struct TSystemData;

// What the preview draws: the sample in the slot's current settings.
struct TFontPreviewRequest {
  int Slot = 0;
  std::string Sample;
  uint32_t BackColor = 0;  // the first colour of Setup
  uint32_t TextColor = 0;  // the second; bit 24 set means the face's own colour
  int CellWidth = 0;
  int CellHeight = 0;
};

// What the dialog needs from the font code.
struct TFontDialogServices {
  // Reloads the fonts after a slot changed (the bitmap fonts and the faces).
  std::function<void()> ReloadFonts;
  // True when the face is a bitmap font, which takes no style.
  std::function<bool(std::string_view name)> IsBitmapFont;
  // The sample drawn through the engine's font renderer, framed by a black
  // line along the picture's edge.
  std::function<TFontPreview(const TFontPreviewRequest&)> DrawPreview;
};

// Style bits of a font slot.
inline constexpr int32_t kFontStyleBold = 1;
inline constexpr int32_t kFontStyleShadow = 2;
inline constexpr int32_t kFontStyleOutline = 4;
inline constexpr int32_t kFontStyleThickOutline = 8;

class TRukFontDialog {
 public:
  TRukFontDialog(TSystemData& settings, TFontDialogServices services);

  // A slot outside 0..7 keeps the current one, an empty sample the current
  // sample, a cell size of 0 or less the current size. Remembers the slot's
  // face, style, style colour and quality for a cancel.
  void Setup(int slot, std::string_view sample, uint32_t backColor, uint32_t textColor, int cellHeight, int cellWidth);
  // Shows the dialog; true when confirmed. Cancelled, the slot gets back
  // what Setup saw.
  bool Execute(TDialogHost& host, std::string_view caption, std::string_view confirmText = {},
               std::string_view cancelText = {});

  int Slot() const { return slot_; }
  const std::string& Sample() const { return sample_; }

  // The dialog state from the slot's settings, and the settings from a state.
  TFontDialogState StateOfSlot() const;
  void ApplyState(const TFontDialogState& state);

 private:
  TFontPreview Preview() const;
  void Reload() const;

  TSystemData& settings_;
  TFontDialogServices services_;
  int slot_ = 0;
  std::string sample_;
  int cellWidth_ = 32;
  int cellHeight_ = 32;
  uint32_t backColor_ = 0x888888;
  uint32_t textColor_ = 0x1000000;
  bool updating_ = false;
  std::string savedName_;
  int32_t savedStyle_ = 0;
  int32_t savedStyleColor_ = 0;
  int32_t savedAA_ = 0;
};

}  // namespace vnrun
