/*
 * Forwards each per-frame walk of an image-like object (update, draw, mouse input, hits, priority
 * and the save hooks) to whatever Image() returns, and builds its description and focus data from
 * that object. The hit-block flag and the tab number live on the wrapper, so Reset clears them
 * here while the library resets its own state. The plain img kind builds its library from the
 * engine's settings and sound.
 */
#include "objects/kinds/image_object.h"

#include <cstdio>

namespace vnrun {

TRukImageLikeObject::TRukImageLikeObject(std::string name, TObjectKindNumber kind, uint8_t layer)
    : TRukObjectDataCustom(std::move(name)) {
  kind_ = kind;
  layer_ = layer;
}

// Resetting the library alone would keep HitBlock and Tab from the previous use, since they are
// not part of its record.
void TRukImageLikeObject::Reset() {
  TRukObjectDataCustom::Reset();
  Image().Reset();
  HitBlock = false;
  Tab = 0;
}

void TRukImageLikeObject::Describe(std::string& text) {
  TImageLib& image = Image();
  char numbers[80];
  // Four int32 values at full width plus the fixed text take about 53 characters, well within the
  // 80-byte buffer.
  std::snprintf(numbers, sizeof numbers, "xyza(%d,%d,%d,%d)", image.X(), image.Y(), image.Z(), image.Alpha());
  text = numbers;
  text += "file(" + image.ImageName(0) + "," + image.ImageName(1) + ")";
  text += image.Enabled() ? "show(1)" : "show(0)";
  text += "motion(" + std::to_string(image.GetLabelIndex()) + "," + image.GetCurrentLabelName() + ")";
}

void TRukImageLikeObject::Update(int32_t kindMask, int32_t elapsedMs) { Image().Update(kindMask, elapsedMs); }

void TRukImageLikeObject::Draw(TARGB8888CellDraw& target, int32_t drawKindMask) {
  Image().Draw(target, drawKindMask, SceneView());
}

void TRukImageLikeObject::MouseInput(int32_t kindMask, int32_t buttons, int32_t x, int32_t y) {
  Image().Input(kindMask, buttons, x, y);
}

void TRukImageLikeObject::AfterLoad() { Image().AfterLoad(); }

void TRukImageLikeObject::BeforeSave() { Image().BeforeSave(); }

// The ordering priority is the image's Z value.
int32_t TRukImageLikeObject::Priority() { return Image().Z(); }

bool TRukImageLikeObject::HitTest(int32_t kindMask, int32_t x, int32_t y) { return Image().HitTest(kindMask, x, y); }

TFocusInfo TRukImageLikeObject::FocusInfo() {
  const TImageLib& image = Image();
  const TImageState& state = image.State();
  TFocusInfo info;
  info.X = image.X();
  info.Y = image.Y();
  info.ClickX = state.ClickX;
  info.ClickY = state.ClickY;
  info.InputMask = state.InputMask;
  info.Enabled = image.Enabled();
  info.Tab = Tab;
  return info;
}

TRukObjectDataImage::TRukObjectDataImage(std::string name, TEngine& engine, TObjectKindNumber kind, uint8_t layer)
    : TRukImageObjectOf(std::move(name), kind, layer, std::make_unique<TImageLib>(engine.Settings, engine.Sound)) {}

bool SwapImageObjects(TRukObjectDataImage& a, TRukObjectDataImage& b) {
  a.SwapContents(b);
  return true;
}

}  // namespace vnrun
