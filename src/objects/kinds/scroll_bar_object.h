// bar (kind 9, layer 3): a scroll bar. It is not an image object, so it
// forwards the frame's walks to the scroll bar itself; the bar drags while
// the left mouse button is held, which it reads from the input object.
// Like the image kinds it keeps the hit-block flag beside the bar's own
// record and saves exactly that record.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "objects/engine.h"
#include "objects/object_base.h"
#include "screen/image_scroll_bar.h"

namespace vnrun {

class TInput;

class TRukObjectDataScrollBar : public TRukObjectDataCustom {
 public:
  // The engine's sound and input may be missing; without input the left
  // button never reads as held.
  TRukObjectDataScrollBar(std::string name, TEngine& engine);

  void Reset() override;
  void Describe(std::string& text) override;
  bool SaveToStream(TStream& stream) override;
  // A damaged record fails and leaves the bar as it was.
  bool LoadFromStream(TStream& stream) override;
  void Update(int32_t kindMask, int32_t elapsedMs) override;
  void Draw(TARGB8888CellDraw& target, int32_t drawKindMask) override;
  void MouseInput(int32_t kindMask, int32_t buttons, int32_t x, int32_t y) override;
  void AfterLoad() override;
  void BeforeSave() override;
  int32_t Priority() override;
  bool HitTest(int32_t kindMask, int32_t x, int32_t y) override;
  bool BlocksHitsBelow() override { return HitBlock; }

  TImageScrollBar& Bar() { return *bar_; }
  void SwapContents(TRukObjectDataScrollBar& other);

  // The hit-block flag (command mi), not part of the bar's record.
  bool HitBlock = false;

 private:
  std::unique_ptr<TImageScrollBar> bar_;
  const TInput* input_;
};

bool SwapScrollBarObjects(TRukObjectDataScrollBar& a, TRukObjectDataScrollBar& b);

}  // namespace vnrun
