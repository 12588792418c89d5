/*
 * Writes ABMP animation files and plain BMPs in memory for tests. The newer format is a tag of
 * abmp plus the version, then a data block, then image and sound entry banks. In the data block,
 * the body holds the name, the size, fields gated by version and the motion, layer and frame tree;
 * it is BPE-compressed and prefixed with its packed length. The version 7 form uses 32-byte names
 * and exactly 32 frame slots per layer, compresses that body, then appends counts, the image and
 * the named sounds.
 */
#include "support/abmp_writer.h"

#include <cstring>
#include <memory>

#include "foundation/bpe.h"
#include "foundation/stream.h"
#include "foundation/stream_string.h"

namespace vnrun::test {

namespace {

// Stores the signed value as its 16-bit two's complement, little-endian.
void Put16(uint8_t* p, int16_t v) { StoreU16LE(p, static_cast<uint16_t>(v)); }

// Pads with NULs or cuts to width: "abmp12" becomes 6 characters and 10 zeros.
void Tag(TStream& s, const std::string& tag, size_t width = 16) {
  std::string t = tag;
  t.resize(width, '\0');
  s.WriteBytes(t);
}

std::string Bytes(TMemoryStream& s) { return std::string(s.Data().begin(), s.Data().end()); }

void WriteLayer(TStream& s, const TBLayer& layer, int version) {
  Tag(s, "ablayer" + std::to_string(version));
  WriteShortString(s, layer.name);
  // Counts are single bytes, so more than 255 frames wrap.
  s.WriteU8(static_cast<uint8_t>(layer.frames.size()));
  if (version >= 11) s.WriteU8(layer.flag);
  // Before version 14 each frame writes the first 57 bytes of its 92-byte record, which runs
  // through args at 53..56; alpha2 at 57 and all later fields appear only from version 14.
  const size_t size = version >= 14 ? 92 : 57;
  for (const TBFrame& f : layer.frames) s.WriteBuffer(f.Bytes().data(), size);
}

void WriteEntries(TStream& s, const char* bankTag, const char* entryTag, const std::vector<TBEntry>& entries,
                  int version) {
  Tag(s, bankTag);
  // Each entry is a versioned tag, name(s), a type byte, a 32-bit length and the data; second
  // names appear only from version 11.
  s.WriteU8(static_cast<uint8_t>(entries.size()));
  for (const TBEntry& e : entries) {
    Tag(s, entryTag + std::to_string(version));
    WriteShortString(s, e.name);
    if (version >= 11) WriteShortString(s, e.secondName);
    s.WriteU8(e.type);
    s.WriteU32(static_cast<uint32_t>(e.data.size()));
    s.WriteBytes(e.data);
  }
}

std::string Compress(TMemoryStream& body) {
  // TakeData moves the bytes out, so the body must not be used again.
  auto plain = std::make_unique<TMemoryStream>(body.TakeData());
  auto packed = BPECompress(std::move(plain));
  return Bytes(*packed);
}

}  // namespace

// Fixed little-endian offsets; bytes 77..91 stay zero.
std::array<uint8_t, 92> TBFrame::Bytes() const {
  std::array<uint8_t, 92> b{};
  uint8_t* p = b.data();
  StoreU32LE(p, static_cast<uint32_t>(time));
  p[4] = kind;
  p[5] = blend;
  p[6] = image;
  p[7] = image2;
  for (int i = 0; i < 4; ++i) Put16(p + 8 + 2 * i, src[i]);
  StoreU32LE(p + 16, static_cast<uint32_t>(imageTime));
  StoreU32LE(p + 20, static_cast<uint32_t>(imageTime2));
  for (int i = 0; i < 4; ++i) Put16(p + 24 + 2 * i, rect[i]);
  Put16(p + 32, depth);
  Put16(p + 34, rotation);
  StoreU32LE(p + 36, add);
  StoreU32LE(p + 40, mul);
  p[44] = alpha;
  p[45] = srcCurve;
  p[46] = srcStrength;
  p[47] = srcAnchor;
  p[48] = curve;
  p[49] = strength;
  p[50] = anchor;
  p[51] = colourCurve;
  p[52] = command;
  for (int i = 0; i < 4; ++i) p[53 + i] = args[i];
  p[57] = alpha2;
  p[58] = rule2;
  p[59] = colourStrength;
  p[60] = timeCurve;
  p[61] = timeStrength;
  p[62] = indexCurve;
  p[63] = indexStrength;
  for (int i = 0; i < 4; ++i) Put16(p + 64 + 2 * i, src2[i]);
  Put16(p + 72, angle2);
  Put16(p + 74, angle3);
  p[76] = factor;
  return b;
}

std::string WriteABMPDataBlock(const TBFile& file) {
  TMemoryStream body;
  WriteShortString(body, file.name);
  body.WriteI32(file.width);
  body.WriteI32(file.height);
  // file.version gates the header fields, while layers follow file.layerVersion, and the motion
  // tag is always version 10.
  if (file.version >= 11) body.WriteI32(file.length);
  if (file.version >= 12) body.WriteI32(file.loopStart);
  if (file.version >= 11) WriteShortString(body, file.secondName);
  body.WriteU8(static_cast<uint8_t>(file.motions.size()));
  for (const TBMotion& m : file.motions) {
    Tag(body, "abmotion10");
    WriteShortString(body, m.name);
    body.WriteU8(static_cast<uint8_t>(m.layers.size()));
    for (const TBLayer& l : m.layers) WriteLayer(body, l, file.layerVersion);
  }
  const std::string packed = Compress(body);
  TMemoryStream out;
  Tag(out, "abdata" + std::to_string(file.version));
  out.WriteU32(static_cast<uint32_t>(packed.size()));
  out.WriteBytes(packed);
  return Bytes(out);
}

std::string WriteABMP(const TBFile& file) {
  TMemoryStream out;
  Tag(out, "abmp" + std::to_string(file.version));
  out.WriteBytes(WriteABMPDataBlock(file));
  // The bank tags stay at version 10, while each entry tag carries entryVersion.
  WriteEntries(out, "abimage10", "abimgdat", file.images, file.entryVersion);
  WriteEntries(out, "absound10", "absnddat", file.sounds, file.entryVersion);
  return Bytes(out);
}

std::string WriteABMP7(const TB7File& file) {
  TMemoryStream body;
  for (const TB7Motion& m : file.motions) {
    Tag(body, m.name, 32);
    body.WriteU32(static_cast<uint32_t>(m.layers.size()));
    for (const TB7Layer& l : m.layers) {
      Tag(body, l.name, 32);
      // Every layer writes 32 records of 32 bytes: frames past 32 are dropped, and missing ones
      // are all zero.
      for (size_t i = 0; i < 32; ++i) {
        uint8_t r[32] = {};
        if (i < l.frames.size()) {
          const TB7Frame& f = l.frames[i];
          StoreU32LE(r, static_cast<uint32_t>(f.time));
          for (int k = 0; k < 4; ++k) Put16(r + 4 + 2 * k, f.src[k]);
          for (int k = 0; k < 4; ++k) Put16(r + 12 + 2 * k, f.rect[k]);
          Put16(r + 20, f.depth);
          StoreU32LE(r + 22, f.colour);
          r[26] = f.type;
          r[27] = f.srcCurve;
          r[28] = f.curve;
          r[29] = f.colourCurve;
          r[30] = f.command;
          r[31] = f.arg;
        }
        body.WriteBuffer(r, sizeof r);
      }
    }
  }
  const std::string packed = Compress(body);
  TMemoryStream out;
  Tag(out, "ABMP7", 8);
  out.WriteU8(static_cast<uint8_t>(file.motions.size()));
  // Header: motion count, a zero byte, the image type, sound count, then the packed length.
  out.WriteU8(0);
  out.WriteU8(file.imageType);
  out.WriteU8(static_cast<uint8_t>(file.sounds.size()));
  out.WriteU32(static_cast<uint32_t>(packed.size()));
  out.WriteBytes(packed);
  out.WriteU32(static_cast<uint32_t>(file.image.size()));
  out.WriteBytes(file.image);
  for (const TB7Sound& s : file.sounds) {
    Tag(out, s.name, 32);
    out.WriteU32(static_cast<uint32_t>(s.data.size()));
    out.WriteBytes(s.data);
  }
  return Bytes(out);
}

std::string MakeTestBmp(int w, int h, uint32_t argb) {
  TMemoryStream out;
  // 54 bytes of headers, 14 for the file and 40 for the info block, then 4 bytes per pixel; every
  // pixel is argb stored little-endian, so row order makes no difference.
  const uint32_t pixels = static_cast<uint32_t>(w * h * 4);
  out.WriteBytes("BM");
  out.WriteU32(54 + pixels);
  out.WriteU32(0);
  out.WriteU32(54);
  out.WriteU32(40);
  out.WriteI32(w);
  out.WriteI32(h);
  out.WriteU16(1);
  out.WriteU16(32);
  out.WriteU32(0);
  out.WriteU32(pixels);
  out.WriteU32(0);
  out.WriteU32(0);
  out.WriteU32(0);
  out.WriteU32(0);
  for (int i = 0; i < w * h; ++i) out.WriteU32(argb);
  return Bytes(out);
}

// Solid squares over 320 x 320: one crossing the shown part in a second
// (the start-up menu's usual banner), one turning and fading, one drifting
// in from beyond the top-left corner and out past the bottom.
std::string MovingSquaresAnimation() {
  TBFile banner;
  banner.width = banner.height = 320;
  banner.motions.resize(1);
  const auto layer = [&](auto frame) {
    TBLayer l;
    // Eleven frames, 0 to 1000 ms every 100 ms. The first square's first two rect values go from
    // 0,0 to 200,150; the second's alpha falls from 255 to 55 as its rotation goes from 0 to 330.
    for (int k = 0; k <= 10; ++k) {
      TBFrame f;
      f.time = k * 100;
      f.kind = 1;
      f.curve = 1;
      frame(k, f);
      if (k == 10) f.command = 1;  // back to the first frame
      l.frames.push_back(f);
    }
    banner.motions[0].layers.push_back(l);
  };
  layer([](int k, TBFrame& f) {
    f.mul = 0x3080C0;
    f.rect = {static_cast<int16_t>(k * 20), static_cast<int16_t>(k * 15), 80, 80};
  });
  layer([](int k, TBFrame& f) {
    f.mul = 0xC04020;
    f.alpha = static_cast<uint8_t>(255 - k * 20);
    f.rotation = static_cast<int16_t>(k * 33);
    f.rect = {static_cast<int16_t>(150 - k * 9), 100, 50, 30};
  });
  layer([](int k, TBFrame& f) {
    f.mul = 0x20E020;
    f.rect = {static_cast<int16_t>(-40 + k * 11), static_cast<int16_t>(-30 + k * 31), 60, 45};
  });
  return WriteABMP(banner);
}

std::string HitRectAnimation(int w, int h, const std::vector<std::string>& motions, int32_t lengthMs) {
  TBFile file;
  file.width = w;
  file.height = h;
  file.length = lengthMs;
  for (const std::string& name : motions) {
    TBMotion m;
    m.name = name;
    // For each motion, a kind 6 layer then a kind 1 layer, each with two frames at 0 and 1000 ms
    // covering w × h.
    for (uint8_t kind : {6, 1}) {
      TBLayer layer;
      for (int32_t t : {0, 1000}) {
        TBFrame f;
        f.time = t;
        f.kind = kind;
        f.rect = {0, 0, static_cast<int16_t>(w), static_cast<int16_t>(h)};
        layer.frames.push_back(f);
      }
      m.layers.push_back(layer);
    }
    file.motions.push_back(m);
  }
  return WriteABMP(file);
}

}  // namespace vnrun::test
