#include "shell/startup_banner.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "foundation/game_file.h"
#include "foundation/stream.h"
#include "graphics/animation_bmp.h"
#include "graphics/argb8888.h"
#include "graphics/cell_draw.h"
#include "shell/opaque_rows.h"

namespace vnrun {

namespace {

constexpr uint32_t kBlack = 0xFF000000u;
// The picture within its frame: all the banner ever writes.
constexpr TFormRect kInside{1, 1, kBannerShownSize - 2, kBannerShownSize - 2};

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
                   std::vector<uint32_t>(static_cast<size_t>(kBannerShownSize) * kBannerShownSize, kBlack), true};
  Frame(image);
  return image;
}

TFormImage TStartupBanner::Picture() {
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

TFormRect TStartupBanner::Tick(int elapsedMs, bool interlace, TFormImage& image) {
  elapsedMs = std::clamp(elapsedMs, 0, kBannerMostElapsedMs);
  if (loaded_) {
    animation_->Advance(static_cast<float>(elapsedMs), first_, 0, 0, 0);
    first_ = false;
    animation_->Draw(*cell_, 0, 0);
  }
  NoteDrawnParts();
  ARGBToggleFieldParity();
  cell_->Render(kBlack, interlace, 0, 0, 1, 1, 65536);
  cell_->ClearCommands();
  constexpr int n = kBannerShownSize;
  if (image.Width != n || image.Height != n || image.Pixels.size() != static_cast<size_t>(n) * n) {
    image = Picture();
    for (auto& field : painted_) field.assign(drawn_.size(), kInside);
    return {0, 0, n, n};
  }
  return Sync(interlace, image);
}

void TStartupBanner::NoteDrawnParts() {
  constexpr int n = kBannerShownSize;
  const int rows = TARGB8888CellDraw::kBandRows;
  const size_t bands = static_cast<size_t>(cell_->BandCount());
  // Until a band is known, any pixel of it may differ from the picture.
  for (auto& field : painted_)
    if (field.size() != bands) field.assign(bands, kInside);
  drawn_.assign(bands, {});
  for (const TCellCommand& c : cell_->QueuedCommands()) {
    const auto [minX, maxX] = std::minmax({c.Quad.x[0], c.Quad.x[1], c.Quad.x[2], c.Quad.x[3]});
    const auto [minY, maxY] = std::minmax({c.Quad.y[0], c.Quad.y[1], c.Quad.y[2], c.Quad.y[3]});
    if (std::isnan(minX + maxX + minY + maxY)) {
      for (TFormRect& d : drawn_) d = kInside;
      continue;
    }
    // A pixel more on every side, for the compositor's rounding.
    const auto pixel = [](float v) { return static_cast<int>(std::floor(std::clamp(v, -2.0f, n + 2.0f))); };
    const TFormRect part =
        TFormRect{pixel(minX) - 1, pixel(minY) - 1, pixel(maxX) - pixel(minX) + 3, pixel(maxY) - pixel(minY) + 3}
            .Intersected(kInside);
    if (part.Empty()) continue;
    for (int b = part.Y / rows; b <= (part.Y + part.H - 1) / rows && b < static_cast<int>(bands); ++b)
      drawn_[static_cast<size_t>(b)] = drawn_[static_cast<size_t>(b)].United(part.Intersected({0, b * rows, n, rows}));
  }
}

TFormRect TStartupBanner::Sync(bool interlace, TFormImage& image) {
  constexpr int n = kBannerShownSize;
  const int rows = TARGB8888CellDraw::kBandRows;
  TARGB8888& screen = cell_->Screen();
  TFormRect changed;
  for (int b = 0; b < cell_->BandCount() && b * rows < n - 1; ++b) {
    // Rows of a band the compositor did not draw again hold what they held.
    if (!cell_->Band(b).Redrawn) continue;
    // A soft redraw blends in what the band showed before, anywhere.
    const bool soft = cell_->SoftRedrawCounter(b) > 0;
    const TFormRect band{0, b * rows, n, rows};
    const TFormRect drawn = soft ? kInside.Intersected(band) : drawn_[static_cast<size_t>(b)];
    for (int field = 0; field < 2; ++field) {
      if (interlace && !soft && field != GARGBFieldParity) continue;
      TFormRect& painted = painted_[field][static_cast<size_t>(b)];
      const TFormRect look = painted.United(drawn).Intersected(band);
      painted = drawn;
      if (look.Empty()) continue;
      const int y0 = look.Y + ((look.Y & 1) != field ? 1 : 0);
      for (int y = y0; y < look.Y + look.H; y += 2) {
        const TRowSpan span = SyncOpaqueRow(screen.ScanLine(y) + look.X,
                                            image.Pixels.data() + static_cast<size_t>(y) * n + look.X, look.W);
        if (!span.Empty()) changed = changed.United({look.X + span.First, y, span.Last - span.First + 1, 1});
      }
    }
  }
  return changed;
}

}  // namespace vnrun
