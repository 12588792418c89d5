// The start-up menu's banner: "System\Startup\Startup.b" played in a 320 x
// 320 cell-draw compositor over opaque black and shown as the compositor's
// top-left 240 x 240, framed by a black line along its edge.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/form.h"

namespace vnrun {

class TAnimationBMP;
class TARGB8888CellDraw;

inline constexpr int kBannerCompositorSize = 320;
inline constexpr int kBannerShownSize = 240;
// The most time one tick moves the animation: a menu held up by a question
// does not jump ahead when it comes back.
inline constexpr int kBannerMostElapsedMs = 100;

class TStartupBanner {
 public:
  TStartupBanner();
  ~TStartupBanner();
  TStartupBanner(const TStartupBanner&) = delete;
  TStartupBanner& operator=(const TStartupBanner&) = delete;

  // Loads the animation through the game-file layer; false (the banner stays
  // empty, black) when the file does not open or cannot be read.
  bool Load(std::string_view name);
  bool Loaded() const { return loaded_; }

  // Advances the animation by elapsedMs (taken to 0..100), draws it, flips
  // the alternate-line parity and renders (only the current field's rows
  // with interlace on). Then brings `image`, a picture Empty() made that
  // only this banner writes, up to date with what was rendered, and answers
  // the part of it that changed (empty when nothing did). Only the rows the
  // compositor drew again are looked at, and only pixels that differ are
  // written.
  TFormRect Tick(int elapsedMs, bool interlace, TFormImage& image);
  // The whole picture as rendered now, framed: what Tick keeps its image
  // equal to.
  TFormImage Picture();
  // The picture of an empty banner: black, framed.
  static TFormImage Empty();

 private:
  // Columns [First, Last] of the shown picture's inside.
  struct TColumns {
    int First = 0;
    int Last = -1;
  };
  void NoteDrawnColumns();
  TFormRect Sync(bool interlace, TFormImage& image);

  std::unique_ptr<TAnimationBMP> animation_;
  std::unique_ptr<TARGB8888CellDraw> cell_;
  bool loaded_ = false;
  bool first_ = true;
  // Per band of the compositor: the columns this tick's draws may touch,
  // and per field (even, odd rows) the columns where the image may hold
  // anything but the back colour. Outside both, a row the compositor drew
  // again is black before and after.
  std::vector<TColumns> drawn_;
  std::vector<TColumns> painted_[2];
};

}  // namespace vnrun
