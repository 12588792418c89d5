#include "shell/startup_banner.h"

#include <algorithm>
#include <string>

#include "foundation/game_file.h"
#include "foundation/stream.h"
#include "graphics/animation_bmp.h"
#include "graphics/argb8888.h"
#include "graphics/cell_draw.h"

namespace vnrun {

namespace {

constexpr uint32_t kBlack = 0xFF000000u;

void Frame(TFormImage& image) {
  const int n = kBannerShownSize;
  for (int i = 0; i < n; ++i) {
    image.Pixels[i] = image.Pixels[static_cast<size_t>(n - 1) * n + i] = kBlack;
    image.Pixels[static_cast<size_t>(i) * n] = image.Pixels[static_cast<size_t>(i) * n + n - 1] = kBlack;
  }
}

}  // namespace

TStartupBanner::TStartupBanner()
    : animation_(std::make_unique<TAnimationBMP>()), cell_(std::make_unique<TARGB8888CellDraw>()) {
  cell_->SetScreenSize(kBannerCompositorSize, kBannerCompositorSize);
  // A picture this small is drawn faster than threads are woken.
  cell_->SetThreadCount(1);
}

TStartupBanner::~TStartupBanner() = default;

bool TStartupBanner::Load(std::string_view name) {
  auto stream = OpenGameFile(name);
  if (!stream) return false;
  loaded_ = animation_->LoadFromStream(stream.get(), std::string(name));
  if (!loaded_) animation_->Clear();
  return loaded_;
}

TFormImage TStartupBanner::Empty() {
  TFormImage image{kBannerShownSize, kBannerShownSize,
                   std::vector<uint32_t>(static_cast<size_t>(kBannerShownSize) * kBannerShownSize, kBlack)};
  Frame(image);
  return image;
}

TFormImage TStartupBanner::Tick(int elapsedMs, bool interlace) {
  elapsedMs = std::clamp(elapsedMs, 0, kBannerMostElapsedMs);
  if (loaded_) {
    animation_->Advance(static_cast<float>(elapsedMs), first_, 0, 0, 0);
    first_ = false;
    animation_->Draw(*cell_, 0, 0);
  }
  ARGBToggleFieldParity();
  cell_->Render(kBlack, interlace, 0, 0, 1, 1, 65536);
  cell_->ClearCommands();
  TFormImage image = Empty();
  TARGB8888& screen = cell_->Screen();
  for (int y = 0; y < kBannerShownSize; ++y) {
    const uint32_t* row = screen.ScanLine(y);
    for (int x = 0; x < kBannerShownSize; ++x)
      image.Pixels[static_cast<size_t>(y) * kBannerShownSize + x] = row[x] | kBlack;
  }
  Frame(image);
  return image;
}

}  // namespace vnrun
