/*
 * Loads pictures built by the test encoders through TARGB8888::LoadFromStream and checks the
 * decoded pixels. A table of PNG, JPEG, BMP and .argb cases allows a small tolerance only for
 * lossy JPEG. Broken files must throw the loader's error with a fixed message and leave the image
 * empty. Rejected JPEG data is reported once and still returns true. Further tests cover name
 * handling, empty containers, the green mask merge, entries inside a larger stream, and the
 * callbacks of TJpegLoader.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/stream.h"
#include "graphics/argb8888.h"
#include "graphics/image_files.h"
#include "graphics/image_loading.h"
#include "graphics/jpeg_loader.h"

namespace vnrun {
namespace {

using test::BlockPicture;
using test::EncodeJpeg;
using test::EncodePng;
using test::MakeArgb;
using test::MakeBmp;
using test::TBmpOptions;
using test::TPixels;

// "の読み込みに失敗しました"
const std::string kFailedSuffix =
    "\x82\xcc\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd";

// Records JPEG failure reports instead of printing them.
class TJpegReports {
 public:
  TJpegReports() {
    // Routes each report into messages for as long as this object lives; the destructor sets the
    // reporter back to null.
    SetJpegFailureReporter([this](const std::string& m) { messages.push_back(m); });
  }
  ~TJpegReports() { SetJpegFailureReporter(nullptr); }
  std::vector<std::string> messages;
};

TPixels Read(const TARGB8888& image) {
  TPixels out;
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x) out.push_back(image.ScanLine(y)[x]);
  return out;
}

TMemoryStream StreamOf(const std::string& bytes) { return TMemoryStream(bytes.data(), bytes.size()); }

// Largest difference of any channel between two pictures of the same size.
int MaxDifference(const TPixels& a, const TPixels& b) {
  // Compares all four channels, alpha included; a must not be longer than b.
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i)
    for (int shift = 0; shift < 32; shift += 8)
      worst =
          std::max(worst, std::abs(static_cast<int>((a[i] >> shift) & 255) - static_cast<int>((b[i] >> shift) & 255)));
  return worst;
}

TPixels WithAlpha(TPixels pixels, uint32_t alpha) {
  for (auto& p : pixels) p = (p & 0xFFFFFFu) | alpha << 24;
  return pixels;
}
// The green channel as grey, opaque.
TPixels GreyOf(const TPixels& pixels) {
  TPixels out;
  // Multiplying by 0x010101 copies the green byte into red, green and blue, so 0x80 gives
  // 0x808080.
  for (uint32_t p : pixels) out.push_back(0xFF000000u | ((p >> 8) & 255) * 0x010101u);
  return out;
}

// Like GreyOf but keeps each pixel's alpha, as a grey-alpha PNG stores it.
TPixels GreyKeepAlpha(const TPixels& pixels) {
  TPixels out;
  for (uint32_t p : pixels) out.push_back((p & 0xFF000000u) | ((p >> 8) & 255) * 0x010101u);
  return out;
}

// Colours whose channels are 0 or 255 survive every depth exactly.
TPixels PurePicture(int w, int h) {
  static const uint32_t kColours[] = {0xFF000000u, 0xFFFFFFFFu, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFF00FFu};
  TPixels p(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p[static_cast<size_t>(y) * w + x] = kColours[(x / 3 + y) % 6];
  return p;
}
TPixels TwoColours(int w, int h) {
  TPixels p(static_cast<size_t>(w) * h);
  // i*7/3 mod 2 gives an irregular mix of black and white for the 1-bit formats.
  for (int i = 0; i < w * h; ++i) p[i] = (i * 7 / 3) % 2 ? 0xFFFFFFFFu : 0xFF000000u;
  return p;
}
TPixels GreyLevels(int w, int h, int depth) {
  TPixels p(static_cast<size_t>(w) * h);
  // Evenly spaced grey levels that a depth-bit sample holds exactly: depth 2 gives a step of 85
  // and levels 0, 85, 170 and 255.
  const int levels = 1 << depth, step = 255 / (levels - 1);
  for (int i = 0; i < w * h; ++i) p[i] = 0xFF000000u | ((i % levels) * step) * 0x010101u;
  return p;
}

// One decoding case: the bytes under a file name, the expected pixels from the top row, and the
// largest channel difference allowed.
struct TCase {
  std::string label;
  std::string name;
  std::string bytes;
  TPixels expected;
  int tolerance = 0;
};

std::vector<TCase> Cases() {
  const int w = 13, h = 7;  // odd sizes: row padding and partial bytes
  const TPixels pure = PurePicture(w, h);
  const TPixels alpha = BlockPicture(w, h, true);
  // 24x16 is whole 8x8 blocks, matching the block size JPEG compresses in.
  const TPixels blocks = BlockPicture(24, 16, false);
  std::vector<TCase> cases = {
      {"png rgba 8", "a.png", EncodePng(w, h, alpha, PNG_COLOR_TYPE_RGBA, 8), alpha},
      {"png rgba 16", "a.png", EncodePng(w, h, alpha, PNG_COLOR_TYPE_RGBA, 16), alpha},
      {"png rgba interlaced", "a.png", EncodePng(w, h, alpha, PNG_COLOR_TYPE_RGBA, 8, true), alpha},
      // Without an alpha channel every pixel is opaque, tRNS or not.
      {"png rgb 8 with tRNS is opaque", "a.png", EncodePng(w, h, alpha, PNG_COLOR_TYPE_RGB, 8), WithAlpha(alpha, 255)},
      {"png rgb 16", "a.png", EncodePng(w, h, pure, PNG_COLOR_TYPE_RGB, 16), pure},
      {"png grey 8 with tRNS is opaque", "a.png", EncodePng(w, h, alpha, PNG_COLOR_TYPE_GRAY, 8), GreyOf(alpha)},
      {"png grey 1", "a.png", EncodePng(w, h, TwoColours(w, h), PNG_COLOR_TYPE_GRAY, 1), TwoColours(w, h)},
      {"png grey 2", "a.png", EncodePng(w, h, GreyLevels(w, h, 2), PNG_COLOR_TYPE_GRAY, 2), GreyLevels(w, h, 2)},
      {"png grey 4", "a.png", EncodePng(w, h, GreyLevels(w, h, 4), PNG_COLOR_TYPE_GRAY, 4), GreyLevels(w, h, 4)},
      {"png grey alpha", "a.png", EncodePng(w, h, alpha, PNG_COLOR_TYPE_GA, 8), GreyKeepAlpha(alpha)},
      {"png palette 8 with tRNS is opaque", "a.png", EncodePng(w, h, alpha, PNG_COLOR_TYPE_PALETTE, 8),
       WithAlpha(alpha, 255)},
      {"png palette 4", "a.png", EncodePng(w, h, pure, PNG_COLOR_TYPE_PALETTE, 4), pure},
      {"png palette 1", "a.png", EncodePng(w, h, TwoColours(w, h), PNG_COLOR_TYPE_PALETTE, 1), TwoColours(w, h)},
      {"jpeg colour", "a.jpg", EncodeJpeg(24, 16, blocks, false), blocks, 3},
      {"jpeg progressive", "a.jpg", EncodeJpeg(24, 16, blocks, false, 100, true), blocks, 3},
      {"jpeg grey", "a.jpg", EncodeJpeg(24, 16, blocks, true), GreyOf(blocks), 2},
      {"bmp 1", "a.bmp", MakeBmp(w, h, TwoColours(w, h), {.bits = 1}), TwoColours(w, h)},
      {"bmp 4", "a.bmp", MakeBmp(w, h, pure, {.bits = 4}), pure},
      {"bmp 4 rle", "a.bmp", MakeBmp(w, h, pure, {.bits = 4, .rle = true}), pure},
      {"bmp 8", "a.bmp", MakeBmp(w, h, alpha, {.bits = 8}), WithAlpha(alpha, 255)},
      {"bmp 8 rle", "a.bmp", MakeBmp(w, h, pure, {.bits = 8, .rle = true}), pure},
      {"bmp 8 os2", "a.bmp", MakeBmp(w, h, pure, {.bits = 8, .os2 = true}), pure},
      {"bmp 16 5-5-5", "a.bmp", MakeBmp(w, h, pure, {.bits = 16}), pure},
      {"bmp 16 5-6-5 bit fields", "a.bmp", MakeBmp(w, h, pure, {.bits = 16, .bitfields = true}), pure},
      {"bmp 24", "a.bmp", MakeBmp(w, h, alpha, {.bits = 24}), WithAlpha(alpha, 255)},
      {"bmp 24 top-down", "a.bmp", MakeBmp(w, h, alpha, {.bits = 24, .topDown = true}), WithAlpha(alpha, 255)},
      {"bmp 24 os2", "a.bmp", MakeBmp(w, h, alpha, {.bits = 24, .os2 = true}), WithAlpha(alpha, 255)},
      {"bmp 32 keeps its alpha", "a.bmp", MakeBmp(w, h, alpha, {.bits = 32}), alpha},
      {"bmp 32 top-down", "a.bmp", MakeBmp(w, h, alpha, {.bits = 32, .topDown = true}), alpha},
      {"bmp 32 bit fields", "a.bmp", MakeBmp(w, h, alpha, {.bits = 32, .bitfields = true}), alpha},
      // Bit fields: alpha only at 32 bits, from the alpha mask, else from a
      // fourth byte that no colour mask takes; the masks sit where the
      // header's size puts them.
      {"bmp 16 alpha bit fields are opaque", "a.bmp",
       MakeBmp(w, h, WithAlpha(pure, 0), {.bits = 16, .masks = {0x7C00, 0x3E0, 0x1F, 0x8000}, .alphaBitfields = true}),
       pure},
      {"bmp 16 alpha mask in a 124-byte header is ignored", "a.bmp",
       MakeBmp(w, h, WithAlpha(pure, 0), {.bits = 16, .masks = {0xF00, 0xF0, 0xF, 0xF000}, .headerSize = 124}), pure},
      {"bmp 32 red in the top byte is opaque", "a.bmp",
       MakeBmp(w, h, alpha, {.bits = 32, .masks = {0xFF000000u, 0xFF0000, 0xFF00, 0}}), WithAlpha(alpha, 255)},
      {"bmp 32 10-bit fields in a 52-byte header are opaque", "a.bmp",
       MakeBmp(w, h, pure, {.bits = 32, .masks = {0x3FF00000, 0xFFC00, 0x3FF, 0}, .headerSize = 52}), pure},
      {"bmp 32 alpha mask in the block after a 40-byte header", "a.bmp",
       MakeBmp(w, h, alpha, {.bits = 32, .masks = {0xFF00, 0xFF0000, 0xFF000000u, 0xFF}, .alphaBitfields = true}),
       alpha},
      {"bmp 32 alpha mask in a 108-byte header", "a.bmp",
       MakeBmp(w, h, alpha, {.bits = 32, .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000u}, .headerSize = 108}), alpha},
      {"bmp 32 fourth byte without an alpha mask in a 56-byte header", "a.bmp",
       MakeBmp(w, h, alpha, {.bits = 32, .masks = {0xFF00, 0xFF0000, 0xFF, 0}, .headerSize = 56}), alpha},
      // Container: kind 0 keeps a 32-bit bitmap's alpha and gives other depths 0.
      {"argb 0 bmp 24", "a.argb", MakeArgb(0, MakeBmp(w, h, alpha, {.bits = 24}), ""), WithAlpha(alpha, 0)},
      {"argb 0 bmp 32", "a.argb", MakeArgb(0, MakeBmp(w, h, alpha, {.bits = 32}), ""), alpha},
      {"argb 0 bmp 16 alpha bit fields", "a.argb",
       MakeArgb(0, MakeBmp(w, h, pure, {.bits = 16, .masks = {0x7C00, 0x3E0, 0x1F, 0x8000}, .alphaBitfields = true}),
                ""),
       WithAlpha(pure, 0)},
      {"argb 0 bmp 32 red in the top byte", "a.argb",
       MakeArgb(0, MakeBmp(w, h, alpha, {.bits = 32, .masks = {0xFF000000u, 0xFF0000, 0xFF00, 0}}), ""),
       WithAlpha(alpha, 0)},
      {"argb 1 png rgba", "a.argb", MakeArgb(1, EncodePng(w, h, alpha, PNG_COLOR_TYPE_RGBA, 8), ""), alpha},
      {"argb 1 png rgb", "a.argb", MakeArgb(1, EncodePng(w, h, alpha, PNG_COLOR_TYPE_RGB, 8), ""),
       WithAlpha(alpha, 255)},
      {"argb lower-case signature", "a.argb",
       MakeArgb(1, EncodePng(w, h, alpha, PNG_COLOR_TYPE_RGBA, 8), "", "argbsavedata1"), alpha},
  };
  // Kinds 2-4: the mask's green channel becomes the alpha, whatever alpha
  // the colour file had.
  TPixels mask(24 * 16), masked = blocks;
  // The mask is white on the diagonal 8x8 blocks and black elsewhere. masked is the colour picture
  // with alpha 255 under white and 0 under black.
  for (int i = 0; i < 24 * 16; ++i) {
    const bool white = (i % 24) / 8 == (i / 24) / 8;
    mask[i] = white ? 0xFFFFFFFFu : 0xFF000000u;
    masked[i] = (blocks[i] & 0xFFFFFFu) | (white ? 0xFF000000u : 0u);
  }
  const TPixels blocksAlpha = BlockPicture(24, 16, true);
  cases.push_back({"argb 2 jpeg + jpeg mask", "a.argb",
                   MakeArgb(2, EncodeJpeg(24, 16, blocks, false), EncodeJpeg(24, 16, mask, true)), masked, 3});
  cases.push_back({"argb 3 jpeg + png mask", "a.argb",
                   MakeArgb(3, EncodeJpeg(24, 16, blocks, false), EncodePng(24, 16, mask, PNG_COLOR_TYPE_RGB, 8)),
                   masked, 3});
  // Kind 4's colour PNG has its own alpha, which the mask replaces.
  cases.push_back({"argb 4 png + jpeg mask", "a.argb",
                   MakeArgb(4, EncodePng(24, 16, blocksAlpha, PNG_COLOR_TYPE_RGBA, 8), EncodeJpeg(24, 16, mask, true)),
                   masked, 3});
  return cases;
}

TEST(ImageLoading, DecodesEveryFormatAndDepth) {
  for (const TCase& c : Cases()) {
    SCOPED_TRACE(c.label);
    TARGB8888 image(false);
    TMemoryStream stream = StreamOf(c.bytes);
    try {
      // An ASSERT failure here ends the whole test at the first case that returns false.
      ASSERT_TRUE(image.LoadFromStream(&stream, c.name));
    } catch (const EARGBLoadError&) {
      ADD_FAILURE() << "load failed";
      continue;
    }
    ASSERT_EQ(Read(image).size(), c.expected.size());
    // JPEG cases allow a few levels of error per channel; all others must match exactly.
    EXPECT_LE(MaxDifference(Read(image), c.expected), c.tolerance);
    bool anyAlpha = false;
    for (uint32_t p : c.expected) anyAlpha |= (p >> 24) != 255;
    // The image must be transparent exactly when some expected pixel has alpha below 255.
    EXPECT_EQ(image.IsTransparent(), anyAlpha);
  }
}

TEST(ImageLoading, PrefixAndLetterCaseOfTheNameDoNotMatter) {
  const TPixels alpha = BlockPicture(9, 5, true);
  const std::string png = EncodePng(9, 5, alpha, PNG_COLOR_TYPE_RGBA, 8);
  // A four-byte prefix before the PNG signature, a directory part and any letter case of the
  // extension must all load.
  for (const auto& [bytes, name] : std::vector<std::pair<std::string, std::string>>{
           {"\x01\x02\x03\x04" + png, "dir\\prefixed.png"}, {png, "DIR\\UPPER.PNG"}, {png, "Mixed.Png"}}) {
    SCOPED_TRACE(name);
    TARGB8888 image(false);
    TMemoryStream stream = StreamOf(bytes);
    ASSERT_TRUE(image.LoadFromStream(&stream, name));
    EXPECT_EQ(Read(image), alpha);
  }
}

TEST(ImageLoading, BrokenFilesFailCleanly) {
  const TPixels pixels = BlockPicture(16, 16, true);
  const std::string png = EncodePng(16, 16, pixels, PNG_COLOR_TYPE_RGBA, 8);
  const std::string bmp = MakeBmp(16, 16, pixels, {.bits = 32});
  std::string badCrc = png;
  // Alters a byte past the signature and header chunk, so its chunk's CRC no longer matches.
  badCrc[40] ^= 0x55;
  std::string hugeBmp = bmp;
  hugeBmp[18] = '\xff', hugeBmp[19] = '\xff', hugeBmp[20] = '\x00';  // width 65535, data for 16
  std::string overlongBlock = MakeArgb(1, png, "");
  overlongBlock[17] = '\xff', overlongBlock[18] = '\xff';  // first block longer than the file
  std::string rle = MakeBmp(16, 16, PurePicture(16, 16), {.bits = 8, .rle = true});
  rle[22] = '\xff', rle[23] = '\xff', rle[24] = '\x00';  // height 65535 from a few runs
  // Headers too short for the masks their compression needs (the alpha mask
  // of a 52-byte header would lie past a file that ends with the header), a
  // mask block cut short, and bit fields in OS/2's 64-byte header.
  auto fields = [&](uint32_t headerSize, bool withAlpha) {
    // A 4x4 32-bit bitmap with the given header size; with withAlpha set, an alpha mask and
    // compression 6 are written.
    return MakeBmp(4, 4, pixels,
                   {.bits = 32,
                    .masks = {0xFF0000, 0xFF00, 0xFF, withAlpha ? 0xFF000000u : 0},
                    .alphaBitfields = withAlpha,
                    .headerSize = headerSize});
  };
  const struct {
    std::string name, bytes;
  } broken[] = {
      {"a.png", png.substr(0, png.size() / 2)},
      {"a.png", badCrc},
      {"a.png", "xy"},
      {"a.bmp", bmp.substr(0, bmp.size() - 10)},
      {"a.bmp", hugeBmp},
      {"a.bmp", rle},
      {"a.bmp", "BM"},
      {"a.bmp", fields(52, true).substr(0, 14 + 52)},
      {"a.bmp", fields(52, true)},
      {"a.bmp", fields(55, true)},
      {"a.bmp", fields(44, false)},
      {"a.bmp", fields(64, false)},
      {"a.bmp", fields(40, true).substr(0, 14 + 40 + 14)},
      {"a.argb", overlongBlock},
      {"a.argb", MakeArgb(1, png.substr(0, 60), "")},
      {"a.argb", MakeArgb(0, bmp.substr(0, 60), "")},
  };
  for (const auto& b : broken) {
    SCOPED_TRACE(b.name + " " + std::to_string(b.bytes.size()));
    TARGB8888 image(false);
    // A nonzero size beforehand shows that a failed load leaves the image empty.
    image.SetSize(2, 2);
    TMemoryStream stream = StreamOf(b.bytes);
    try {
      image.LoadFromStream(&stream, b.name);
      ADD_FAILURE() << "no exception";
    } catch (const EARGBLoadError& e) {
      // The message is the file name followed by the fixed failure suffix.
      EXPECT_EQ(std::string(e.what()), b.name + kFailedSuffix);
    }
    EXPECT_EQ(image.GetWidth(), 0);
  }
}

TEST(ImageLoading, RejectedJpegIsReportedAndLeavesAnEmptyImage) {
  const TPixels blocks = BlockPicture(16, 16, false);
  const std::string jpeg = EncodeJpeg(16, 16, blocks, false);
  std::string corrupt = jpeg;
  // Zeroes the bytes after the start marker, wiping the first segment headers.
  for (size_t i = 2; i < 40; ++i) corrupt[i] = '\x00';
  for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
           {"a.jpg", corrupt},
           {"a.jpg", "not a jpeg"},
           {"a.jpg", ""},
           {"a.argb", MakeArgb(2, corrupt, EncodeJpeg(16, 16, blocks, true))},
           {"a.argb", MakeArgb(2, jpeg, corrupt)}}) {
    SCOPED_TRACE(name);
    TJpegReports reports;
    TARGB8888 image(false);
    TMemoryStream stream = StreamOf(bytes);
    // A rejected JPEG throws nothing: LoadFromStream returns true, the image stays empty and
    // exactly one report arrives.
    EXPECT_TRUE(image.LoadFromStream(&stream, name));
    EXPECT_EQ(image.GetWidth(), 0);
    ASSERT_EQ(reports.messages.size(), 1u);
    EXPECT_EQ(reports.messages[0], kJpegFailureMessage);
  }
}

TEST(ImageLoading, ContainerWithoutAPictureGivesAnEmptyImage) {
  const std::string png = EncodePng(4, 4, BlockPicture(4, 4, false), PNG_COLOR_TYPE_RGB, 8);
  // Each must load as an empty picture: a wrong signature, an unknown kind, kind 2 holding a PNG
  // and no mask, an empty first block, and a header cut after four bytes.
  for (const std::string& bytes : {MakeArgb(1, png, "", "ARGBSaveData2"), MakeArgb(7, png, ""), MakeArgb(2, png, ""),
                                   MakeArgb(1, "", ""), std::string("ARGB")}) {
    TARGB8888 image(false);
    TMemoryStream stream = StreamOf(bytes);
    EXPECT_TRUE(image.LoadFromStream(&stream, "x.argb"));
    EXPECT_EQ(image.GetWidth(), 0);
  }
}

TEST(ImageLoading, MaskOfAnotherSizeMergesTheSharedRectangle) {
  TARGBBitmap colour(4, 3), small(2, 2), large(6, 5);
  std::fill_n(small.Bits(), small.PixelCount(), 0x0000FF00u);
  std::fill_n(large.Bits(), large.PixelCount(), 0x00008000u);
  // Only the shared 2x2 rectangle takes the mask's green 0xFF as alpha; pixels outside it keep
  // their value of 0.
  MergeGreenMask(colour, small);
  EXPECT_EQ(colour.ScanLine(0)[1], 0xFF000000u);
  EXPECT_EQ(colour.ScanLine(1)[1], 0xFF000000u);
  EXPECT_EQ(colour.ScanLine(0)[2], 0u);
  EXPECT_EQ(colour.ScanLine(2)[0], 0u);
  TARGBBitmap other(4, 3);
  // A larger mask is cut to the colour bitmap, so every pixel gets green 0x80 as its alpha.
  MergeGreenMask(other, large);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(other.ScanLine(y)[x], 0x80000000u);
}

TEST(ImageLoading, AnEntryInsideALargerStreamSeesOnlyItsOwnBytes) {
  const TPixels blocks = BlockPicture(16, 8, false);
  const std::string jpeg = EncodeJpeg(16, 8, blocks, false);
  const std::string png = EncodePng(16, 8, blocks, PNG_COLOR_TYPE_RGB, 8);
  const std::string file = "HEAD" + jpeg + png + "TAIL";
  TMemoryStream stream = StreamOf(file);
  // Entries start after the four bytes of HEAD, and each LoadImageEntry must leave the stream
  // exactly at its entry's end.
  stream.SetPosition(4);
  TARGB8888 first(false), second(false);
  ASSERT_TRUE(LoadImageEntry(first, &stream, static_cast<int64_t>(jpeg.size()), "a.jpg"));
  EXPECT_EQ(stream.Position(), static_cast<int64_t>(4 + jpeg.size()));
  ASSERT_TRUE(LoadImageEntry(second, &stream, static_cast<int64_t>(png.size()), "b.png"));
  EXPECT_EQ(stream.Position(), static_cast<int64_t>(4 + jpeg.size() + png.size()));
  EXPECT_LE(MaxDifference(Read(first), blocks), 3);
  EXPECT_EQ(Read(second), blocks);
}

TEST(JpegLoader, HandsOutTheHeaderThenEveryRowInBlueGreenRedOrder) {
  TPixels pixels(16 * 8, 0xFF0000FFu);                            // blue
  for (int x = 0; x < 16; ++x) pixels[7 * 16 + x] = 0xFFFF0000u;  // last row red
  TJpegLoader loader;
  std::vector<std::string> events;
  std::vector<uint8_t> last;
  loader.OnHeader = [&](int w, int h, TJpegLoader::TPixelFormat f) {
    events.push_back("header " + std::to_string(w) + "x" + std::to_string(h) +
                     (f == TJpegLoader::TPixelFormat::Bgr24 ? " bgr" : " grey"));
  };
  // Colour rows arrive as blue, green and red triplets; only the first pixel of each row is kept.
  loader.OnColourRow = [&](const uint8_t* row, int y) {
    events.push_back("row " + std::to_string(y));
    last.assign(row, row + 3);
  };
  const std::string jpeg = EncodeJpeg(16, 8, pixels, false);
  ASSERT_TRUE(loader.Decode(reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size()));
  // One header event plus eight row events.
  ASSERT_EQ(events.size(), 9u);
  EXPECT_EQ(events[0], "header 16x8 bgr");
  EXPECT_EQ(events[8], "row 7");
  // The last row is red, so in blue-green-red order its first byte is near 0 and its third near
  // 255.
  EXPECT_LT(last[0], 8);    // blue
  EXPECT_GT(last[2], 247);  // red

  // Grey pictures go to the grey callback only; without one the rows are skipped.
  int greyRows = 0;
  loader.OnGreyRow = [&](const uint8_t*, int) { ++greyRows; };
  events.clear();
  const std::string grey = EncodeJpeg(16, 8, pixels, true);
  TMemoryStream stream = StreamOf(grey);
  ASSERT_TRUE(loader.Decode(&stream));
  EXPECT_EQ(greyRows, 8);
  EXPECT_TRUE(loader.Grey());
  // The header callback still fires for a grey picture, but the colour row callback does not.
  EXPECT_EQ(events, std::vector<std::string>{"header 16x8 grey"});

  TJpegReports reports;
  // A null stream and a cut file both fail, with one report between them.
  EXPECT_FALSE(loader.Decode(nullptr));
  TMemoryStream cut = StreamOf(jpeg.substr(0, 20));
  EXPECT_FALSE(loader.Decode(&cut));
  EXPECT_EQ(reports.messages.size(), 1u);
}

}  // namespace
}  // namespace vnrun
