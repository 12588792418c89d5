// The image type: life cycle, transparency, serials, loading hooks, saving,
// clipping, rounding and the alternate-line row plan.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "foundation/stream.h"
#include "graphics/argb8888.h"
#include "image_fixture.h"

namespace vnrun {
namespace {

using testimg::MakeImage;
using testimg::Pixels;
using testimg::Read;

// SetSize fills new pixels with 0, as the check on the last row shows. Transparency comes from
// UpdateTransparent scanning the pixels: after an opaque fill it clears, and one pixel with alpha
// 0xFE is enough to set it again.
TEST(ARGB8888, SizedImageIsClearAndTransparentUntilFilledOpaque) {
  TARGB8888 img(false);
  EXPECT_EQ(img.GetWidth(), 0);
  EXPECT_TRUE(img.IsTransparent());
  img.SetSize(3, 1100);
  EXPECT_EQ(img.ScanLine(1099)[2], 0u);
  EXPECT_TRUE(img.IsTransparent());
  img.FillRect(0, 0, 3, 1100, 0xFF123456u);
  img.UpdateTransparent();
  EXPECT_FALSE(img.IsTransparent());
  img.ScanLine(1099)[2] = 0xFE123456u;  // the last pixel scanned
  img.UpdateTransparent();
  EXPECT_TRUE(img.IsTransparent());

  // Bottom-up rows: the top row is last in memory.
  EXPECT_EQ(img.ScanLine(0), img.Bitmap()->Bits() + 3 * 1099);
  // Adding RowStep to any row pointer reaches the next row down. With 3 pixels per row and row 0
  // at Bits() + 3297, this holds whatever the sign of the step.
  EXPECT_EQ(img.ScanLine(1), img.ScanLine(0) + img.RowStep());
}

// A borrowed bitmap only overrides what size and pixel queries see while it is set. Hooks answer
// in place of the pixel scan.
TEST(ARGB8888, HooksBorrowedBitmapAndAssign) {
  TARGB8888 img(false);
  img.SetSize(2, 2);
  TARGBBitmap frame(5, 4);
  img.SetExternalBitmap(&frame);
  EXPECT_EQ(img.GetWidth(), 5);
  EXPECT_EQ(img.GetHeight(), 4);
  img.SetExternalBitmap(nullptr);
  EXPECT_EQ(img.GetWidth(), 2);  // the owned bitmap is kept underneath

  img.OnIsTransparent = [] { return false; };
  EXPECT_FALSE(img.IsTransparent());
  TARGB8888 copy(false);
  // The copy's 2 x 2 pixels are all 0, yet it reports opaque, so Assign carries over more than the
  // pixels.
  copy.Assign(&img);
  EXPECT_FALSE(copy.IsTransparent());
  EXPECT_EQ(copy.GetWidth(), 2);
  img.Clear();  // drops the hooks
  EXPECT_FALSE(img.OnIsTransparent);
  // Without the hook, the zero pixels make the image transparent again.
  EXPECT_TRUE(img.IsTransparent());
  copy.Assign(&copy);  // assigning itself keeps the pixels
  EXPECT_EQ(copy.GetWidth(), 2);
}

// Listing is chosen per instance by the constructor flag, and the destructor undoes it. Counting
// relative to the earlier value keeps other listed images out of the check.
TEST(ARGB8888, ImageListHoldsListedImagesOnly) {
  const size_t before = GARGBImageList.Count();
  {
    TARGB8888 listed(true), unlisted(false);
    EXPECT_EQ(GARGBImageList.Count(), before + 1);
    EXPECT_TRUE(GARGBImageList.Contains(&listed));
    EXPECT_FALSE(GARGBImageList.Contains(&unlisted));
  }
  EXPECT_EQ(GARGBImageList.Count(), before);
}

// The per-image serial and the shared counter both live in 24 bits. The loop can take up to
// 16,777,215 calls, because other images advance the same counter.
TEST(ARGB8888, SerialsAdvanceAndWrapAt24Bits) {
  TARGB8888 img(false);
  const uint32_t a = img.Serial();
  img.Changed();
  // The mask makes a serial of 0xFFFFFF step to 0.
  EXPECT_EQ(img.Serial(), (a + 1) & 0xFFFFFF);
  // Run the counter up to its last value.
  uint32_t s = ARGBNextSerial();
  while (s != 0xFFFFFF) s = ARGBNextSerial();
  EXPECT_EQ(ARGBNextSerial(), 0u);
}

// The loader picks a decoder from the name's extension, and an unregistered kind succeeds with an
// empty image. A decoder's exception is turned into EARGBLoadError, and the image is emptied.
TEST(ARGB8888, LoadingGoesThroughTheDecoderOfTheExtension) {
  TARGB8888 img(false);
  TMemoryStream stream;
  EXPECT_FALSE(img.LoadFromStream(nullptr, "a.png"));

  // Unknown kinds answer true and leave an empty image.
  img.SetSize(2, 2);
  EXPECT_TRUE(img.LoadFromStream(&stream, "picture.gif"));
  EXPECT_EQ(img.GetWidth(), 0);

  // The decoded 2 x 1 bitmap is opaque black, so the loaded image reports opaque: loading updates
  // transparency.
  ARGBSetDecoder(".TST", [](TStream&) {
    auto b = std::make_unique<TARGBBitmap>(2, 1);
    b->ScanLine(0)[0] = 0xFF000000u;
    b->ScanLine(0)[1] = 0xFF000000u;
    return b;
  });
  // The directory part also holds a dot, but only the last dot of the name counts. ".TsT" matches
  // ".TST", so the lookup ignores case.
  EXPECT_TRUE(img.LoadFromStream(&stream, "Dir.x\\Picture.TsT"));
  EXPECT_EQ(img.GetWidth(), 2);
  EXPECT_FALSE(img.IsTransparent());

  ARGBSetDecoder(".bad", [](TStream&) -> std::unique_ptr<TARGBBitmap> { throw std::runtime_error("broken"); });
  try {
    img.LoadFromStream(&stream, "x.bad");
    FAIL() << "no exception";
  } catch (const EARGBLoadError& e) {
    // "x.bad" + "の読み込みに失敗しました" in Shift-JIS
    EXPECT_EQ(std::string(e.what()),
              "x.bad\x82\xcc\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd");
  }
  // A failed load leaves no pixels, not the 2 x 1 image from before.
  EXPECT_EQ(img.GetWidth(), 0);
  // nullptr removes a registration. The lowercase key relies on the case-free match shown above.
  ARGBSetDecoder(".tst", nullptr);
  ARGBSetDecoder(".bad", nullptr);
}

TEST(ARGB8888, SavesA32BitBottomUpBmpAndHashesTopRowFirst) {
  auto img = MakeImage(2, 2, {0x11223344u, 0x55667788u, 0x99AABBCCu, 0xDDEEFF00u});
  TMemoryStream out;
  ASSERT_TRUE(img->SaveToStream(&out));
  // 54 header bytes plus 2 x 2 pixels at 4 bytes each. Rows of 8 bytes need no padding.
  ASSERT_EQ(out.Size(), 54 + 16);
  std::vector<uint8_t> bytes(70);
  out.Seek(0, TSeekOrigin::Begin);
  out.Read(bytes.data(), bytes.size());
  EXPECT_EQ(bytes[0], 'B');
  EXPECT_EQ(LoadU32LE(&bytes[18]), 2u);
  EXPECT_EQ(LoadU32LE(&bytes[22]), 2u);
  // The file is written at 32 bits per pixel, with no conversion to 24.
  EXPECT_EQ(LoadU16LE(&bytes[28]), 32u);
  EXPECT_EQ(LoadU32LE(&bytes[54]), 0x99AABBCCu);  // bottom row first
  // The top row comes 8 bytes later, one row of two pixels.
  EXPECT_EQ(LoadU32LE(&bytes[62]), 0x11223344u);

  TARGB8888 empty(false);
  EXPECT_FALSE(empty.SaveToStream(&out));
  EXPECT_EQ(empty.PixelHash(), "");
  // SHA-256 of 44 33 22 11 88 77 66 55 CC BB AA 99 00 FF EE DD.
  EXPECT_EQ(img->PixelHash(), "47A0E15BD5D745461BCD182688706A2E402C7DDCB1EA699D7F1A0F56AB96F57B");
}

TEST(ARGB8888, RoundingAndPixelQueries) {
  // The last rows are where x + 0.5 is not exact in single precision.
  const std::pair<float, int> cases[] = {{0.5f, 1},
                                         {-0.5f, -1},
                                         {1.5f, 2},
                                         {0.49f, 0},
                                         {-1.5f, -2},
                                         {2.4f, 2},
                                         {0.49999997f, 0},
                                         {-0.49999997f, 0},
                                         {8388609.0f, 8388609},
                                         {-8388609.0f, -8388609}};
  // Adding 0.5 first would fail here. 0.49999997f + 0.5f rounds to 1.0f, and 8388609.0f + 0.5f
  // rounds to 8388610.0f, since floats above 2^23 are whole numbers.
  for (auto [x, want] : cases) EXPECT_EQ(ARGBRoundHalfAway(x), want) << x;
  EXPECT_EQ(ARGBRoundHalfAway(1e20f), 1 << 30);  // saturates instead of overflowing

  auto img = MakeImage(2, 2, {1, 2, 3, 4});
  // Both coordinates round: (0.6, 1.4) becomes (1, 1), the fourth value in top-row-first order.
  EXPECT_EQ(img->GetPixel(0.6f, 1.4f), 4u);
  // -0.6 rounds to column -1, outside, which reads as 0.
  EXPECT_EQ(img->GetPixel(-0.6f, 0), 0u);
  EXPECT_EQ(img->GetPixel(1.5f, 0), 0u);  // rounds to column 2, outside

  EXPECT_EQ(ARGBSwapRB(0x11223344u), 0x11443322u);
  // Each byte saturates on its own: 0x80 + 0x80 and 0xF0 + 0x20 cap at 0xFF, while 01 + 03 and 02
  // + 04 stay exact.
  EXPECT_EQ(ARGBAddSat(0x80F00102u, 0x80200304u), 0xFFFF0406u);
  EXPECT_EQ(ARGBLerp(0x00000000u, 0xFFFFFFFFu, 128), 0x80808080u);
}

// ClipBlit rewrites its six arguments in place and returns true when nothing is left to draw.
TEST(ARGB8888, ClipBlitCases) {
  auto src = MakeImage(10, 10, Pixels(100));
  auto dst = MakeImage(20, 5, Pixels(100));
  struct Case {
    int dx, dy, sl, st, sr, sb;
    bool nothing;
    int wdx, wdy, wsl, wst, wsr, wsb;
  };
  // Worked case: a destination at (-3, -2) trims 3 columns and 2 rows from the source. The
  // destination's 5 rows then cap the source bottom at 2 + 5 = 7. A source left of -4 moves the
  // destination right by 4, from 2 to 6.
  const Case cases[] = {
      {0, 0, 0, 0, 10, 10, false, 0, 0, 0, 0, 10, 5},    // cut at the destination bottom
      {-3, -2, 0, 0, 10, 10, false, 0, 0, 3, 2, 10, 7},  // negative destination point
      {2, 1, -4, 0, 10, 10, false, 6, 1, 0, 0, 10, 4},   // negative source left
      {0, 0, 10, 10, 0, 0, false, 0, 0, 0, 0, 10, 5},    // reversed source rectangle
      {15, 0, 0, 0, 10, 10, false, 15, 0, 0, 0, 5, 5},   // cut at the destination right
      {21, 0, 0, 0, 10, 10, true, 0, 0, 0, 0, 0, 0},     // beyond the destination
      {-10, 0, 0, 0, 10, 10, true, 0, 0, 0, 0, 0, 0},    // ends at column 0
      {0, 0, 3, 3, 3, 8, true, 0, 0, 0, 0, 0, 0},        // empty source
      {0, 0, 11, 0, 12, 5, true, 0, 0, 0, 0, 0, 0},      // source outside its image
  };
  for (const Case& c : cases) {
    // Fresh copies for each case, because the call overwrites them.
    int dx = c.dx, dy = c.dy, sl = c.sl, st = c.st, sr = c.sr, sb = c.sb;
    const bool nothing = src->ClipBlit(dst.get(), dx, dy, sl, st, sr, sb);
    EXPECT_EQ(nothing, c.nothing) << c.dx << "," << c.dy << " " << c.sl << "," << c.st << "," << c.sr << "," << c.sb;
    if (!c.nothing && !nothing) {
      EXPECT_EQ((std::vector<int>{dx, dy, sl, st, sr, sb}),
                (std::vector<int>{c.wdx, c.wdy, c.wsl, c.wst, c.wsr, c.wsb}));
    }
  }

  int x1 = 8, y1 = 9, x2 = -2, y2 = 3;
  // The corners are ordered and clipped to the 10 x 10 image: x2 = -2 becomes 0, giving (0, 3, 8,
  // 9). A true result means nothing remains, as for columns 11 to 12.
  EXPECT_FALSE(src->NormaliseRect(x1, y1, x2, y2));
  EXPECT_EQ((std::vector<int>{x1, y1, x2, y2}), (std::vector<int>{0, 3, 8, 9}));
  x1 = 11, y1 = 0, x2 = 12, y2 = 5;
  EXPECT_TRUE(src->NormaliseRect(x1, y1, x2, y2));
}

// The destination spans 20 pixels for 10 source pixels. Cutting the 10 destination pixels left of
// 0 removes 10 x 0.5 = 5 source pixels. In the integer form, 40 cut to 20 halves the source from
// 10 to 5.
TEST(ARGB8888, ClipStretchMovesTheSourceInProportion) {
  auto src = MakeImage(10, 10, Pixels(100));
  auto dst = MakeImage(20, 20, Pixels(400));
  float dL = -10, dT = 0, dR = 10, dB = 20, sL = 0, sT = 0, sR = 10, sB = 10;
  ASSERT_FALSE(src->ClipStretch(dst.get(), dL, dT, dR, dB, sL, sT, sR, sB));
  EXPECT_FLOAT_EQ(dL, 0);
  EXPECT_FLOAT_EQ(sL, 5);
  EXPECT_FLOAT_EQ(sR, 10);
  int iL = 0, iT = 0, iR = 40, iB = 20, jL = 0, jT = 0, jR = 10, jB = 10;
  ASSERT_FALSE(src->ClipStretchRect(dst.get(), iL, iT, iR, iB, jL, jT, jR, jB));
  EXPECT_EQ(iR, 20);
  EXPECT_EQ(jR, 5);
  float a = 0, b = 0, c = 0.5f, d = 20, e = 0, f = 0, g = 10, h = 10;
  EXPECT_TRUE(src->ClipStretch(dst.get(), a, b, c, d, e, f, g, h));  // destination below one pixel wide
}

TEST(ARGB8888, SpansAndComposeOverColour) {
  auto img = MakeImage(3, 2, {1, 2, 3, 4, 5, 6});
  // Out-of-range rows are clamped to the image's two rows.
  img->ResetSpans(-5, 99);
  ASSERT_EQ(img->SpanRowCount(), 2);
  img->Spans()[1].XMin = 0;
  img->ResetSpans(1, 1);
  // Reset marks a row by XMin above XMax, wiping the edit made above.
  EXPECT_EQ(img->Spans()[1].XMin, 16777215.0f);
  EXPECT_EQ(img->Spans()[1].XMax, -1.0f);

  // The pixels move by (1, -1): row 0 columns 1 and 2 take 4 and 5 from row 1. Every place no
  // source pixel reaches takes the colour.
  img->ComposeOverColour(1, -1, 0xFF00FF00u);
  EXPECT_EQ(Read(*img), (Pixels{0xFF00FF00u, 4, 5, 0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u}));
}

// The scope turns alternate-line mode on, and the parity picks odd or even rows. ARGBPlanRows(top,
// height) gives First relative to top, then Count and Step. For top 10, height 10 and parity 1,
// the first odd row is 11, so First is 1 and 5 rows follow at step 2.
TEST(ARGB8888, AlternateLineRowPlans) {
  TARGBAlternateLineScope on(true);
  GARGBFieldParity = 1;
  TARGBRowPlan p = ARGBPlanRows(10, 10);  // rows 11, 13, 15, 17, 19
  EXPECT_EQ(p.First, 1);
  EXPECT_EQ(p.Count, 5);
  EXPECT_EQ(p.Step, 2);
  GARGBFieldParity = 0;
  p = ARGBPlanRows(10, 10);  // rows 10, 12, 14, 16, 18
  EXPECT_EQ(p.First, 0);
  EXPECT_EQ(p.Count, 5);
  // Row 11 alone is odd, so parity 0 leaves nothing.
  p = ARGBPlanRows(11, 1);  // nothing of this field
  EXPECT_EQ(p.Count, 0);
  ARGBToggleFieldParity();
  EXPECT_EQ(GARGBFieldParity, 1);
  ARGBToggleFieldParity();
  // Two toggles restore parity 0 for later tests.
  EXPECT_EQ(GARGBFieldParity, 0);
}

}  // namespace
}  // namespace vnrun

namespace vnrun {
namespace {

// Decoded output is RGB, so the 0xC0 byte of the ARGB value comes out first as red. The tolerance
// of 3 allows for lossy coding.
TEST(ARGB8888, JpegOutputDecodesToTheColours) {
  auto img = testimg::Uniform(16, 8, 0x00C08040u);  // alpha is dropped
  TMemoryStream out;
  ASSERT_TRUE(img->SaveJpegToStream(&out, 90));
  std::vector<uint8_t> bytes(static_cast<size_t>(out.Size()));
  out.Seek(0, TSeekOrigin::Begin);
  out.Read(bytes.data(), bytes.size());

  jpeg_decompress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), bytes.size());
  ASSERT_EQ(jpeg_read_header(&info, TRUE), JPEG_HEADER_OK);
  jpeg_start_decompress(&info);
  EXPECT_EQ(info.output_width, 16u);
  EXPECT_EQ(info.output_height, 8u);
  std::vector<uint8_t> row(16 * 3);
  JSAMPROW p = row.data();
  jpeg_read_scanlines(&info, &p, 1);
  EXPECT_NEAR(row[0], 0xC0, 3);
  EXPECT_NEAR(row[1], 0x80, 3);
  EXPECT_NEAR(row[2], 0x40, 3);
  // Abort rather than finish, because seven of the eight rows were never read.
  jpeg_abort_decompress(&info);
  jpeg_destroy_decompress(&info);

  TARGB8888 empty(false);
  EXPECT_FALSE(empty.SaveJpegToStream(&out, 90));
}

// DrawText splits the string into Shift-JIS characters, a lead byte taking the next byte. Each
// character is measured, drawn, and then advanced by width, or by height when vertical. A slot
// that is out of range, or measures 0 x 0, falls back to slot 0.
TEST(ARGB8888, DrawTextWalksShiftJisCharactersAndFallsBackToSlotZero) {
  struct Call {
    int slot, x, y;
    std::string ch;
  };
  std::vector<Call> calls;
  TARGBFontHooks hooks;
  // Slot 3 knows only ASCII; slot 0 measures everything 10 x 12.
  hooks.TextExtent = [](int slot, const std::string& text, int, int, bool, int& w, int& h) {
    const bool known = slot == 0 || static_cast<unsigned char>(text[0]) < 0x80;
    w = known ? 10 * static_cast<int>(text.size()) : 0;
    h = known ? 12 : 0;
  };
  hooks.DrawGlyph = [&](TARGB8888&, int slot, int x, int y, const std::string& ch, int, int, uint32_t, bool) {
    calls.push_back({slot, x, y, ch});
  };
  ARGBSetFontHooks(hooks);
  auto img = testimg::Uniform(4, 4, 0u);
  // "A", the two-byte character 0x82 0xA0, and a lone lead byte at the end.
  img->DrawText(5, 7, std::string("A\x82\xA0\x83", 4), 16, 16, 0xFFFFFFFFu, 9, false);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].slot, 0);  // slot 9 is out of range: slot 0
  EXPECT_EQ(calls[1].ch, std::string("\x82\xA0"));
  // 5 + 10, the width of "A".
  EXPECT_EQ(calls[1].x, 15);
  // 15 + 20, the width of the two-byte character.
  EXPECT_EQ(calls[2].x, 35);
  calls.clear();
  img->DrawText(0, 0, std::string("A\x82\xA0", 3), 16, 16, 0xFFFFFFFFu, 3, true);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].slot, 3);
  EXPECT_EQ(calls[1].slot, 0);  // measured 0 x 0 by slot 3
  EXPECT_EQ(calls[1].y, 12);    // vertical text advances by height
  int w = 0, h = 0;
  // Measuring uses the same fallback: slot 3 gives 0 x 0, so slot 0's 20 is returned.
  img->MeasureText(std::string("\x82\xA0", 2), 16, 16, 3, false, w, h);
  EXPECT_EQ(w, 20);
  // Hooks are global, so clearing them keeps later tests unaffected.
  ARGBSetFontHooks({});
}

}  // namespace
}  // namespace vnrun
