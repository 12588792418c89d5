// csr (kind 12, layer 6) and scsr (kind 11, layer 5): names for an
// interpreter's first and second wait icon. The icons belong to the
// interpreter, which animates, draws and saves them; the object only lets
// the image commands reach them, so apart from Image() it keeps the plain
// behaviour of an object: it draws, hits and saves nothing itself.
#pragma once

#include <memory>
#include <string>

#include "objects/kinds/image_object.h"

namespace vnrun {

class TRukScript;

class TRukObjectDataWaitIcon : public TRukImageLikeObject {
 public:
  // icon: 0 the first wait icon, 1 the second.
  TRukObjectDataWaitIcon(std::string name, TObjectKindNumber kind, uint8_t layer, TRukScript& script, int icon);
  ~TRukObjectDataWaitIcon() override;

  // The icon of the interpreter that owns the object, or of the root
  // interpreter while that one's object-lookup switch is set.
  TImageLib& Image() override;

  void Reset() override { TRukObjectDataCustom::Reset(); }
  void Describe(std::string& text) override { TRukObjectDataCustom::Describe(text); }
  void Update(int32_t, int32_t) override {}
  void Draw(TARGB8888CellDraw&, int32_t) override {}
  void MouseInput(int32_t, int32_t, int32_t, int32_t) override {}
  void AfterLoad() override {}
  void BeforeSave() override {}
  int32_t Priority() override { return TRukObjectDataCustom::Priority(); }
  bool HitTest(int32_t, int32_t, int32_t) override { return false; }
  bool BlocksHitsBelow() override { return false; }

 private:
  TRukScript& script_;
  int icon_;
  // Stands in for the icon of an interpreter without an object space.
  std::unique_ptr<TImageLib> spare_;
};

// csr: the first wait icon.
class TRukObjectDataCursor : public TRukObjectDataWaitIcon {
 public:
  TRukObjectDataCursor(std::string name, TRukScript& script)
      : TRukObjectDataWaitIcon(std::move(name), TObjectKindNumber::Cursor, 6, script, 0) {}
};

// scsr: the second wait icon.
class TRukObjectDataSysCursor : public TRukObjectDataWaitIcon {
 public:
  TRukObjectDataSysCursor(std::string name, TRukScript& script)
      : TRukObjectDataWaitIcon(std::move(name), TObjectKindNumber::SysCursor, 5, script, 1) {}
};

}  // namespace vnrun
