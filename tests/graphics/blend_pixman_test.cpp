// Modes 2 to 9 on opaque destinations against pixman, an independent
// compositor, colour channels only. Our arithmetic replaces division by 255
// with shifts (the mix factor is ((255 - a) >> 1) / 128 instead of
// (255 - a) / 255, products are >> 8) and pixman works on premultiplied
// pixels, so the two may differ by a few levels; the tolerance below is
// that bound: at most 2 levels from the mix factor, 1 from each >> 8 product
// and 1 from premultiplying the source.
#ifdef VNRUN_HAVE_PIXMAN

#include <gtest/gtest.h>
#include <pixman.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "graphics/argb8888.h"
#include "graphics/blend.h"
#include "image_fixture.h"

namespace vnrun {
namespace {

constexpr int kTolerance = 4;

uint32_t Premultiply(uint32_t p) {
  const uint32_t a = p >> 24;
  uint32_t out = a << 24;
  for (int c = 0; c < 3; ++c) out |= ((((p >> (8 * c)) & 255) * a + 127) / 255) << (8 * c);
  return out;
}

uint32_t Invert(uint32_t p) { return (p & 0xFF000000u) | (~p & 0x00FFFFFFu); }

// Composites src over dst with pixman (premultiplied source, opaque dst).
std::vector<uint32_t> PixmanComposite(pixman_op_t op, const std::vector<uint32_t>& src, std::vector<uint32_t> dst,
                                      int w, int h) {
  std::vector<uint32_t> pre(src.size());
  std::transform(src.begin(), src.end(), pre.begin(), Premultiply);
  pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, pre.data(), w * 4);
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, dst.data(), w * 4);
  pixman_image_composite32(op, s, nullptr, d, 0, 0, 0, 0, 0, 0, w, h);
  pixman_image_unref(s);
  pixman_image_unref(d);
  return dst;
}

class PixmanTest : public testimg::LevelTest {};

TEST_P(PixmanTest, ModesTwoToNineAgreeOnOpaqueDestinations) {
  const int w = 64, h = 16;
  std::mt19937 rng(99);
  std::vector<uint32_t> src(w * h), dst(w * h);
  for (int i = 0; i < w * h; ++i) {
    src[i] = rng();
    if (i % 7 == 0) src[i] |= 0xFF000000u;
    if (i % 11 == 0) src[i] &= 0x00FFFFFFu;
    dst[i] = rng() | 0xFF000000u;
  }
  struct Case {
    int mode;
    pixman_op_t op;
  };
  const Case cases[] = {{2, PIXMAN_OP_OVER},       {3, PIXMAN_OP_SCREEN},  {4, PIXMAN_OP_MULTIPLY},
                        {5, PIXMAN_OP_DIFFERENCE}, {6, PIXMAN_OP_LIGHTEN}, {7, PIXMAN_OP_DARKEN},
                        {8, PIXMAN_OP_ADD},        {9, PIXMAN_OP_ADD}};
  auto s = testimg::MakeImage(w, h, src);
  for (const Case& c : cases) {
    auto d = testimg::MakeImage(w, h, dst);
    s->Draw(d.get(), 0, 0, 0, 0, 0, w, h, 0xFFFFFF, 255, static_cast<TBlendMode>(c.mode), 0, kARGBAllRows);
    const std::vector<uint32_t> ours = testimg::Read(*d);
    std::vector<uint32_t> theirs;
    if (c.mode == 9) {
      // pixman has no subtract: d - p = 255 - ((255 - d) + p).
      std::vector<uint32_t> inv(dst.size());
      std::transform(dst.begin(), dst.end(), inv.begin(), Invert);
      theirs = PixmanComposite(c.op, src, inv, w, h);
      std::transform(theirs.begin(), theirs.end(), theirs.begin(), Invert);
    } else {
      theirs = PixmanComposite(c.op, src, dst, w, h);
    }
    int worst = 0;
    for (int i = 0; i < w * h; ++i)
      for (int ch = 0; ch < 3; ++ch) {
        const int a = static_cast<int>((ours[i] >> (8 * ch)) & 255),
                  b = static_cast<int>((theirs[i] >> (8 * ch)) & 255);
        worst = std::max(worst, std::abs(a - b));
        ASSERT_LE(std::abs(a - b), kTolerance) << "mode " << c.mode << " pixel " << i << std::hex << " src " << src[i]
                                               << " dst " << dst[i] << " ours " << ours[i] << " pixman " << theirs[i];
      }
    RecordProperty("worst_mode_" + std::to_string(c.mode), worst);
  }
}

VNRUN_INSTANTIATE_LEVELS(PixmanTest);

}  // namespace
}  // namespace vnrun

#endif  // VNRUN_HAVE_PIXMAN
