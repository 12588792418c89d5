// Reading ".b" files ("abmp10" .. "abmp12" and the older "ABMP7") and single
// images into an animation.
#include <algorithm>
#include <cstring>

#include "foundation/bpe.h"
#include "foundation/sjis.h"
#include "foundation/stream.h"
#include "foundation/stream_string.h"
#include "graphics/abmp_io.h"
#include "graphics/animation_bmp.h"
#include "graphics/argb8888.h"

namespace vnrun {

namespace {

// Types 2 and 3 share ".png". An unknown type gives no extension.
const char* ImageExtension(int type) {
  switch (type) {
    case 0:
      return ".bmp";
    case 1:
      return ".jpg";
    case 2:
    case 3:
      return ".png";
    case 4:
      return ".m";
    case 5:
      return ".argb";
    case 6:
      return ".b";
    default:
      return "";
  }
}

std::string LowerExtension(const std::string& name) {
  // The last dot and path separator are searched together, so "a.d/anim" has no extension while
  // "a/B.B" gives ".b".
  const size_t dot = name.find_last_of(".\\/");
  if (dot == std::string::npos || name[dot] != '.') return {};
  return LowerCaseMBCS(name.substr(dot));
}

std::string WithoutExtension(const std::string& name) {
  const size_t dot = name.find_last_of(".\\/");
  if (dot == std::string::npos || name[dot] != '.') return name;
  return name.substr(0, dot);
}

// The next length bytes of the stream as a stream of their own, so that a
// decoder can never read into the next record.
std::unique_ptr<TMemoryStream> Slice(TStream& stream, uint32_t length) {
  // Checking first makes a truncated file throw before any buffer is sized.
  CheckABMPLength(stream, length);
  auto part = std::make_unique<TMemoryStream>();
  part->SetSize(length);
  stream.ReadBuffer(part->Memory(), length);
  return part;
}

bool BankImageSize(const void* context, int index, int& width, int& height) {
  // The context is the image bank. A missing entry returns false, and FixFrames then uses 0 by 0.
  const auto* bank = static_cast<const TABMPImage10*>(context);
  const TABMPImageData10* entry = bank->Entry(index);
  if (!entry) return false;
  width = entry->GetWidth();
  height = entry->GetHeight();
  return true;
}

// ---- "ABMP7" ----

// The old type byte gives the kind and the blend selection.
void OldKind(int type, uint8_t& kind, uint8_t& blend) {
  static const struct {
    uint8_t kind, blend;
  } table[21] = {{0, 1}, {2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 1}, {2, 1}, {2, 1}, {1, 1}, {3, 1}, {3, 2},
                 {3, 3}, {3, 4}, {3, 1}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {5, 0}, {6, 0}, {0, 1}};
  // Types outside 0..20 use entry 0.
  if (type < 0 || type > 20) type = 0;
  kind = table[type].kind;
  blend = table[type].blend;
}

bool ColourToAdd(int type) { return type == 5; }
bool ColourToMul(int type) { return type == 6 || type == 8 || (type >= 14 && type <= 17); }

void ReadOldLayer(TStream& s, TABMPLayer10& layer) {
  // A layer is a 32-byte name and 32 records of 32 bytes, 1056 bytes in all. Each record holds the
  // time, Src and Rect corners, depth, a colour with alpha in its top byte, the type, three
  // curves, a command and one argument.
  layer.Name = ReadABMPTagText(s, 32);
  layer.Version = 7;
  layer.Frames.assign(32, TABMPKeyFrame{});
  uint8_t record[32], previous[32] = {};
  for (int i = 0; i < 32; ++i) {
    s.ReadBuffer(record, sizeof record);
    TABMPKeyFrame& f = layer.Frames[i];
    f.Time = static_cast<int32_t>(LoadU32LE(record));
    for (int k = 0; k < 4; ++k) f.Src[k] = static_cast<int16_t>(LoadU16LE(record + 4 + 2 * k));
    for (int k = 0; k < 4; ++k) f.Rect[k] = static_cast<int16_t>(LoadU16LE(record + 12 + 2 * k));
    f.Depth = static_cast<int16_t>(LoadU16LE(record + 20));
    const uint32_t colour = LoadU32LE(record + 22);
    const int type = record[26];
    f.SrcCurve = record[27];
    f.Curve = record[28];
    f.ColourCurve = record[29];
    f.Command = record[30];
    f.Args[0] = record[31];
    f.Alpha = static_cast<uint8_t>(colour >> 24);
    OldKind(type, f.Kind, f.BlendSelection);
    // A colour curve runs between two frames of the same colour use, so the
    // previous frame's type decides where the colour goes.
    int colourType = type;
    const int prevType = previous[26];
    if (i > 0 && previous[29] != 0 && !ColourToAdd(prevType) && !ColourToMul(prevType)) colourType = prevType;
    // The colour lands in at most one slot; the other keeps its reset value.
    f.AddColour = 0;
    f.MulColour = 0xFFFFFF;
    if (ColourToAdd(colourType))
      f.AddColour = colour & 0xFFFFFF;
    else if (ColourToMul(colourType))
      f.MulColour = colour & 0xFFFFFF;
    std::memcpy(previous, record, sizeof record);
  }
}

void ReadOldData(TStream& s, int motionCount, TABMPData10& data) {
  data.Version = 7;
  data.Motions.clear();
  for (int m = 0; m < motionCount; ++m) {
    TABMPMotion10& motion = data.AddMotion();
    motion.Name = ReadABMPTagText(s, 32);
    // The count is a u32 here, so it is capped at 255 before the 1056-byte layers are
    // length-checked.
    const uint32_t layers = s.ReadU32();
    if (layers > static_cast<uint32_t>(kABMPMaxItems)) throw EABMPFormatError("ABMP7: too many layers");
    CheckABMPLength(s, static_cast<int64_t>(layers) * 1056);
    motion.Layers.clear();
    for (uint32_t l = 0; l < layers; ++l) ReadOldLayer(s, motion.AddLayer());
  }
}

}  // namespace

void TAnimationBMP::ReleaseData() {
  ForgetLayers();
  if (data_) {
    MotionDataManager().Release(data_);
    // The plans shared by the data's players go with the last of them (the
    // motion-data cache may keep the data itself a while).
    if (data_.use_count() <= 2) data_->PlanStore.reset();
  }
  data_.reset();
}

void TAnimationBMP::BeginLoad(const std::string& fileName) {
  Clear();
  Name = WithoutExtension(fileName);
}

bool TAnimationBMP::LoadFromStream(TStream* stream, const std::string& fileName) {
  if (!stream) return false;
  // Lowered, so ".B" picks the same reader as ".b".
  const std::string ext = LowerExtension(fileName);
  try {
    if (ext == ".b") {
      // Each reader rewinds on NoMatch, so the next version, and then "ABMP7", see the same bytes.
      // Exceptions become false.
      for (int version : {12, 11, 10}) {
        const TReadResult r = ReadABMP(*stream, fileName, version);
        if (r != TReadResult::NoMatch) return r == TReadResult::Ok;
      }
      return ReadABMP7(*stream, fileName) == TReadResult::Ok;
    }
    if (ext == ".bmp" || ext == ".jpg" || ext == ".png" || ext == ".m" || ext == ".argb")
      return ReadOneImage(*stream, fileName);
  } catch (const std::exception&) {
    return false;
  }
  return false;
}

TAnimationBMP::TReadResult TAnimationBMP::ReadABMP(TStream& s, const std::string& fileName, int version) {
  const int64_t start = s.Position();
  // On a mismatch nothing of the animation has been cleared yet.
  if (s.Remaining() < 16 || ReadABMPTagText(s) != "abmp" + std::to_string(version)) {
    s.SetPosition(start);
    return TReadResult::NoMatch;
  }
  BeginLoad(fileName);
  try {
    // The data block: tag and length, taken from the cache when another
    // animation of this name holds it.
    const int64_t block = s.Position();
    // The tag and length are read only to size the block, then the stream rewinds so the cache
    // loader reads 20 header bytes plus the packed body.
    ReadABMPTagText(s);
    const uint32_t length = s.ReadU32();
    s.SetPosition(block);
    CheckABMPLength(s, 20 + static_cast<int64_t>(length));
    ReleaseData();
    const std::string key = GetFullName() + "_Data";
    // Taken before Acquire, which caches the block. The upgrades below run only on freshly read
    // data, since shared data was converted when first read.
    const bool cached = MotionDataManager().Contains(key);
    auto data = MotionDataManager().Acquire(&s, 20 + static_cast<int64_t>(length), key);
    if (!data) {
      // An empty object keeps data_ non-null after a failed read.
      data_ = std::make_shared<TABMPData10>();
      data_->Name = key;
      return TReadResult::Failed;
    }
    data_ = std::move(data);
    data_->Flag = Flag;
    // The image bank must be read before FixFrames, which asks it for image sizes.
    ReadImageBank(s);
    ReadSoundBank(s);
    if (version == 10)
      for (auto& motion : data_->Motions)
        if (!motion->Layers.empty()) motion->Layers[0]->Flag = 1;
    if (version <= 11 && !cached) {
      const TABMPLayer10* first = data_->FindLayer(0, 0);
      // The first layer of the first motion decides, for the whole data, whether offsets and blend
      // selections are upgraded.
      if (first && first->Version < 13) {
        ConvertOldOffsets(*data_);
        BumpFrameVersion(*data_);
      }
      FixFrames(*data_, BankImageSize, &imageBank_);
      FixScales(*data_);
    }
    Version = version;
  } catch (const std::exception&) {
    return TReadResult::Failed;
  }
  return TReadResult::Ok;
}

void TAnimationBMP::ReadImageBank(TStream& s) {
  ReadABMPTag(s, "abimage10");
  const int count = s.ReadU8();
  for (int i = 0; i < count; ++i) {
    // Slice runs before the null check, so the stream moves past an entry that AddEntry refuses.
    const int version = ReadABMPTagNumber(s, "abimgdat", 10, 11);
    const std::string name = ReadShortString(s);
    const std::string second = version >= 11 ? ReadShortString(s) : std::string();
    const uint8_t type = s.ReadU8();
    const uint32_t length = s.ReadU32();
    TABMPImageData10* entry = imageBank_.AddEntry();
    auto part = Slice(s, length);
    if (!entry) continue;
    if (length != 0) {
      // A second name is preferred; otherwise the entry's full name gets the extension of its
      // type.
      const std::string loadName = !second.empty() ? second : entry->GetFullName() + ImageExtension(type);
      entry->LoadFile(*part, loadName);
    }
    entry->Name = name;
    // A second name set by LoadFile is kept.
    if (entry->SecondName.empty()) entry->SecondName = second;
    entry->Type = type;
  }
}

void TAnimationBMP::ReadSoundBank(TStream& s) {
  ReadABMPTag(s, "absound10");
  const int count = s.ReadU8();
  for (int i = 0; i < count; ++i) {
    const int version = ReadABMPTagNumber(s, "absnddat", 10, 11);
    const std::string name = ReadShortString(s);
    const std::string second = version >= 11 ? ReadShortString(s) : std::string();
    const uint8_t type = s.ReadU8();
    const uint32_t length = s.ReadU32();
    TABMPSoundData10* entry = soundBank_.AddEntry();
    auto part = Slice(s, length);
    if (!entry) continue;
    if (length != 0) {
      // Type 1 loads as ".ogg", any other type as ".wav".
      const std::string loadName = !second.empty() ? second : entry->GetFullName() + (type == 1 ? ".ogg" : ".wav");
      entry->LoadFile(*part, loadName);
    }
    entry->Name = name;
    if (entry->SecondName.empty()) entry->SecondName = second;
    entry->Type = type;
  }
}

TAnimationBMP::TReadResult TAnimationBMP::ReadABMP7(TStream& s, const std::string& fileName) {
  const int64_t start = s.Position();
  // An 8-byte tag and four header bytes; the second header byte is skipped.
  if (s.Remaining() < 12 || ReadABMPTagText(s, 8) != "ABMP7") {
    s.SetPosition(start);
    return TReadResult::NoMatch;
  }
  const int motionCount = s.ReadU8();
  s.ReadU8();
  const int imageType = s.ReadU8();
  const int soundCount = s.ReadU8();
  BeginLoad(fileName);
  try {
    ReleaseData();
    const std::string key = GetFullName() + "_Data";
    auto cached = MotionDataManager().Get(key, true, true);
    const uint32_t length = s.ReadU32();
    CheckABMPLength(s, length);
    if (cached) {
      data_ = std::move(cached);
      // The length is already checked, so seeking skips the packed body.
      s.Seek(length, TSeekOrigin::Current);
    } else {
      auto packed = Slice(s, length);
      auto body = BPEExpand(std::move(packed));
      if (!body) throw EABMPFormatError("ABMP7: bad byte-pair stream");
      auto data = std::make_shared<TABMPData10>();
      data->Name = MotionDataManager().NormalizeKey(key);
      data->Flag = Flag;
      ReadOldData(*body, motionCount, *data);
      // Marked like version 10 data, with flag 1 on each motion's first layer.
      for (auto& motion : data->Motions)
        if (!motion->Layers.empty()) motion->Layers[0]->Flag = 1;
      MotionDataManager().Add(data, key);
      data_ = std::move(data);
    }
    const uint32_t imageLength = s.ReadU32();
    auto image = Slice(s, imageLength);
    if (imageLength != 0) {
      TABMPImageData10* entry = imageBank_.AddEntry();
      // Types above 3 load with no extension.
      const char* ext = imageType <= 3 ? ImageExtension(imageType) : "";
      entry->LoadFile(*image, GetFullName() + ext);
      entry->Name = "NoName";
      entry->Type = static_cast<uint8_t>(imageType);
    }
    for (int i = 0; i < soundCount; ++i) {
      // Each sound is a 32-byte name, a u32 length and its bytes, always loaded as type 1.
      const std::string name = ReadABMPTagText(s, 32);
      const uint32_t soundLength = s.ReadU32();
      auto data = Slice(s, soundLength);
      TABMPSoundData10* entry = soundBank_.AddEntry();
      if (!entry) continue;
      entry->LoadFile(*data, GetFullName() + ".ogg");
      entry->Name = name;
      entry->Type = 1;
    }
    // No blend bump here; cached data was upgraded when first read.
    if (!cached) {
      ConvertOldOffsets(*data_);
      FixFrames(*data_, BankImageSize, &imageBank_);
      FixScales(*data_);
    }
    Version = 7;
  } catch (const std::exception&) {
    return TReadResult::Failed;
  }
  return TReadResult::Ok;
}

bool TAnimationBMP::ReadOneImage(TStream& s, const std::string& fileName) {
  BeginLoad(fileName);
  TABMPImageData10* entry = imageBank_.AddEntry();
  // The rest of the stream, up to UINT32_MAX bytes, is the image.
  auto part = Slice(s, static_cast<uint32_t>(std::min<int64_t>(s.Remaining(), UINT32_MAX)));
  const bool loaded = entry->LoadFile(*part, fileName);
  const int32_t play = entry->PlayLengthMs();
  // Under 51 ms the end is 1000: a still image with 0 lasts 1000 ms, while a 2400 ms one ends at
  // 2400.
  const int32_t end = play < 51 ? 1000 : play;
  TABMPMotion10& motion = data_->Motions.empty() ? data_->AddMotion() : *data_->Motions[0];
  if (motion.Layers.empty()) motion.AddLayer();
  TABMPLayer10& layer = *motion.Layers[0];
  layer.Frames.assign(2, TABMPKeyFrame{});
  for (TABMPKeyFrame& f : layer.Frames) {
    f.Kind = 2;
    f.BlendSelection = 1;
    f.Rect[2] = f.Rect[3] = 0;
  }
  layer.Frames[1].Time = end;
  layer.Frames[1].ImageTime = play;
  layer.Frames[1].Command = 1;
  layer.Frames[1].Args[0] = 0;
  // The size is taken even when loading failed; the result only reports the load.
  data_->Width = entry->GetWidth();
  data_->Height = entry->GetHeight();
  return loaded;
}

}  // namespace vnrun
