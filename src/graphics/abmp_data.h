// The data of a layered animation (".b" files): motions, each a stack of
// layers, each layer a list of key frames. The data part of a file is shared
// between every animation loaded under the same name through
// TMotionDataManager; the image and sound banks belong to each animation.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/cache.h"

namespace vnrun {

class TStream;

// A ".b" file (or an embedded record) that cannot be read.
class EABMPFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr int kABMPMaxItems = 255;  // motions, layers, frames, bank entries
inline constexpr int kABMPKeyFrameSize = 92;
inline constexpr int kABMPOldKeyFrameSize = 57;

// Base of every data class: a name, the enclosing object, and a flag byte
// handed down from the animation.
class TABMPBaseClass {
 public:
  virtual ~TABMPBaseClass() = default;
  // The names of the owner chain, outermost first, joined with "_".
  std::string GetFullName() const;

  std::string Name;
  TABMPBaseClass* Owner = nullptr;
  uint8_t Flag = 0;
};

// Frame kinds.
enum class TABMPKind : uint8_t {
  None = 0,
  SolidRect = 1,
  Image = 2,
  ImageStretched = 3,
  ImageScaled = 4,
  SoftRedraw = 5,
  HitRect = 6,
  SubAnimation = 7,
  HitImage = 8,
  Crossfade = 9,
  RuleMasked = 10,
  Masked = 11,
};

// One key frame, the 92-byte record of the file with its fields by name.
struct TABMPKeyFrame {
  int32_t Time = 0;
  uint8_t Kind = 0;
  uint8_t BlendSelection = 0;
  uint8_t Image1 = 0;
  uint8_t Image2 = 0;  // the sub-animation's motion for kind 7
  std::array<int16_t, 4> Src{};
  int32_t ImageTime = 0;
  int32_t ImageTime2 = 0;
  std::array<int16_t, 4> Rect{0, 0, 100, 100};  // position x, y; size or scale x, y
  int16_t Depth = 0;
  int16_t Rotation = 0;
  uint32_t AddColour = 0;
  uint32_t MulColour = 0xFFFFFF;
  uint8_t Alpha = 255;
  uint8_t SrcCurve = 0;
  uint8_t SrcStrength = 100;
  uint8_t SrcAnchor = 0;
  uint8_t Curve = 0;
  uint8_t Strength = 100;
  uint8_t Anchor = 0;
  uint8_t ColourCurve = 0;
  uint8_t Command = 0;
  std::array<uint8_t, 4> Args{};
  uint8_t Alpha2 = 255;
  uint8_t Rule2 = 0;
  uint8_t ColourStrength = 100;
  uint8_t TimeCurve = 1;
  uint8_t TimeStrength = 100;
  uint8_t IndexCurve = 0;
  uint8_t IndexStrength = 100;
  std::array<int16_t, 4> Src2{};
  int16_t Angle2 = 0;
  int16_t Angle3 = 0;
  uint8_t Factor = 100;
  std::array<uint8_t, 15> Reserved{};

  // Every field but the time back to its reset value.
  void ResetFrame();
  static TABMPKeyFrame Decode(const uint8_t* bytes);  // 92 bytes
  // The first 57 bytes of an older layer, widened to the full record.
  static TABMPKeyFrame DecodeOld(const uint8_t* bytes);
  void Encode(uint8_t* bytes) const;  // 92 bytes
};

class TABMPLayer10 : public TABMPBaseClass {
 public:
  TABMPLayer10() { Clear(); }
  // The name "NoName" and four reset frames at 0, 1000, 2000 and 3000 ms.
  void Clear();
  // Grows (new reset frames 1000 ms apart) or shrinks the frame list.
  void SetFrameCount(int count);

  int Version = 14;
  std::vector<TABMPKeyFrame> Frames;
};

class TABMPMotion10 : public TABMPBaseClass {
 public:
  TABMPMotion10() { Clear(); }
  // One cleared layer named "NoName".
  void Clear();
  // New layers are named "Layer" followed by their index.
  TABMPLayer10& AddLayer();

  int Version = 10;
  std::vector<std::unique_ptr<TABMPLayer10>> Layers;
};

namespace abmp {
class TPlanStore;
}

class TABMPData10 : public TABMPBaseClass {
 public:
  // New motions are named "Motion" followed by their index.
  TABMPMotion10& AddMotion();
  // The layer of a motion by index, or nullptr.
  TABMPLayer10* FindLayer(int motion, int layer) const;

  int Version = 11;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t LengthMs = 0;
  int32_t LoopStartMs = 0;
  std::string SecondName;
  std::vector<std::unique_ptr<TABMPMotion10>> Motions;
  // What the layer passes of the animations that play the data work out
  // once for all of them; made by the first of them.
  std::shared_ptr<abmp::TPlanStore> PlanStore;
};

// Reads a data block "abdata10" .. "abdata12" (tag, u32 length, byte-pair
// compressed body) into data and applies the "*rep" layer copies. Throws
// EABMPFormatError or EStreamError; a tag that does not match restores the
// position before throwing.
void ReadABMPDataBlock(TStream& stream, TABMPData10& data);

// Layers whose name begins with "*" and holds "*rep,motion,layer" take a copy
// of that layer's version, flag and frames.
void ApplyLayerCopies(TABMPData10& data);

// ---- upgrades of older data ----
// Image sizes of a bank entry for FixFrames; false when there is no entry.
using TABMPImageSize = bool (*)(const void* context, int index, int& width, int& height);
void ConvertOldOffsets(TABMPData10& data);
void BumpFrameVersion(TABMPData10& data);
void FixFrames(TABMPData10& data, TABMPImageSize imageSize, const void* context);
void FixScales(TABMPData10& data);

// The motion data of ".b" files, keyed by the animation's full name followed
// by "_Data", shared while any animation holds it.
class TMotionDataManager : public TCache<TABMPData10> {
 public:
  // Reads a data block; size bytes of source are consumed when size > 0.
  TObjectPtr LoadItem(TStream* source, int64_t size, const std::string& key) override;
  // Frame count x 57 over all motions and layers.
  uint32_t ItemSize(const TABMPData10& object) const override;
};

// The process-wide instance.
TMotionDataManager& MotionDataManager();

}  // namespace vnrun
