/*
 * Wraps a scroll bar as the bar kind, forwarding updates, drawing, hits, priority and the save
 * hooks to it, and saving exactly its record. Mouse input ignores the buttons value it is given
 * and instead asks the engine's input object whether the left button is held, then passes the bar
 * a fixed held code. The hit-block flag lives beside the bar and is reset and swapped along with
 * it.
 */
#include "objects/kinds/scroll_bar_object.h"

#include <cstdio>
#include <utility>

#include "screen/input_device.h"

namespace vnrun {

namespace {

// Key code of the left mouse button, combined with the held query flag when checking input.
constexpr int32_t kLeftButtonKey = 1;
constexpr int32_t kLeftButtonHeld = 8;  // the buttons value the bar drags on

}  // namespace

TRukObjectDataScrollBar::TRukObjectDataScrollBar(std::string name, TEngine& engine)
    : TRukObjectDataCustom(std::move(name)),
      bar_(std::make_unique<TImageScrollBar>(engine.Settings, engine.Sound)),
      input_(engine.Input) {
  kind_ = TObjectKindNumber::ScrollBar;
  layer_ = 3;
}

void TRukObjectDataScrollBar::Reset() {
  TRukObjectDataCustom::Reset();
  bar_->Reset();
  HitBlock = false;
}

void TRukObjectDataScrollBar::Describe(std::string& text) {
  const TScrollBarState& state = bar_->State();
  char numbers[80];
  std::snprintf(numbers, sizeof numbers, "xyza(%d,%d,%d,%d)", state.X, state.Y, state.Z, state.Alpha);
  text = numbers;
  text += "file(" + state.ThumbName + "," + state.BarName + ")";
  text += bar_->GetEnabled() ? "show(1)" : "show(0)";
}

bool TRukObjectDataScrollBar::SaveToStream(TStream& stream) {
  bar_->SaveState(stream);
  return true;
}

bool TRukObjectDataScrollBar::LoadFromStream(TStream& stream) { return bar_->LoadState(stream); }

// The kind mask is not passed on; the bar advances by elapsed time alone.
void TRukObjectDataScrollBar::Update(int32_t, int32_t elapsedMs) { bar_->Update(elapsedMs); }

void TRukObjectDataScrollBar::Draw(TARGB8888CellDraw& target, int32_t drawKindMask) {
  // The camera moves the scene the other way round.
  bar_->Draw(target, drawKindMask, SceneView());
}

void TRukObjectDataScrollBar::MouseInput(int32_t kindMask, int32_t, int32_t x, int32_t y) {
  // The incoming buttons value is discarded: a held left button becomes 8, and anything else
  // becomes 0.
  const bool held = input_ && input_->Check(kLeftButtonKey | static_cast<int32_t>(TKeyQuery::Held));
  bar_->Input(kindMask, held ? kLeftButtonHeld : 0, x, y);
}

void TRukObjectDataScrollBar::AfterLoad() { bar_->AfterLoad(); }

void TRukObjectDataScrollBar::BeforeSave() { bar_->BeforeSave(); }

int32_t TRukObjectDataScrollBar::Priority() { return bar_->State().Z; }

bool TRukObjectDataScrollBar::HitTest(int32_t kindMask, int32_t x, int32_t y) { return bar_->HitTest(kindMask, x, y); }

void TRukObjectDataScrollBar::SwapContents(TRukObjectDataScrollBar& other) {
  bar_.swap(other.bar_);
  std::swap(HitBlock, other.HitBlock);
}

bool SwapScrollBarObjects(TRukObjectDataScrollBar& a, TRukObjectDataScrollBar& b) {
  a.SwapContents(b);
  return true;
}

}  // namespace vnrun
