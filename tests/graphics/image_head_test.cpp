// A picture file's first bytes decide how much of it is read: a file its
// decoder takes is read whole, and one it refuses fails on its first bytes
// exactly as it fails on the whole file.
#include "graphics/image_head.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/stream.h"
#include "graphics/animation_bmp.h"
#include "graphics/argb8888.h"
#include "graphics/image_files.h"
#include "graphics/jpeg_loader.h"
#include "graphics/motion_movie.h"
#include "support/abmp_writer.h"
#include "support/motion_movie_writer.h"

namespace vnrun {
namespace {

using namespace std::string_literals;

// What loading the bytes under the name comes to, as a player would see it.
std::string Outcome(const std::string& name, const std::string& bytes) {
  int reports = 0;
  SetJpegFailureReporter([&](const std::string&) { ++reports; });
  std::string seen;
  TMemoryStream stream(bytes.data(), bytes.size());
  const std::string ext = name.substr(name.rfind('.'));
  if (ext == ".b") {
    MotionDataManager().Clear();
    TAnimationBMP animation;
    seen = animation.LoadFromStream(&stream, name) ? "animation" : "no animation";
  } else if (ext == ".m") {
    TMotionMovie movie;
    seen = movie.LoadFromStream(std::make_unique<TMemoryStream>(bytes.data(), bytes.size())) && movie.FrameCount() > 0
               ? "movie"
               : "no movie";
  } else {
    TARGB8888 image(false);
    try {
      image.LoadFromStream(&stream, name);
      seen = std::to_string(image.GetWidth()) + "x" + std::to_string(image.GetHeight());
    } catch (const EARGBLoadError&) {
      seen = "load error";
    }
  }
  SetJpegFailureReporter(nullptr);
  return seen + (reports ? " reported" : "");
}

std::string Patched(std::string bytes, size_t at, const std::string& with) {
  bytes.replace(at, with.size(), with);
  return bytes;
}

TEST(ImageHead, RefusedHeadersFailOnTheirFirstBytesAsOnTheWholeFile) {
  const test::TPixels pixels = test::BlockPicture(16, 16, true);
  const std::string bmp = test::MakeBmp(16, 16, pixels, {.bits = 32});
  const std::string png = test::EncodePng(16, 16, pixels, PNG_COLOR_TYPE_RGBA, 8);
  const std::string jpeg = test::EncodeJpeg(16, 16, test::BlockPicture(16, 16, false), false);
  test::TBFile animationFile;
  animationFile.motions.emplace_back();
  const std::string animation = test::WriteABMP(animationFile);
  test::TMotionMovieSpec movieSpec;
  movieSpec.totalTime = 100;
  movieSpec.frames.push_back({0, 0, jpeg});
  const std::string movie = test::WriteMotionMovie(movieSpec).bytes;
  // A bitmap's width and height of 20480.
  const std::string kSquare20480 = "\x00\x50\x00\x00\x00\x50\x00\x00"s;
  // Bytes past the head: what a sparse entry holds.
  const std::string hole(kEntryHeadBytes * 2, '\0');
  // A SOF0 frame header claiming 65535 x 65535.
  std::string hugeJpeg = jpeg;
  for (size_t at = 2; at + 9 < hugeJpeg.size(); at += 2 + (uint8_t(hugeJpeg[at + 2]) << 8 | uint8_t(hugeJpeg[at + 3])))
    if (uint8_t(hugeJpeg[at + 1]) == 0xC0) {
      hugeJpeg.replace(at + 5, 4, "\xff\xff\xff\xff");
      break;
    }

  const struct {
    const char* name;
    std::string bytes;
    bool readWhole;
  } cases[] = {
      {"a.bmp", bmp, true},
      {"a.png", png, true},
      {"a.png", "\x01\x02\x03\x04" + png, true},
      {"a.jpg", jpeg, true},
      {"a.argb", test::MakeArgb(1, png, ""), true},
      {"a.argb", test::MakeArgb(2, jpeg, jpeg), true},
      {"a.b", animation, true},
      {"a.m", movie, true},
      // Sparse entries under every name.
      {"a.bmp", hole, false},
      {"a.png", hole, false},
      {"a.jpg", hole, false},
      {"a.argb", hole, false},
      {"a.b", hole, false},
      {"a.m", hole, false},
      // Headers claiming more than 16384 x 16384 pixels.
      {"a.bmp", Patched(bmp, 18, kSquare20480) + hole, false},
      {"a.png", Patched(png, 16, "\x00\x00\x50\x00\x00\x00\x50\x00"s) + hole, false},
      {"a.jpg", hugeJpeg + hole, false},
      {"a.argb", test::MakeArgb(0, Patched(bmp, 18, kSquare20480) + hole, ""), false},
      // Damaged in other ways.
      {"a.bmp", Patched(bmp, 14, "\x20\x00\x00\x00"s) + hole, false},
      {"a.m", Patched(movie, 24, "\xff\xff\xff\x7f"s) + hole, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(c.bytes.size()) + " bytes");
    const size_t head = std::min(c.bytes.size(), kEntryHeadBytes);
    const int64_t need = ImageBytesNeeded(c.name, reinterpret_cast<const uint8_t*>(c.bytes.data()), head,
                                          static_cast<int64_t>(c.bytes.size()));
    const bool whole = need < 0 || static_cast<size_t>(need) >= c.bytes.size();
    EXPECT_EQ(whole, c.readWhole) << need;
    if (!whole) {
      EXPECT_LE(static_cast<size_t>(need), kEntryHeadBytes);
      EXPECT_EQ(Outcome(c.name, c.bytes.substr(0, static_cast<size_t>(need))), Outcome(c.name, c.bytes));
    }
  }
  // A name no reader takes needs none of its bytes.
  EXPECT_EQ(ImageBytesNeeded("a.txt", reinterpret_cast<const uint8_t*>(bmp.data()), bmp.size(), 1 << 30), 0);
}

}  // namespace
}  // namespace vnrun
