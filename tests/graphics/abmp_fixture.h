// Shared set-up of the animation tests: a small reader for the 32-bit BMP
// files the test writer makes (so the fixtures need no image library), and a
// clean motion-data cache for every test. The BMP reader is swapped in for
// the test only: the standard one comes back at its end, so the image tests
// that run after it in the same process read real BMP files.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/stream.h"
#include "graphics/abmp_data.h"
#include "graphics/animation_bmp.h"
#include "graphics/argb8888.h"
#include "graphics/image_loading.h"
#include "support/abmp_writer.h"

namespace vnrun::testanim {

inline std::unique_ptr<TARGBBitmap> ReadTestBmp(TStream& s) {
  uint8_t h[54];
  s.ReadBuffer(h, sizeof h);
  if (h[0] != 'B' || h[1] != 'M' || LoadU16LE(h + 28) != 32) throw std::runtime_error("not a test bmp");
  const int w = static_cast<int>(LoadU32LE(h + 18)), ht = static_cast<int>(LoadU32LE(h + 22));
  if (w <= 0 || ht <= 0 || static_cast<int64_t>(w) * ht * 4 > s.Remaining()) throw std::runtime_error("bad size");
  auto b = std::make_unique<TARGBBitmap>(w, ht);
  for (int y = ht - 1; y >= 0; --y)
    for (int x = 0; x < w; ++x) b->ScanLine(y)[x] = s.ReadU32();
  return b;
}

class AnimationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ARGBSetDecoder(".bmp", ReadTestBmp);
    MotionDataManager().Clear();
  }
  void TearDown() override {
    MotionDataManager().Clear();
    for (auto& [extension, decoder] : ARGBStandardDecoders())
      if (extension == ".bmp") ARGBSetDecoder(extension, decoder);
  }

  static bool Load(TAnimationBMP& a, const std::string& bytes, const std::string& name = "test.b") {
    TMemoryStream s(bytes.data(), bytes.size());
    return a.LoadFromStream(&s, name);
  }
};

// A frame at time t of the given kind.
inline test::TBFrame Frame(int32_t t, uint8_t kind = 2) {
  test::TBFrame f;
  f.time = t;
  f.kind = kind;
  f.blend = 1;
  return f;
}

}  // namespace vnrun::testanim
