// Writing layered-animation files (".b") for tests, in every version the
// reader accepts. The engine itself never writes them; the writer lays the
// bytes out field by field on its own, so tests check the layout both ways.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vnrun::test {

// One key frame, every field at its reset value. Bytes() gives the 92-byte
// record; the 57-byte layers take its first 57 bytes.
struct TBFrame {
  int32_t time = 0;
  uint8_t kind = 0, blend = 0, image = 0, image2 = 0;
  std::array<int16_t, 4> src{};
  int32_t imageTime = 0, imageTime2 = 0;
  std::array<int16_t, 4> rect{0, 0, 100, 100};  // x, y, then size or scale
  int16_t depth = 0, rotation = 0;
  uint32_t add = 0, mul = 0xFFFFFF;
  uint8_t alpha = 255, srcCurve = 0, srcStrength = 100, srcAnchor = 0;
  uint8_t curve = 0, strength = 100, anchor = 0, colourCurve = 0;
  uint8_t command = 0;
  std::array<uint8_t, 4> args{};
  uint8_t alpha2 = 255, rule2 = 0, colourStrength = 100, timeCurve = 1, timeStrength = 100;
  uint8_t indexCurve = 0, indexStrength = 100;
  std::array<int16_t, 4> src2{};
  int16_t angle2 = 0, angle3 = 0;
  uint8_t factor = 100;

  std::array<uint8_t, 92> Bytes() const;
};

struct TBLayer {
  std::string name = "Layer0";
  uint8_t flag = 0;
  std::vector<TBFrame> frames;
};

struct TBMotion {
  std::string name = "Motion0";
  std::vector<TBLayer> layers;
};

// An image- or sound-bank entry; data empty = an entry without data.
struct TBEntry {
  std::string name;
  std::string secondName;  // written only by the "...dat11" records
  uint8_t type = 0;
  std::string data;
};

struct TBFile {
  int version = 12;       // "abmp10", "abmp11", "abmp12"
  int layerVersion = 14;  // "ablayer10" .. "ablayer14"
  int entryVersion = 11;  // "abimgdat10"/"absnddat10" or the 11 forms
  std::string name = "data";
  int32_t width = 640, height = 480;
  int32_t length = 0, loopStart = 0;  // "abdata11" and later; "abdata12"
  std::string secondName;             // "abdata11" and later
  std::vector<TBMotion> motions;
  std::vector<TBEntry> images, sounds;
};

// The whole file. The data block is byte-pair compressed.
std::string WriteABMP(const TBFile& file);
// A w x h animation of length lengthMs whose motions are each a hit
// rectangle over the whole picture and a solid one.
std::string HitRectAnimation(int w, int h, const std::vector<std::string>& motions, int32_t lengthMs = 0);
// A second's loop over 320 x 320 of solid squares: one crossing the picture,
// one turning and fading, one coming in from beyond the top-left corner.
std::string MovingSquaresAnimation();
// Just the data block (tag, length, compressed body), for fuzz seeds.
std::string WriteABMPDataBlock(const TBFile& file);

// ---- the old "ABMP7" form ----
struct TB7Frame {
  int32_t time = 0;
  std::array<int16_t, 4> src{};
  std::array<int16_t, 4> rect{};
  int16_t depth = 0;
  uint32_t colour = 0xFF000000u;  // ARGB; alpha becomes the frame's alpha
  uint8_t type = 1;               // old kind-and-blend byte
  uint8_t srcCurve = 0, curve = 0, colourCurve = 0, command = 0, arg = 0;
};

struct TB7Layer {
  std::string name = "Layer0";
  std::vector<TB7Frame> frames;  // at most 32; the rest are written zero
};

struct TB7Motion {
  std::string name = "Motion0";
  std::vector<TB7Layer> layers;
};

struct TB7Sound {
  std::string name;
  std::string data;
};

struct TB7File {
  std::vector<TB7Motion> motions;
  uint8_t imageType = 0;
  std::string image;
  std::vector<TB7Sound> sounds;
};

std::string WriteABMP7(const TB7File& file);

// A 32-bit bottom-up BMP of w x h pixels of one colour (tests decode it
// with a small reader of their own).
std::string MakeTestBmp(int w, int h, uint32_t argb);

}  // namespace vnrun::test
