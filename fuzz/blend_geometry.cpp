// Drives the 1:1 draws, fills, transition blends, alpha operations and the
// surface conversion with arbitrary sizes, rectangles (NaN and huge floats
// included), modes and SIMD levels: every call must stay inside its images.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "graphics/argb8888.h"
#include "graphics/blend.h"
#include "graphics/cpu_dispatch.h"
#include "graphics/surface_convert.h"

using namespace vnrun;

namespace {

// Hands out the fuzzer's bytes in order; once n reaches zero every Byte call returns 0, so later
// values are built from zeros and the main loop stops.
struct TReader {
  const uint8_t* p;
  size_t n;
  // Little-endian: bytes 01 02 03 04 give 0x04030201, and bytes past the end read as zero.
  uint32_t U32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Byte()) << (8 * i);
    return v;
  }
  uint8_t Byte() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  // The low three bits pick the shape: a small signed value (-128..127), a value just under
  // INT_MAX, one just over INT_MIN, or in the other five cases a 16-bit value divided by 64
  // (-512..511; 0xFFC0 is -64 and gives -1).
  int Int() {
    switch (Byte() & 7) {
      case 0:
        return static_cast<int8_t>(Byte());
      case 1:
        return std::numeric_limits<int>::max() - Byte();
      case 2:
        return std::numeric_limits<int>::min() + Byte();
      default:
        return static_cast<int>(static_cast<int16_t>(U32() & 0xFFFF)) / 64;
    }
  }
  // Gives NaN, plus or minus 1e30, +infinity, or a 16-bit value over 256 (0x0180 is 384 and gives
  // 1.5).
  float Float() {
    switch (Byte() & 7) {
      case 0:
        return std::numeric_limits<float>::quiet_NaN();
      case 1:
        return (Byte() & 1) ? 1e30f : -1e30f;
      case 2:
        return std::numeric_limits<float>::infinity();
      default:
        return static_cast<float>(static_cast<int16_t>(U32() & 0xFFFF)) / 256.0f;
    }
  }
};

void Fill(TARGB8888& img, TReader& r) {
  const uint32_t seed = r.U32();
  // Xorshift from a zero state stays zero, so the seed is made odd to keep the pixels varied.
  uint32_t x = seed | 1;
  for (int y = 0; y < img.GetHeight(); ++y)
    for (int i = 0; i < img.GetWidth(); ++i) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      img.ScanLine(y)[i] = x;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TReader r{data, size};
  // Byte % 3 takes one of the first three SIMD levels for the whole input.
  TSimdLevelScope level(static_cast<TSimdLevel>(r.Byte() % 3));
  TARGB8888 a(false), b(false);
  // Sizes run 0..39, so empty images are reached.
  a.SetSize(r.Byte() % 40, r.Byte() % 40);
  b.SetSize(r.Byte() % 40, r.Byte() % 40);
  Fill(a, r);
  Fill(b, r);
  GARGBAlternateLine = r.Byte() & 1;
  GARGBFieldParity = r.Byte() & 1;
  // Each pass takes at least three bytes for the selectors, so the loop ends once input runs out.
  while (r.n) {
    // dst and src can be the same image, which makes source and target overlap.
    TARGB8888* dst = (r.Byte() & 1) ? &a : &b;
    const TARGB8888* src = (r.Byte() & 1) ? &a : &b;
    switch (r.Byte() % 11) {
      case 0:
        src->Draw(dst, r.U32(), r.Float(), r.Float(), r.Float(), r.Float(), r.Float(), r.Float(), r.U32(), r.Int(),
                  TBlendMode{r.Byte()}, r.Int(), r.Int());
        break;
      case 1:
        dst->FillRectMode(r.U32(), TBlendMode{r.Byte()}, r.Float(), r.Float(), r.Float(), r.Float(), r.Int(), r.Int());
        break;
      case 2:
        dst->FillRectColoured(r.U32(), r.U32(), r.Float(), r.Float(), r.Float(), r.Float(), r.Int(),
                              TBlendMode{r.Byte()}, r.Int(), r.Int());
        break;
      case 3:
        src->CrossfadeTo(dst, &b, r.Int(), r.Int(), r.Int(), r.Int(), r.Int(), r.Int(), r.Int());
        break;
      case 4:
        src->RuleDissolveTo(dst, &a, r.Int(), r.Int(), r.Int(), r.Int(), r.Int(), r.Int(), r.Int(), r.Int());
        break;
      case 5:
        src->DrawRule(dst, r.Int(), r.Int(), r.Int(), r.Int(), r.Int(), r.Int(), 0, 0, r.Int(), r.Int(),
                      TBlendMode{r.Byte()}, r.Int(), r.Int());
        break;
      case 6:
        src->ColourBlendTo(dst, r.Int(), r.Int(), r.Int(), r.Int(), r.U32(), TBlendMode{r.Byte()});
        break;
      case 7:
        src->AverageTo(dst, r.Int(), r.Int(), r.Int(), r.Int(), r.Int(), r.Int());
        break;
      case 8:
        dst->SetAlphaRect(r.Int(), r.Int(), r.Int(), r.Int(), r.Int());
        break;
      case 9:
        dst->CopyBlueToAlpha(src);
        break;
      default: {
        // A depth of 15 is 16 bits with a 5-bit green mask, and 16 has a 6-bit one. Pitch is
        // always width times 4, enough for every depth, and an empty buffer is passed as null
        // Bits.
        static const int kDepths[] = {32, 24, 16, 15, 8};
        const int depth = kDepths[r.Byte() % 5];
        TSurfaceDesc desc;
        desc.Width = r.Byte() % 40;
        desc.Height = r.Byte() % 40;
        desc.Format.BitCount = depth == 15 ? 16 : depth;
        desc.Format.GMask = depth == 16 ? 0x07E0 : 0x03E0;
        desc.Pitch = desc.Width * 4;
        std::vector<uint8_t> mem(static_cast<size_t>(desc.Pitch) * desc.Height);
        desc.Bits = mem.empty() ? nullptr : mem.data();
        ARGBConvertSurfaceRows(src, desc, r.Int(), r.Int(), r.Int(), r.Int(), r.Int(), r.Int());
        break;
      }
    }
  }
  // These are globals, so they are reset for the next input.
  GARGBAlternateLine = 0;
  GARGBFieldParity = 0;
  return 0;
}
