// The display package: turns the player's display settings into a window of
// the game's screen size, or a full-screen mode chosen from the display
// component's mode table at a depth chosen by the colour mode, with the
// fall-backs to a window when nothing fits.
#pragma once

#include <functional>

#include "graphics/dddd7.h"

namespace vnrun {

class TDDSD7;

// The settings the package reads and corrects (a view of the live settings
// record; the caller copies them in and out).
struct TDisplaySettings {
  int ScreenWidth = 800;
  int ScreenHeight = 600;
  int FullScreen = 0;
  int ColorMode = 0;  // 1: 32 then 24 bits; otherwise 16 then 15
  int Force43AspectMode = 0;
};

class TDirectXPack {
 public:
  // Neither component is owned.
  TDirectXPack(TDDDD7* dddd7, TDDSD7* ddsd7);

  // Values in force after the last change.
  int Force43AspectMode = 0;
  int FullScreen = 0;
  int ColorMode = 0;

  std::function<void(TDirectXPack&)> OnBeforeChange;
  std::function<void(TDirectXPack&)> OnAfterChange;
  // Shows the message-table text `FullScreenError` with the caption of `OK`.
  std::function<void()> OnFullScreenError;

  // The preferred full-screen shape (process-wide, 800 x 600 at first):
  // taken only when width >= 320, height >= 240 and width / height <= 2.0.
  static void SetPreferredSize(int width, int height);
  static int PreferredWidth();
  static int PreferredHeight();

  bool ApplyDisplay(TDisplaySettings& settings);
  void ToggleFullScreen(TDisplaySettings& settings);
  void InitDisplay(TDisplaySettings& settings);
  // The smallest mode of the shape aspectWidth : aspectHeight at least as
  // large as the game screen; (0, 0) when nothing fits.
  void FindMode(const TDisplaySettings& settings, int& width, int& height, int aspectHeight, int aspectWidth);

  bool Ready() const { return isReady_; }
  bool Applied() const { return isApplied_; }
  TDDDD7* DDDD7() const { return display_; }
  TDDSD7* DDSD7() const { return sound_; }

 private:
  TDDDD7* display_;
  TDDSD7* sound_;
  bool isReady_ = false;
  bool isApplied_ = false;
};

}  // namespace vnrun
