#include "screen/screen_capture.h"

#include "graphics/cell_draw.h"
#include "screen/screen_port.h"

namespace vnrun {

namespace {

constexpr float kCaptureDepth = -1000.0f;

}  // namespace

void TScreenCapture::Take(TScreenPort& port, uint32_t blendColour) {
  image_.Clear();
  TARGB8888CellDraw* cell = port.CellDraw();
  if (cell) cell->ClearCommands();
  const TARGB8888* frame = port.RedrawFrame();
  if (!frame || !frame->HasPixels()) return;
  image_.Assign(frame);
  const int w = image_.GetWidth(), h = image_.GetHeight();
  image_.SetAlphaRect(0, 0, w, h, 255);
  // The colour's own alpha says how much of it covers the picture.
  if (blendColour != 0)
    image_.FillRectMode(blendColour, TBlendMode::Alpha, 0, 0, static_cast<float>(w), static_cast<float>(h), 0,
                        kARGBAllRows);
  image_.Changed();
  // The screen's first frame is drawn whole over what the thread left.
  if (cell) cell->InvalidateAll();
}

void TScreenCapture::Draw(TARGB8888CellDraw& target) const {
  if (!image_.HasPixels()) return;
  const float w = static_cast<float>(image_.GetWidth()), h = static_cast<float>(image_.GetHeight());
  target.AddImageRect(&image_, 0, 0, 0, {0, 0, w, h}, kCaptureDepth, {0, 0xFFFFFF, 255, TBlendMode::Alpha});
}

}  // namespace vnrun
