/*
 * Picks and applies a display mode on TDDDD7 from a TDisplaySettings. ApplyDisplay wraps
 * InitDisplay in the before and after events and copies the adjusted settings into its public
 * fields. InitDisplay bounds the size, then either sets up a window or looks for the smallest
 * full-screen mode of the preferred aspect that holds the screen, at a depth chosen by ColorMode.
 * When no mode fits, it raises OnFullScreenError and falls back to a window. The preferred size
 * lives in file-wide variables shared by every instance.
 */
#include "graphics/directx_pack.h"

#include <cmath>

namespace vnrun {

namespace {

// Only SetPreferredSize changes these.
int gPreferredWidth = 800;
int gPreferredHeight = 600;

}  // namespace

TDirectXPack::TDirectXPack(TDDDD7* dddd7, TDDSD7* ddsd7) : display_(dddd7), sound_(ddsd7) {}

void TDirectXPack::SetPreferredSize(int width, int height) {
  // Other sizes are ignored and the previous one is kept; for example 1920 x 800 has a ratio of
  // 2.4 and is refused, while 640 x 480 is accepted.
  if (width >= 320 && height >= 240 && static_cast<double>(width) / height <= 2.0) {
    gPreferredWidth = width;
    gPreferredHeight = height;
  }
}

int TDirectXPack::PreferredWidth() { return gPreferredWidth; }
int TDirectXPack::PreferredHeight() { return gPreferredHeight; }

// InitDisplay may rewrite settings (size bounded, FullScreen reset to 0 on fallback), and those
// values are the ones copied below. An exception from the display passes through with isReady_
// left false.
bool TDirectXPack::ApplyDisplay(TDisplaySettings& settings) {
  isReady_ = false;
  if (OnBeforeChange) OnBeforeChange(*this);
  InitDisplay(settings);
  isReady_ = true;
  isApplied_ = true;
  FullScreen = settings.FullScreen;
  ColorMode = settings.ColorMode;
  Force43AspectMode = settings.Force43AspectMode;
  if (OnAfterChange) OnAfterChange(*this);
  return true;
}

void TDirectXPack::ToggleFullScreen(TDisplaySettings& settings) {
  settings.FullScreen ^= 1;
  ApplyDisplay(settings);
}

void TDirectXPack::InitDisplay(TDisplaySettings& settings) {
  // An empty screen would leave nothing to show: both sides fall back.
  if (settings.ScreenWidth < 1 || settings.ScreenHeight < 1) {
    settings.ScreenWidth = 800;
    settings.ScreenHeight = 600;
  }
  // Each side is checked on its own, so 5000 x 600 becomes 800 x 600.
  if (settings.ScreenWidth > 4096) settings.ScreenWidth = 800;
  if (settings.ScreenHeight > 4096) settings.ScreenHeight = 600;
  if (settings.FullScreen != 0) settings.FullScreen = 1;
  if (!display_) return;

  if (settings.FullScreen == 0) {
    display_->InitWindowed(settings.ScreenWidth, settings.ScreenHeight);
    return;
  }

  // The recursive call ends, since FullScreen 0 takes the windowed branch.
  auto fallBack = [&] {
    if (OnFullScreenError) OnFullScreenError();
    settings.FullScreen = 0;
    InitDisplay(settings);
  };

  int width = 0, height = 0;
  if (settings.Force43AspectMode) {
    // The arguments are height then width, so 600, 800 asks for 4:3.
    FindMode(settings, width, height, 600, 800);
  } else {
    FindMode(settings, width, height, gPreferredHeight, gPreferredWidth);
    if (width == 0 || height == 0) FindMode(settings, width, height, 600, 800);
  }
  if (width == 0 || height == 0) {
    fallBack();
    return;
  }

  const int* depths;
  static const int kTrue[] = {32, 24};
  static const int kHigh[] = {16, 15};
  // ColorMode 1 tries 32 then 24; any other value tries 16 then 15.
  depths = settings.ColorMode == 1 ? kTrue : kHigh;
  int depth = 0;
  for (int i = 0; i < 2 && depth == 0; ++i)
    if (display_->HasDisplayMode(width, height, depths[i], 0)) depth = depths[i];
  if (depth == 0) {
    fallBack();
    return;
  }
  display_->InitFullScreen(width, height, depth, 0, "");
  settings.FullScreen = 1;
}

// Width and height stay 0 when nothing matches. The ratio is compared in hundredths: 800 / 600
// gives 133, so 1024 x 768 (133) matches and 1280 x 720 (178) does not.
void TDirectXPack::FindMode(const TDisplaySettings& settings, int& width, int& height, int aspectHeight,
                            int aspectWidth) {
  width = 0;
  height = 0;
  if (!display_ || aspectHeight == 0) return;
  std::vector<TDisplayMode> modes;
  // GetDisplayModes can append 512 entries, and only the first 511 are searched.
  int n = display_->GetDisplayModes(511, modes);
  if (n > 511) n = 511;
  double target = static_cast<double>(aspectWidth) / aspectHeight;
  double targetKey = std::nearbyint(target * 100.0);
  int64_t bestArea = 0;
  for (int i = 0; i < n; ++i) {
    const TDisplayMode& m = modes[i];
    if (m.Height <= 0) continue;
    double ratio = static_cast<double>(m.Width) / m.Height;
    if (std::nearbyint(ratio * 100.0) != targetKey) continue;
    if (m.Width < settings.ScreenWidth || m.Height < settings.ScreenHeight) continue;
    int64_t area = static_cast<int64_t>(m.Width) * m.Height;
    if (area >= 0x1000000) continue;
    // On equal areas the earlier mode in the table is kept.
    if (bestArea == 0 || area < bestArea) {
      bestArea = area;
      width = m.Width;
      height = m.Height;
    }
  }
}

}  // namespace vnrun
