// Quad, scaled and filter operations with arbitrary geometry, clip rows and
// amounts (as animation data and scripts hand them over): never a read or
// write outside an image, never undefined arithmetic.
#include <cstdint>
#include <cstring>

#include "graphics/argb8888.h"

using namespace vnrun;

namespace {

// Hands out fuzz input as typed values in read order; once the input runs out every byte reads as
// 0, so a short input still reaches every call below, with zeros.
class TReader {
 public:
  TReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint32_t U32() {
    uint32_t v = 0;
    // Little-endian: input bytes 01 02 03 04 give 0x04030201.
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Byte()) << (8 * i);
    return v;
  }
  // Past the end it returns 0 and leaves the position where it is.
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  int Int() { return static_cast<int32_t>(U32()); }
  // Mostly small coordinates, sometimes any float bit pattern.
  float Coord() {
    const uint8_t kind = Byte();
    // 200 of the 256 kind values take this branch: the low 16 bits as a signed value divided by
    // 64. For example, 0x0100 gives 4.0, and the range is -512 to just under 512.
    if (kind < 200) return static_cast<int16_t>(U32() & 0xFFFF) / 256.0f * 4.0f;
    // Otherwise the raw bits become the float, so NaN, infinities and huge values all occur.
    const uint32_t bits = U32();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  int Clip() {
    const uint8_t kind = Byte();
    // Mostly a small row from -16 to 239; otherwise any int.
    return kind < 220 ? static_cast<int>(Byte()) - 16 : Int();
  }

 private:
  const uint8_t* data_;
  size_t size_, pos_ = 0;
};

void Fill(TARGB8888& img, TReader& r) {
  // Each pixel is seed * (y * 131 + x + 1), wrapping in 32 bits; seed 0 makes every pixel 0.
  const uint32_t seed = r.U32();
  for (int y = 0; y < img.GetHeight(); ++y)
    for (int x = 0; x < img.GetWidth(); ++x) img.ScanLine(y)[x] = seed * (uint32_t(y) * 131 + uint32_t(x) + 1);
  img.UpdateTransparent();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TReader r(data, size);
  TARGB8888 src(false), second(false), dst(false);
  // The modulo plus 1 keeps every side between 1 and 40, or 1 and 64 for dst, never 0.
  src.SetSize(1 + r.Byte() % 40, 1 + r.Byte() % 40);
  second.SetSize(1 + r.Byte() % 40, 1 + r.Byte() % 40);
  dst.SetSize(1 + r.Byte() % 64, 1 + r.Byte() % 64);
  Fill(src, r);
  Fill(second, r);
  Fill(dst, r);
  TARGBQuad q;
  for (int i = 0; i < 4; ++i) {
    q.x[i] = r.Coord();
    q.y[i] = r.Coord();
    q.u[i] = r.Coord();
    q.v[i] = r.Coord();
    q.u2[i] = r.Coord();
    q.v2[i] = r.Coord();
  }
  const uint32_t add = r.U32(), mul = r.U32();
  // The conditional reads its test byte first. An odd byte takes amount from one more byte (0 to
  // 255); an even byte takes any int.
  const int opacity = r.Byte(), amount = r.Byte() % 2 ? r.Byte() : r.Int();
  const TBlendMode mode{r.Byte()};
  GARGBAlternateLine = r.Byte() & 1;
  GARGBFieldParity = r.Byte() & 1;
  const int clipTop = r.Clip(), clipBottom = r.Clip();
  src.DrawQuad(&dst, q, add, mul, opacity, mode, clipTop, clipBottom);
  src.DrawQuadCrossfade(&dst, &second, q, add, mul, opacity, amount, mode, clipTop, clipBottom);
  src.DrawQuadRule(&dst, &second, q, add, mul, opacity, amount, r.Int(), mode, clipTop, clipBottom);
  src.DrawQuadMasked(&dst, &second, q, add, mul, opacity, amount, mode, clipTop, clipBottom);
  dst.FillQuad(q, add, mul, opacity, mode, clipTop, clipBottom);
  src.DrawScaled(&dst, add, q.x[0], q.y[0], q.x[2], q.y[2], q.u[0], q.v[0], q.u[2], q.v[2], mul, opacity, mode, clipTop,
                 clipBottom);
  // Cleared so that the calls below run with it off, whatever the input set.
  GARGBAlternateLine = 0;

  // The language leaves the order of these argument reads unspecified. Each value lies in -99..99
  // or -59..59.
  src.StretchCopy(&dst, r.Int() % 100, r.Int() % 100, r.Int() % 100, r.Int() % 100, r.Int() % 60, r.Int() % 60,
                  r.Int() % 60, r.Int() % 60);
  src.ShrinkDraw(&dst, r.Int() % 100, r.Int() % 100, r.Int() % 100, r.Int() % 100, r.Int() % 60, r.Int() % 60,
                 r.Int() % 60, r.Int() % 60);
  // 256 byte values over 10 cases: cases 0 to 5 get 26 values each, and cases 6 to 9 get 25.
  switch (r.Byte() % 10) {
    case 0:
      src.Zoom(r.Int(), r.Int(), r.Coord(), r.Coord());
      break;
    case 1:
      src.Zoom2(r.Int(), r.Int(), r.Coord(), r.Coord());
      break;
    case 2:
      src.Stretch(r.Int(), r.Int(), r.Int(), r.Int());
      break;
    case 3:
      src.Blur(r.Int() % 300, r.Int() % 300);
      break;
    case 4:
      src.Bright(r.Coord(), r.Coord());
      break;
    case 5:
      src.Gamma(r.Coord());
      break;
    case 6:
      src.LinearLut(r.Int(), r.Int(), r.Int(), r.Int());
      break;
    case 7:
      src.ColorFilter(r.U32(), r.Byte() % 9);
      break;
    case 8:
      src.Chroma(r.Coord());
      break;
    case 9:
      src.Mirror(r.Byte() & 1, r.Byte() & 1);
      break;
  }
  return 0;
}
