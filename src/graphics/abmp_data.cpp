/*
 * Holds the in-memory form of an animation's data block and the steps that bring it from file to
 * use. ReadABMPDataBlock checks the tag and length and expands the byte-pair body. It then reads
 * motions through ReadMotion and layers through ReadLayer, decoding each key frame with Decode or
 * DecodeOld, and for version 11 and later it runs ApplyLayerCopies. The upgrade passes rewrite
 * older frames in place, and the caller decides when to run them. TMotionDataManager wraps the
 * block reader as a cache loader so that one parsed block serves several animations.
 */
#include "graphics/abmp_data.h"

#include <algorithm>
#include <cstring>

#include "foundation/bpe.h"
#include "foundation/sjis.h"
#include "foundation/stream.h"
#include "foundation/stream_string.h"
#include "graphics/abmp_io.h"

namespace vnrun {

namespace {

// Clamps before narrowing, so 40000 becomes 32767 rather than wrapping.
int16_t Sat16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }
int16_t Get16(const uint8_t* p) { return static_cast<int16_t>(LoadU16LE(p)); }
void Put16(uint8_t* p, int16_t v) { StoreU16LE(p, static_cast<uint16_t>(v)); }

}  // namespace

std::string TABMPBaseClass::GetFullName() const {
  // Collects at most 256 owner links, then joins the names outermost first: a layer "Arm" in
  // motion "Walk" of data "hero_Data" gives "hero_Data_Walk_Arm".
  std::vector<const TABMPBaseClass*> chain;
  // The chain is a tree built by the loaders; the bound only guards a broken one.
  for (const TABMPBaseClass* p = this; p && chain.size() < 256; p = p->Owner) chain.push_back(p);
  std::string out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!out.empty()) out += '_';
    out += (*it)->Name;
  }
  return out;
}

// ------------------------------------------------------------------ key frames

void TABMPKeyFrame::ResetFrame() {
  // Copying the time to a local lets the whole object be replaced by a default one and the time
  // put back.
  const int32_t time = Time;
  *this = TABMPKeyFrame{};
  Time = time;
}

// Multi-byte fields are little-endian at fixed offsets; bytes 77 to 91 go to Reserved unchanged,
// so a decode followed by Encode keeps every byte.
TABMPKeyFrame TABMPKeyFrame::Decode(const uint8_t* p) {
  TABMPKeyFrame f;
  f.Time = static_cast<int32_t>(LoadU32LE(p));
  f.Kind = p[4];
  f.BlendSelection = p[5];
  f.Image1 = p[6];
  f.Image2 = p[7];
  for (int i = 0; i < 4; ++i) f.Src[i] = Get16(p + 8 + 2 * i);
  f.ImageTime = static_cast<int32_t>(LoadU32LE(p + 16));
  f.ImageTime2 = static_cast<int32_t>(LoadU32LE(p + 20));
  for (int i = 0; i < 4; ++i) f.Rect[i] = Get16(p + 24 + 2 * i);
  f.Depth = Get16(p + 32);
  f.Rotation = Get16(p + 34);
  f.AddColour = LoadU32LE(p + 36);
  f.MulColour = LoadU32LE(p + 40);
  f.Alpha = p[44];
  f.SrcCurve = p[45];
  f.SrcStrength = p[46];
  f.SrcAnchor = p[47];
  f.Curve = p[48];
  f.Strength = p[49];
  f.Anchor = p[50];
  f.ColourCurve = p[51];
  f.Command = p[52];
  for (int i = 0; i < 4; ++i) f.Args[i] = p[53 + i];
  f.Alpha2 = p[57];
  f.Rule2 = p[58];
  f.ColourStrength = p[59];
  f.TimeCurve = p[60];
  f.TimeStrength = p[61];
  f.IndexCurve = p[62];
  f.IndexStrength = p[63];
  for (int i = 0; i < 4; ++i) f.Src2[i] = Get16(p + 64 + 2 * i);
  f.Angle2 = Get16(p + 72);
  f.Angle3 = Get16(p + 74);
  f.Factor = p[76];
  std::memcpy(f.Reserved.data(), p + 77, f.Reserved.size());
  return f;
}

TABMPKeyFrame TABMPKeyFrame::DecodeOld(const uint8_t* p) {
  // Starts from an encoded reset frame and lays the 57 old bytes over its front. Offsets 57 to 63
  // (Alpha2 through IndexStrength) are then set to the values a reset frame holds, and the result
  // is decoded as a full record.
  uint8_t wide[kABMPKeyFrameSize];
  TABMPKeyFrame{}.Encode(wide);  // offsets 64-91 keep their reset values
  std::memcpy(wide, p, kABMPOldKeyFrameSize);
  wide[57] = 255;
  wide[58] = 0;
  wide[59] = 100;
  wide[60] = 1;
  wide[61] = 100;
  wide[62] = 0;
  wide[63] = 100;
  return Decode(wide);
}

void TABMPKeyFrame::Encode(uint8_t* p) const {
  StoreU32LE(p, static_cast<uint32_t>(Time));
  p[4] = Kind;
  p[5] = BlendSelection;
  p[6] = Image1;
  p[7] = Image2;
  for (int i = 0; i < 4; ++i) Put16(p + 8 + 2 * i, Src[i]);
  StoreU32LE(p + 16, static_cast<uint32_t>(ImageTime));
  StoreU32LE(p + 20, static_cast<uint32_t>(ImageTime2));
  for (int i = 0; i < 4; ++i) Put16(p + 24 + 2 * i, Rect[i]);
  Put16(p + 32, Depth);
  Put16(p + 34, Rotation);
  StoreU32LE(p + 36, AddColour);
  StoreU32LE(p + 40, MulColour);
  p[44] = Alpha;
  p[45] = SrcCurve;
  p[46] = SrcStrength;
  p[47] = SrcAnchor;
  p[48] = Curve;
  p[49] = Strength;
  p[50] = Anchor;
  p[51] = ColourCurve;
  p[52] = Command;
  for (int i = 0; i < 4; ++i) p[53 + i] = Args[i];
  p[57] = Alpha2;
  p[58] = Rule2;
  p[59] = ColourStrength;
  p[60] = TimeCurve;
  p[61] = TimeStrength;
  p[62] = IndexCurve;
  p[63] = IndexStrength;
  for (int i = 0; i < 4; ++i) Put16(p + 64 + 2 * i, Src2[i]);
  Put16(p + 72, Angle2);
  Put16(p + 74, Angle3);
  p[76] = Factor;
  std::memcpy(p + 77, Reserved.data(), Reserved.size());
}

// ------------------------------------------------------------------ data classes

void TABMPLayer10::Clear() {
  // Only the name and frames change; Version, Flag and Owner are kept.
  Name = "NoName";
  Frames.clear();
  SetFrameCount(4);
}

void TABMPLayer10::SetFrameCount(int count) {
  // Clamped to 0..255. Shrinking keeps the leading frames. Growing appends reset frames, each 1000
  // ms after the one before: 2 frames ending at 5000 grown to 4 add 6000 and 7000. Times stop at
  // INT32_MAX.
  count = std::clamp(count, 0, kABMPMaxItems);
  const size_t old = Frames.size();
  Frames.resize(static_cast<size_t>(count));
  for (size_t i = old; i < Frames.size(); ++i) {
    Frames[i] = TABMPKeyFrame{};
    Frames[i].Time = i == 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(INT32_MAX, Frames[i - 1].Time + 1000LL));
  }
}

void TABMPMotion10::Clear() {
  Layers.clear();
  AddLayer().Name = "NoName";
}

TABMPLayer10& TABMPMotion10::AddLayer() {
  // The layer inherits this motion's Flag. Because layers are held by unique_ptr, the returned
  // reference stays valid when the vector grows.
  auto layer = std::make_unique<TABMPLayer10>();
  layer->Name = "Layer" + std::to_string(Layers.size());
  layer->Owner = this;
  layer->Flag = Flag;
  Layers.push_back(std::move(layer));
  return *Layers.back();
}

TABMPMotion10& TABMPData10::AddMotion() {
  // A new motion already holds the one layer its constructor adds, so readers clear Layers before
  // filling it.
  auto motion = std::make_unique<TABMPMotion10>();
  motion->Name = "Motion" + std::to_string(Motions.size());
  motion->Owner = this;
  motion->Flag = Flag;
  for (auto& l : motion->Layers) l->Owner = motion.get();
  Motions.push_back(std::move(motion));
  return *Motions.back();
}

TABMPLayer10* TABMPData10::FindLayer(int motion, int layer) const {
  if (motion < 0 || motion >= static_cast<int>(Motions.size())) return nullptr;
  const auto& layers = Motions[motion]->Layers;
  if (layer < 0 || layer >= static_cast<int>(layers.size())) return nullptr;
  return layers[layer].get();
}

// ------------------------------------------------------------------ data block

namespace {

void ReadLayer(TStream& s, TABMPLayer10& layer) {
  // A layer is a versioned tag, a short name, a u8 frame count and, from version 11, a flag byte.
  // The frame records are 92 bytes from version 14 and 57 before. The whole record run is checked
  // against the bytes left before any read.
  const int version = ReadABMPTagNumber(s, "ablayer", 10, 14);
  layer.Name = ReadShortString(s);
  const int count = s.ReadU8();
  layer.Flag = version >= 11 ? s.ReadU8() : 0;
  const int size = version >= 14 ? kABMPKeyFrameSize : kABMPOldKeyFrameSize;
  CheckABMPLength(s, static_cast<int64_t>(count) * size);
  layer.Frames.clear();
  layer.Frames.reserve(static_cast<size_t>(count));
  uint8_t record[kABMPKeyFrameSize];
  for (int i = 0; i < count; ++i) {
    s.ReadBuffer(record, static_cast<size_t>(size));
    TABMPKeyFrame f = version >= 14 ? TABMPKeyFrame::Decode(record) : TABMPKeyFrame::DecodeOld(record);
    // The else-if keeps a 4 that became 5 from moving on to 6.
    if (version <= 11) {
      if (f.Kind == 4)
        f.Kind = 5;
      else if (f.Kind == 5)
        f.Kind = 6;
    }
    layer.Frames.push_back(f);
  }
  layer.Version = version;
}

void ReadMotion(TStream& s, TABMPMotion10& motion) {
  ReadABMPTag(s, "abmotion10");
  motion.Name = ReadShortString(s);
  const int count = s.ReadU8();
  // Drops the constructor's layer so the file's count, up to 255, is exactly the number of layers
  // read.
  motion.Layers.clear();
  for (int i = 0; i < count; ++i) ReadLayer(s, motion.AddLayer());
}

}  // namespace

void ReadABMPDataBlock(TStream& stream, TABMPData10& data) {
  // Only a tag mismatch rewinds to start, so a caller can try another format; later errors leave
  // the stream inside the block.
  const int64_t start = stream.Position();
  int version = 0;
  try {
    version = ReadABMPTagNumber(stream, "abdata", 10, 12);
  } catch (const EABMPFormatError&) {
    stream.SetPosition(start);
    throw;
  }
  // The packed length is checked before the buffer is sized. BPEExpand yields a separate stream,
  // so body reads cannot run past the block.
  const uint32_t length = stream.ReadU32();
  CheckABMPLength(stream, length);
  auto packed = std::make_unique<TMemoryStream>();
  packed->SetSize(length);
  stream.ReadBuffer(packed->Memory(), length);
  auto body = BPEExpand(std::move(packed));
  if (!body) throw EABMPFormatError("abdata: bad byte-pair stream");
  TStream& s = *body;
  // Length and second name exist from version 11 and the loop start from version 12; an absent
  // field reads as 0 or empty.
  data.Version = version;
  data.Name = ReadShortString(s);
  data.Width = s.ReadI32();
  data.Height = s.ReadI32();
  data.LengthMs = version >= 11 ? s.ReadI32() : 0;
  data.LoopStartMs = version >= 12 ? s.ReadI32() : 0;
  data.SecondName = version >= 11 ? ReadShortString(s) : std::string();
  const int count = s.ReadU8();
  data.Motions.clear();
  for (int i = 0; i < count; ++i) ReadMotion(s, data.AddMotion());
  // Runs after every motion is read, because a rule may name a later motion or layer.
  if (version >= 11) ApplyLayerCopies(data);
}

// ------------------------------------------------------------------ "*rep"

namespace {

std::string Trim(std::string_view t) {
  size_t a = 0, b = t.size();
  while (a < b && (t[a] == ' ' || t[a] == '\t')) ++a;
  while (b > a && (t[b - 1] == ' ' || t[b - 1] == '\t')) --b;
  return std::string(t.substr(a, b - a));
}

// A non-negative decimal index, or -1 when the text is not one.
int ParseIndex(const std::string& t) {
  // Nine digits keep the value below INT_MAX. A sign or a space gives -1, so "+2" is looked up as
  // a name.
  if (t.empty() || t.size() > 9) return -1;
  int v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

template <class List>
int FindByIndexOrName(const List& list, const std::string& key) {
  // All-digit text is always an index: "7" in a list of 5 gives -1 even if an item is named "7".
  // Other text matches names case-insensitively, and the first match wins.
  const int index = ParseIndex(key);
  if (index >= 0) return index < static_cast<int>(list.size()) ? index : -1;
  const std::string lower = LowerCaseMBCS(key);
  for (size_t i = 0; i < list.size(); ++i)
    if (LowerCaseMBCS(list[i]->Name) == lower) return static_cast<int>(i);
  return -1;
}

}  // namespace

void ApplyLayerCopies(TABMPData10& data) {
  for (auto& motion : data.Motions) {
    for (auto& layer : motion->Layers) {
      const std::string lower = LowerCaseMBCS(layer->Name);
      // The tests use the lowered name, so "*REP" matches too, as in "*arm*Rep,Walk,2".
      if (lower.empty() || lower[0] != '*') continue;
      const size_t at = lower.find("*rep");
      if (at == std::string::npos) continue;
      const std::string rule = layer->Name.substr(at);
      const size_t c1 = rule.find(',');
      if (c1 == std::string::npos) continue;
      const size_t c2 = rule.find(',', c1 + 1);
      if (c2 == std::string::npos) continue;
      const size_t c3 = rule.find(',', c2 + 1);
      // For "*rep, Walk ,Arm,x" the keys are "Walk" and "Arm": each is trimmed, and the layer key
      // ends at a third comma or at the end. Rules with fewer than two commas are skipped.
      const std::string motionKey = Trim(std::string_view(rule).substr(c1 + 1, c2 - c1 - 1));
      const std::string layerKey =
          Trim(std::string_view(rule).substr(c2 + 1, c3 == std::string::npos ? std::string::npos : c3 - c2 - 1));
      const int m = FindByIndexOrName(data.Motions, motionKey);
      if (m < 0) continue;
      const int l = FindByIndexOrName(data.Motions[m]->Layers, layerKey);
      if (l < 0) continue;
      const TABMPLayer10& source = *data.Motions[m]->Layers[l];
      // Layers are handled in order. A copy layer used as a source passes on its copied frames if
      // it came earlier, and its frames as read if it comes later.
      if (&source == layer.get()) continue;
      layer->Version = source.Version;
      layer->Flag = source.Flag;
      layer->Frames = source.Frames;
    }
  }
}

// ------------------------------------------------------------------ upgrades

namespace {

bool SizeKind(int kind) { return kind == 1 || kind == 3 || kind == 6 || kind == 8; }

// Turns a corner pair into a size, saturating and floored at 0: {10, 20, 50, 30} becomes {10, 20,
// 40, 10}.
void SizeFromCorner(std::array<int16_t, 4>& r) {
  r[2] = Sat16(static_cast<int64_t>(r[2]) - r[0]);
  r[3] = Sat16(static_cast<int64_t>(r[3]) - r[1]);
  r[2] = std::max<int16_t>(r[2], 0);
  r[3] = std::max<int16_t>(r[3], 0);
}

template <class F>
void ForEachLayer(TABMPData10& data, F f) {
  for (auto& motion : data.Motions)
    for (auto& layer : motion->Layers) f(*layer);
}

}  // namespace

void ConvertOldOffsets(TABMPData10& data) {
  ForEachLayer(data, [](TABMPLayer10& layer) {
    // A frame's conversion depends on its kind. For kinds 0 and 2 it also depends on the previous
    // frame's kind and curves, so both ends of a curve hold the same form. Kind 4 and kinds 9 and
    // up keep Src and Rect, and only get their strengths set.
    for (size_t i = 0; i < layer.Frames.size(); ++i) {
      TABMPKeyFrame& f = layer.Frames[i];
      const TABMPKeyFrame* prev = i > 0 ? &layer.Frames[i - 1] : nullptr;
      f.SrcStrength = 100;
      f.Strength = 100;
      const int kind = f.Kind;
      if (SizeKind(kind)) {
        SizeFromCorner(f.Src);
        SizeFromCorner(f.Rect);
      } else if (kind == 2) {
        SizeFromCorner(f.Src);
        if (prev && SizeKind(prev->Kind) && prev->Curve != 0) SizeFromCorner(f.Rect);
      } else if (kind == 0) {
        // A frame that draws nothing is the end point of the previous
        // frame's curves, so it takes the previous frame's conversion.
        if (!prev) continue;
        if (SizeKind(prev->Kind)) {
          if (prev->SrcCurve != 0) SizeFromCorner(f.Src);
          if (prev->Curve != 0) SizeFromCorner(f.Rect);
        } else if (prev->Kind == 2) {
          if (prev->SrcCurve != 0) SizeFromCorner(f.Src);
        } else if (prev->Kind < 9 && prev->Kind != 4 && prev->Kind != 0) {
          if (prev->SrcCurve != 0) SizeFromCorner(f.Src);
          if (prev->Curve != 0) f.Anchor = 4;
        }
      } else if (kind < 9 && kind != 4) {
        SizeFromCorner(f.Src);
        f.Anchor = 4;
      }
    }
  });
}

void BumpFrameVersion(TABMPData10& data) {
  ForEachLayer(data, [](TABMPLayer10& layer) {
    // Computed in int and capped, so 255 stays 255 instead of wrapping to 0.
    for (TABMPKeyFrame& f : layer.Frames) f.BlendSelection = static_cast<uint8_t>(std::min(255, f.BlendSelection + 1));
  });
}

void FixFrames(TABMPData10& data, TABMPImageSize imageSize, const void* context) {
  ForEachLayer(data, [&](TABMPLayer10& layer) {
    for (size_t i = 0; i < layer.Frames.size(); ++i) {
      TABMPKeyFrame& f = layer.Frames[i];
      const TABMPKeyFrame* prev = i > 0 ? &layer.Frames[i - 1] : nullptr;
      // Covers kind 4 frames, and empty frames that end a curve from one; the anchored position is
      // moved to the image centre.
      const bool follows = f.Kind == 0 && prev && prev->Kind == 4 && prev->Curve != 0;
      if (f.Kind != 4 && !follows) continue;
      int w = 0, h = 0;
      // With no callback or no bank entry the size is 0 by 0, so only Anchor changes.
      if (!imageSize || !imageSize(context, f.Image1, w, h)) w = h = 0;
      int64_t sw = w, sh = h;
      // Scales are percentages, and 0 keeps the full size: a 200 x 100 image at 50, 0 gives 100 x
      // 100.
      if (f.Rect[2] != 0) sw = sw * f.Rect[2] / 100;
      if (f.Rect[3] != 0) sh = sh * f.Rect[3] / 100;
      // Anchor picks a cell of a 3 x 3 grid. With the 100 x 100 size, anchor 0 at (10, 10) moves
      // to (60, 60). Column or row 1 stays put, and 2 moves back by half.
      const int column = f.Anchor % 3, row = (f.Anchor / 3) % 3;
      int64_t x = f.Rect[0], y = f.Rect[1];
      if (column == 0) x += sw / 2;
      if (column == 2) x -= sw / 2;
      if (row == 0) y += sh / 2;
      if (row == 2) y -= sh / 2;
      f.Rect[0] = Sat16(x);
      f.Rect[1] = Sat16(y);
      f.Anchor = 4;
    }
  });
}

void FixScales(TABMPData10& data) {
  ForEachLayer(data, [](TABMPLayer10& layer) {
    bool prevFixed = false;  // the previous frame was a kind 4 or 7 with no scales
    for (size_t i = 0; i < layer.Frames.size(); ++i) {
      TABMPKeyFrame& f = layer.Frames[i];
      const bool noScales = f.Rect[2] == 0 && f.Rect[3] == 0;
      bool fixed = false;
      // A follower of kind 0 or 2 also becomes 100 when the previous fixed frame has a curve. The
      // follower is not marked fixed, so the change reaches one frame only. The && order means
      // Frames[i - 1] is read only when i > 0.
      if ((f.Kind == 4 || f.Kind == 7) && noScales) {
        fixed = true;
      } else if ((f.Kind == 0 || f.Kind == 2) && noScales && prevFixed && layer.Frames[i - 1].Curve != 0) {
        f.Rect[2] = f.Rect[3] = 100;
      }
      if (fixed) f.Rect[2] = f.Rect[3] = 100;
      prevFixed = fixed;
    }
  });
}

// ------------------------------------------------------------------ manager

TMotionDataManager::TObjectPtr TMotionDataManager::LoadItem(TStream* source, int64_t size, const std::string& key) {
  // Any exception from the reader gives nullptr, with the stream left where the read stopped.
  if (!source) return nullptr;
  const int64_t start = source->Position();
  auto data = std::make_shared<TABMPData10>();
  try {
    ReadABMPDataBlock(*source, *data);
  } catch (const std::exception&) {
    return nullptr;
  }
  data->Name = key;
  // Moves to the end of the declared record whatever the reader consumed.
  if (size > 0) source->SetPosition(start + size);
  return data;
}

uint32_t TMotionDataManager::ItemSize(const TABMPData10& object) const {
  uint64_t frames = 0;
  for (const auto& m : object.Motions)
    for (const auto& l : m->Layers) frames += l->Frames.size();
  // Counting in 64 bits and capping keeps a large total from wrapping.
  return static_cast<uint32_t>(std::min<uint64_t>(frames * kABMPOldKeyFrameSize, UINT32_MAX));
}

TMotionDataManager& MotionDataManager() {
  // Built on first call; the language runs this initialisation once, even with concurrent callers.
  static TMotionDataManager manager;
  return manager;
}

}  // namespace vnrun
