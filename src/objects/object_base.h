// TRukObjectDataCustom: the base of every script-visible object kind. It
// carries the object's name, kind number (1..37), layer (0..15) and the
// camera transform it last received; the kinds override the operations
// they need. An object of priority 1000 or more is screen-fixed: the
// camera does not move it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/view_transform.h"

namespace vnrun {

class TStream;
class TARGB8888CellDraw;

// The kind numbers of the script objects (26 names no kind).
enum class TObjectKindNumber : uint8_t {
  None = 0,
  System = 1,
  GameData = 2,
  SystemData = 3,
  Sound = 4,
  DirectSound = 5,
  Image = 6,
  Message = 7,
  Button = 8,
  ScrollBar = 9,
  Effect = 10,
  SysCursor = 11,
  Cursor = 12,
  Log = 13,
  Camera = 14,
  Replace = 15,
  Path = 16,
  DirectShow = 17,
  Flash = 18,
  SysImage = 19,
  SysButton = 20,
  File = 21,
  Tcp = 22,
  Dialog = 23,
  SkipLog = 24,
  FileLog = 25,
  Math = 27,
  StringList = 28,
  Config = 29,
  Misc = 30,
  Input = 31,
  SystemKey = 32,
  Clipboard = 33,
  Dialogs = 34,
  PlugIn = 35,
  Registry = 36,
  Extend = 37,
};

class TRukObjectDataCustom {
 public:
  explicit TRukObjectDataCustom(std::string name);
  virtual ~TRukObjectDataCustom() = default;
  TRukObjectDataCustom(const TRukObjectDataCustom&) = delete;
  TRukObjectDataCustom& operator=(const TRukObjectDataCustom&) = delete;

  // The operations in slot order, with the base behaviour.
  virtual void Reset() { View = kIdentityView; }
  virtual void Describe(std::string& text) { text.clear(); }
  virtual bool SaveToStream(TStream&) { return true; }
  virtual bool LoadFromStream(TStream&) { return true; }
  virtual void Update(int32_t /*kindMask*/, int32_t /*elapsedMs*/) {}
  virtual void Draw(TARGB8888CellDraw& /*target*/, int32_t /*drawKindMask*/) {}
  virtual void MouseInput(int32_t /*kindMask*/, int32_t /*buttons*/, int32_t /*x*/, int32_t /*y*/) {}
  virtual void Hook(int32_t /*value*/) {}
  virtual bool Click(int32_t /*kindMask*/, int32_t /*x*/, int32_t /*y*/) { return false; }
  virtual void AfterLoad() {}
  virtual void BeforeSave() {}
  virtual int32_t Priority() { return -10000; }
  virtual bool HitTest(int32_t /*kindMask*/, int32_t /*x*/, int32_t /*y*/) { return false; }
  virtual bool BlocksHitsBelow() { return false; }

  // Sine and cosine of an angle in radians, recomputed only when it differs
  // from the one asked last (the camera mapping asks the same angle for
  // every point).
  void SinCos(float radians, float& sine, float& cosine);

  const std::string& Name() const { return name_; }
  // NormalizeName(Name()), and the StringHash of it.
  const std::string& Key() const { return key_; }
  int32_t NameHash() const { return nameHash_; }
  TObjectKindNumber Kind() const { return kind_; }
  uint8_t Layer() const { return layer_; }

  // The camera's transform this object last received.
  TViewTransform View;
  // The transform an object draws its picture through: the camera moves the
  // scene the other way round.
  TViewTransform SceneView() const { return {View.Angle, View.ScaleY, View.ScaleX, -View.OffsetY, -View.OffsetX}; }

 protected:
  // Both are set by the constructors only: the object manager keeps copies.
  TObjectKindNumber kind_ = TObjectKindNumber::None;
  uint8_t layer_ = 0;

 private:
  std::string name_;
  std::string key_;
  int32_t nameHash_;
  float sine_ = 0.0f;
  float cosine_ = 1.0f;
  float radians_ = 0.0f;
};

}  // namespace vnrun
