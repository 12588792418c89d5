// The start-up menu's banner: "System\Startup\Startup.b" played in a 320 x
// 320 cell-draw compositor over opaque black and shown as the compositor's
// top-left 240 x 240, framed by a black line along its edge.
#pragma once

#include <memory>
#include <string_view>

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
  // with interlace on); the picture shown.
  TFormImage Tick(int elapsedMs, bool interlace);
  // The picture of an empty banner: black, framed.
  static TFormImage Empty();

 private:
  std::unique_ptr<TAnimationBMP> animation_;
  std::unique_ptr<TARGB8888CellDraw> cell_;
  bool loaded_ = false;
  bool first_ = true;
};

}  // namespace vnrun
