/*
 * Plays the banner animation in a cell-draw compositor and keeps a shown image in step with it at
 * low cost. Tick advances the animation and queues its draws, then NoteDrawnColumns widens
 * per-band column ranges from the bounds of the queued quads. After the compositor renders, Sync
 * copies into the image only the differing pixels of redrawn bands inside those ranges and answers
 * the changed rectangle. drawn_ holds this tick's ranges, and painted_ holds, per field, what
 * earlier ticks may have left non-black, so columns drawn last tick return to black when this tick
 * leaves them.
 */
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

// Blackens row 0, row n-1, column 0 and column n-1. For n = 240 the inside is rows and columns
// 1..238, which is the range TColumns{1, n - 2} stands for.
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
  // The compositor is 320 square while only its top-left 240 square is ever copied out.
  cell_->SetScreenSize(kBannerCompositorSize, kBannerCompositorSize);
  // A picture this small is drawn faster than threads are woken.
  cell_->SetThreadCount(1);
}

TStartupBanner::~TStartupBanner() = default;

bool TStartupBanner::Load(std::string_view name) {
  auto stream = OpenGameFile(name);
  if (!stream) return false;
  loaded_ = animation_->LoadFromStream(stream.get(), std::string(name));
  // A failed load clears the animation, and Tick then renders only the black back colour.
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
    // first_ tells Advance that this is its first call; it drops after the first tick with a
    // loaded animation.
    animation_->Advance(static_cast<float>(elapsedMs), first_, 0, 0, 0);
    first_ = false;
    animation_->Draw(*cell_, 0, 0);
  }
  NoteDrawnColumns();
  ARGBToggleFieldParity();
  cell_->Render(kBlack, interlace, 0, 0, 1, 1, 65536);
  cell_->ClearCommands();
  constexpr int n = kBannerShownSize;
  // An image of another size is replaced whole by Picture, and the whole rectangle is answered.
  // Every field's painted range is then set to the full inside, since colour may now sit anywhere.
  if (image.Width != n || image.Height != n || image.Pixels.size() != static_cast<size_t>(n) * n) {
    image = Picture();
    for (auto& field : painted_) field.assign(drawn_.size(), {1, n - 2});
    return {0, 0, n, n};
  }
  return Sync(interlace, image);
}

void TStartupBanner::NoteDrawnColumns() {
  constexpr int n = kBannerShownSize;
  const int rows = TARGB8888CellDraw::kBandRows;
  const size_t bands = static_cast<size_t>(cell_->BandCount());
  // Until a band is known, any column of it may differ from the picture.
  for (auto& field : painted_)
    if (field.size() != bands) field.assign(bands, {1, n - 2});
  // Each band starts empty (First 0, Last -1) and grows only from this tick's queued commands.
  drawn_.assign(bands, {});
  for (const TCellCommand& c : cell_->QueuedCommands()) {
    const auto [minX, maxX] = std::minmax({c.Quad.x[0], c.Quad.x[1], c.Quad.x[2], c.Quad.x[3]});
    const auto [minY, maxY] = std::minmax({c.Quad.y[0], c.Quad.y[1], c.Quad.y[2], c.Quad.y[3]});
    // A NaN corner makes the bounds unusable, so every band takes the full inside.
    if (std::isnan(minX + maxX + minY + maxY)) {
      for (TColumns& d : drawn_) d = {1, n - 2};
      continue;
    }
    // A pixel more on every side, for the compositor's rounding.
    const auto pixel = [](float v) { return static_cast<int>(std::floor(std::clamp(v, -2.0f, n + 2.0f))); };
    // Clamping before floor keeps the int cast in range. For example, a quad spanning x 10.5..20.2
    // floors to 10..20, is widened to 9..21, and is then kept within columns 1..238.
    const int x1 = std::max(1, pixel(minX) - 1), x2 = std::min(n - 2, pixel(maxX) + 1);
    const int y1 = std::max(0, pixel(minY) - 1), y2 = std::min(n - 1, pixel(maxY) + 1);
    if (x2 < x1 || y2 < y1) continue;
    // Each band covers kBandRows rows, so rows y1..y2 touch bands y1/rows through y2/rows, capped
    // at the band count.
    for (int b = y1 / rows; b <= y2 / rows && b < static_cast<int>(bands); ++b) {
      TColumns& d = drawn_[static_cast<size_t>(b)];
      // An empty range takes the new one as it is; otherwise the band keeps the union of both.
      d = d.Last < d.First ? TColumns{x1, x2} : TColumns{std::min(d.First, x1), std::max(d.Last, x2)};
    }
  }
}

TFormRect TStartupBanner::Sync(bool interlace, TFormImage& image) {
  constexpr int n = kBannerShownSize;
  const int rows = TARGB8888CellDraw::kBandRows;
  TARGB8888& screen = cell_->Screen();
  int left = n, right = -1, top = n, bottom = -1;
  // A band starting at row n-1 or later holds only the bottom frame row and rows outside the shown
  // part, so it is skipped.
  for (int b = 0; b < cell_->BandCount() && b * rows < n - 1; ++b) {
    // Rows of a band the compositor did not draw again hold what they held.
    if (!cell_->Band(b).Redrawn) continue;
    // A soft redraw blends in what the band showed before, anywhere.
    const bool soft = cell_->SoftRedrawCounter(b) > 0;
    const TColumns drawn = soft ? TColumns{1, n - 2} : drawn_[static_cast<size_t>(b)];
    for (int field = 0; field < 2; ++field) {
      // With interlace on, only the field rendered this tick is synced, unless a soft redraw may
      // have changed both fields.
      if (interlace && !soft && field != GARGBFieldParity) continue;
      TColumns& painted = painted_[field][static_cast<size_t>(b)];
      // The rows are synced over the union of what this field painted before and what this tick
      // drew. This turns pixels left from the last frame back to black, after which painted
      // narrows to this tick's range alone.
      TColumns cols = painted;
      if (drawn.First <= drawn.Last)
        cols = cols.Last < cols.First ? drawn
                                      : TColumns{std::min(cols.First, drawn.First), std::max(cols.Last, drawn.Last)};
      painted = drawn;
      if (cols.Last < cols.First) continue;
      // Starts past the top frame row and on the field's parity, then steps by two, stopping
      // before the next band and before the bottom frame row.
      int y = std::max(1, b * rows);
      if ((y & 1) != field) ++y;
      for (; y < std::min((b + 1) * rows, n - 1); y += 2) {
        // SyncOpaqueRow writes only the pixels that differ and answers the span it wrote, counted
        // from cols.First.
        const TRowSpan span =
            SyncOpaqueRow(screen.ScanLine(y) + cols.First,
                          image.Pixels.data() + static_cast<size_t>(y) * n + cols.First, cols.Last - cols.First + 1);
        if (span.Empty()) continue;
        left = std::min(left, cols.First + span.First);
        right = std::max(right, cols.First + span.Last);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  // An empty rectangle means nothing changed.
  if (right < left) return {};
  return {left, top, right - left + 1, bottom - top + 1};
}

}  // namespace vnrun
