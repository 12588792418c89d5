// The kinds built on the image object: plain and system images here; the
// message window and the buttons follow the same pattern with their own
// class (TRukImageObjectOf<TTheirLib> in a file of their own; the scroll
// bar, not an image object, forwards alike from its own wrapper). The
// wrapper forwards drawing, updating, mouse input and hits to the object it
// owns, answers the focus moves from it, and saves exactly the object's own
// record.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "objects/engine.h"
#include "objects/focus_target.h"
#include "objects/object_base.h"
#include "screen/image_lib.h"

namespace vnrun {

class TRukImageLikeObject : public TRukObjectDataCustom, public TRukFocusTarget {
 public:
  // The wrapped object (an image, message window, button ...).
  virtual TImageLib& Image() = 0;

  void Reset() override;
  void Describe(std::string& text) override;
  void Update(int32_t kindMask, int32_t elapsedMs) override;
  void Draw(TARGB8888CellDraw& target, int32_t drawKindMask) override;
  void MouseInput(int32_t kindMask, int32_t buttons, int32_t x, int32_t y) override;
  void AfterLoad() override;
  void BeforeSave() override;
  int32_t Priority() override;
  bool HitTest(int32_t kindMask, int32_t x, int32_t y) override;
  bool BlocksHitsBelow() override { return HitBlock; }
  TFocusInfo FocusInfo() override;

  // Kept beside the image object and not in its saved record: the hit-block
  // flag (command mi) and the tab number of the tab focus moves.
  bool HitBlock = false;
  int32_t Tab = 0;

 protected:
  TRukImageLikeObject(std::string name, TObjectKindNumber kind, uint8_t layer);
  void SwapExtras(TRukImageLikeObject& other) {
    std::swap(HitBlock, other.HitBlock);
    std::swap(Tab, other.Tab);
  }
};

// A kind that owns one object of class TLib (TImageLib or a class built on
// it) and saves its SaveState record. TBase is TRukImageLikeObject or an
// interface built on it that a family of kinds shares (the message window's).
template <class TLib, class TBase = TRukImageLikeObject>
class TRukImageObjectOf : public TBase {
 public:
  TImageLib& Image() override { return *lib_; }
  TLib& Lib() { return *lib_; }

  bool SaveToStream(TStream& stream) override {
    lib_->SaveState(stream);
    return true;
  }
  // A damaged record fails and leaves the object as it was.
  bool LoadFromStream(TStream& stream) override { return lib_->LoadState(stream); }

  // Exchanges the whole contents with another object of the kind.
  void SwapContents(TRukImageObjectOf& other) {
    lib_.swap(other.lib_);
    this->SwapExtras(other);
  }

 protected:
  TRukImageObjectOf(std::string name, TObjectKindNumber kind, uint8_t layer, std::unique_ptr<TLib> lib)
      : TBase(std::move(name), kind, layer), lib_(std::move(lib)) {}

 private:
  std::unique_ptr<TLib> lib_;
};

// img (kind 6, layer 1).
class TRukObjectDataImage : public TRukImageObjectOf<TImageLib> {
 public:
  TRukObjectDataImage(std::string name, TEngine& engine)
      : TRukObjectDataImage(std::move(name), engine, TObjectKindNumber::Image, 1) {}

 protected:
  TRukObjectDataImage(std::string name, TEngine& engine, TObjectKindNumber kind, uint8_t layer);
};

// simg (kind 19, layer 7): an image of the system screens.
class TRukObjectDataSysImage : public TRukObjectDataImage {
 public:
  TRukObjectDataSysImage(std::string name, TEngine& engine)
      : TRukObjectDataImage(std::move(name), engine, TObjectKindNumber::SysImage, 7) {}
};

bool SwapImageObjects(TRukObjectDataImage& a, TRukObjectDataImage& b);

}  // namespace vnrun
