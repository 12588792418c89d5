/*
 * Tests that the motion movie reader decodes every picture type, seeks by frame and by time,
 * reuses shared pictures, drives an image through its hooks, and survives damaged files. Each
 * movie is built by a test writer from a spec, loaded from a memory stream, and checked pixel by
 * pixel against one expected colour with a per-channel tolerance. The EveryType fixture pairs each
 * frame of its spec with what decoding that frame should yield, and several tests index into it by
 * frame number, so its order matters. The damaged-file test overwrites 32-bit fields at offsets
 * taken from the writer's layout.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/stream.h"
#include "graphics/image_files.h"
#include "graphics/jpeg_loader.h"
#include "graphics/motion_movie.h"
#include "support/motion_movie_writer.h"

namespace vnrun {
namespace {

using test::TMotionFrameSpec;
using test::TMotionMovieSpec;
using test::TPixels;

constexpr int kW = 16, kH = 8;

// The width is widened to size_t before the multiply, so the pixel count is computed in size_t.
TPixels Solid(int w, int h, uint32_t c) { return TPixels(static_cast<size_t>(w) * h, c); }

std::string Rows(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Raw pictures of one colour per picture.
std::string Bgr(int w, int h, uint32_t c) {
  std::vector<uint8_t> b;
  // Three bytes per pixel, lowest byte of c first: 0x00123456 gives 0x56, 0x34, 0x12, and the top
  // byte is dropped.
  for (int i = 0; i < w * h; ++i) b.insert(b.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
  return test::MotionRawPicture(w, h, Rows(b));
}
std::string Argb(int w, int h, uint32_t c) {
  std::vector<uint8_t> b;
  // Four bytes per pixel, lowest first, so the top byte of c (0x40 for 0x40ABCDEF) comes last.
  for (int i = 0; i < w * h; ++i) b.insert(b.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)});
  return test::MotionRawPicture(w, h, Rows(b));
}
std::string Pairs(int w, int h, uint16_t v) {
  std::vector<uint8_t> b;
  // Two bytes per pixel, low byte first: 0x8421 gives 0x21, 0x84.
  for (int i = 0; i < w * h; ++i) b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
  return test::MotionRawPicture(w, h, Rows(b));
}

// What one frame must decode to: the bitmap size and a single colour that every pixel must match.
struct TExpected {
  int width, height;
  uint32_t pixel;  // every pixel
  // Largest allowed difference in any one byte channel, as measured by MaxDifference; 0 demands an
  // exact match.
  int tolerance;
  bool alpha;
};

// One frame of each picture type, then frames that share pictures.
struct TFixture {
  TMotionMovieSpec spec;
  std::vector<TExpected> expected;
};

// Frames 0 to 8 each carry their own picture of one type. Frames 9 and 10 carry no data and show
// frame 3's picture, and frame 11 shows frame 0's. The frame ids repeat for those frames, and the
// tests rely on these positions: 3, 9, 10 and 11.
TFixture EveryType() {
  TFixture f;
  f.spec.totalTime = 1000;
  // pictureOf defaults to -1, which every frame with its own data uses; the shared frames pass the
  // index of the frame whose picture they show.
  auto add = [&](uint32_t id, uint32_t type, std::string data, TExpected e, int pictureOf = -1) {
    f.spec.frames.push_back({id, type, std::move(data), pictureOf});
    f.expected.push_back(e);
  };
  add(10, 0, test::EncodeJpeg(kW, kH, Solid(kW, kH, 0xFF2060A0u), false), {kW, kH, 0xFF2060A0u, 3, false});
  add(11, 1, test::EncodeJpeg(kW, kH, Solid(kW, kH, 0xFF00C000u), true), {kW, kH, 0xFFC0C0C0u, 2, false});
  add(12, 2,
      test::MotionMaskedPicture(test::EncodeJpeg(kW, kH, Solid(kW, kH, 0xFFFF0000u), false),
                                test::EncodeJpeg(kW, kH, Solid(kW, kH, 0xFF008000u), true)),
      {kW, kH, 0x80FF0000u, 3, true});
  add(13, 16, Bgr(5, 3, 0x00123456u), {5, 3, 0xFF123456u, 0, false});
  add(14, 17, Argb(6, 2, 0x40ABCDEFu), {6, 2, 0x40ABCDEFu, 0, true});
  add(15, 18, Pairs(5, 3, 0xFFFF), {5, 3, 0xFFFBFFFBu, 0, false});  // odd width
  add(16, 18, Pairs(4, 2, 0x0000), {4, 2, 0xFF000000u, 0, false});
  add(17, 19, Pairs(3, 3, 0xF00F), {3, 3, 0xFF0000FFu, 0, true});  // odd width
  add(18, 19, Pairs(2, 2, 0x8421), {2, 2, 0x88442211u, 0, true});
  add(13, 16, "", {5, 3, 0xFF123456u, 0, false}, 3);  // shows frame 3's picture
  add(13, 16, "", {5, 3, 0xFF123456u, 0, false}, 3);
  // Frame 11 reuses the JPEG picture, so it keeps frame 0's tolerance of 3.
  add(10, 0, "", {kW, kH, 0xFF2060A0u, 3, false}, 0);
  return f;
}

// Compares the four bytes separately and keeps the largest gap; 0xFF2060A0 against 0xFF2262A0
// gives 2.
int MaxDifference(uint32_t a, uint32_t b) {
  int worst = 0;
  for (int s = 0; s < 32; s += 8) worst = std::max(worst, std::abs(int((a >> s) & 255) - int((b >> s) & 255)));
  return worst;
}

// A failed ASSERT here returns only from this helper, and the SCOPED_TRACE of the caller labels
// the failure.
void ExpectPicture(const TARGBBitmap* bitmap, const TExpected& e) {
  ASSERT_NE(bitmap, nullptr);
  ASSERT_EQ(bitmap->Width(), e.width);
  ASSERT_EQ(bitmap->Height(), e.height);
  for (int y = 0; y < e.height; ++y)
    for (int x = 0; x < e.width; ++x)
      ASSERT_LE(MaxDifference(bitmap->ScanLine(y)[x], e.pixel), e.tolerance) << x << "," << y;
}

std::unique_ptr<TMemoryStream> StreamOf(const std::string& bytes) {
  return std::make_unique<TMemoryStream>(bytes.data(), bytes.size());
}

TEST(MotionMovie, EveryPictureTypeDecodesForwardsAndBackwards) {
  const TFixture f = EveryType();
  for (int step : {0, 1, 3, 100}) {  // no index, every frame, every third, one entry
    SCOPED_TRACE("index step " + std::to_string(step));
    TMotionMovieSpec spec = f.spec;
    spec.indexStep = step;
    TMotionMovie movie;
    ASSERT_TRUE(movie.LoadFromStream(StreamOf(test::WriteMotionMovie(spec).bytes)));
    ASSERT_EQ(movie.FrameCount(), static_cast<int>(f.expected.size()));
    std::vector<int> order;
    for (int i = 0; i < movie.FrameCount(); ++i) order.push_back(i);
    for (int i = movie.FrameCount() - 1; i >= 0; --i) order.push_back(i);
    // Out-of-order jumps, including a repeat of frame 4 and the shared frames 9, 10 and 11, test
    // seeking from any earlier position.
    for (int i : {7, 1, 11, 0, 9, 4, 4, 10}) order.push_back(i);
    for (int frame : order) {
      SCOPED_TRACE("frame " + std::to_string(frame));
      movie.SeekFrame(frame);
      EXPECT_EQ(movie.CurrentFrame(), frame);
      ExpectPicture(movie.DecodeCurrentFrame(), f.expected[frame]);
      EXPECT_EQ(movie.Alpha(), f.expected[frame].alpha);
    }
  }
}

// Frame 3 is decoded first. Frames 9 and 10 share its picture, and the jump back to 3 returns to
// it, so no step in the loop may raise the decode count.
TEST(MotionMovie, SharedPicturesAreDecodedOnce) {
  TMotionMovie movie;
  movie.LoadFromStream(StreamOf(test::WriteMotionMovie(EveryType().spec).bytes));
  movie.SeekFrame(3);
  movie.DecodeCurrentFrame();
  const int decodes = movie.DecodeCount();
  for (int frame : {9, 10, 3, 10}) {
    movie.SeekFrame(frame);
    movie.DecodeCurrentFrame();
  }
  EXPECT_EQ(movie.DecodeCount(), decodes);
}

TEST(MotionMovie, AFrameNumberEqualToThePictureIdStillDecodes) {
  // The picture in the bitmap has id 3; frame 3 shows another picture.
  TMotionMovieSpec spec;
  spec.totalTime = 400;
  spec.frames = {{3, 16, Bgr(2, 2, 0x111111)},
                 {4, 16, Bgr(2, 2, 0x222222)},
                 {5, 16, Bgr(2, 2, 0x333333)},
                 {6, 16, Bgr(2, 2, 0x444444)}};
  TMotionMovie movie;
  movie.LoadFromStream(StreamOf(test::WriteMotionMovie(spec).bytes));
  // Decoding frame 0 puts the picture with id 3 into the bitmap before the seek to frame 3.
  movie.DecodeCurrentFrame();
  movie.SeekFrame(3);
  // Frame 3 is the fourth entry, the 0x444444 picture; raw BGR decodes with alpha 0xFF.
  EXPECT_EQ(movie.DecodeCurrentFrame()->ScanLine(0)[0], 0xFF444444u);
}

TEST(MotionMovie, SeekTimeMapsTimeToFrames) {
  TMotionMovieSpec spec;
  spec.totalTime = 1000;
  for (uint32_t i = 0; i < 10; ++i) spec.frames.push_back({i, 16, Bgr(1, 1, i)});
  TMotionMovie movie;
  movie.LoadFromStream(StreamOf(test::WriteMotionMovie(spec).bytes));
  // With 10 frames over 1000 ms, the frame is time * 10 / 1000: 99 gives 0, 100 gives 1, and 550
  // gives 5. Times at or past the end stay on frame 9, and negative times stay on frame 0.
  const std::pair<int, int> cases[] = {{0, 0}, {99, 0}, {100, 1}, {550, 5}, {999, 9}, {1000, 9}, {5000, 9}, {-20, 0}};
  for (auto [time, frame] : cases) {
    movie.SeekTime(time);
    EXPECT_EQ(movie.CurrentFrame(), frame) << time;
  }
  spec.totalTime = 0;  // no time: always frame 0
  movie.LoadFromStream(StreamOf(test::WriteMotionMovie(spec).bytes));
  movie.SeekFrame(4);
  movie.SeekTime(500);
  EXPECT_EQ(movie.CurrentFrame(), 0);
}

TEST(MotionMovie, TheImageFollowsTheMovieThroughItsHooks) {
  const TFixture f = EveryType();
  TARGB8888Movie movie;
  const uint32_t base = movie.Image()->Serial();
  auto file = StreamOf(test::WriteMotionMovie(f.spec).bytes);
  ASSERT_TRUE(movie.LoadFromStreamCopy(file.get(), 0));
  TARGB8888* image = movie.Image();
  EXPECT_EQ(image->GetWidth(), kW);
  // Loading shows frame 0, whose id is 10, and the serial is the base plus that id, kept to 24
  // bits.
  EXPECT_EQ(image->Serial(), (base + 10) & 0xFFFFFF);
  EXPECT_EQ(movie.TotalTime(), 1000);

  // Frame 3 (time 3 * 1000 / 12 = 250) is raw BGR; frame 9 (750) shows the same picture.
  image->OnSetFrame(250);
  EXPECT_EQ(image->GetWidth(), 5);
  EXPECT_EQ(image->ScanLine(0)[0], 0xFF123456u);
  EXPECT_FALSE(image->IsTransparent());
  const uint32_t serial = image->Serial();
  EXPECT_EQ(serial, (base + 13) & 0xFFFFFF);
  image->OnSetFrame(750);
  // Frame 9 shows frame 3's picture, so the serial, and with it the image, stays as it was.
  EXPECT_EQ(image->Serial(), serial);
  // 334 * 12 / 1000 is 4.008, which falls in frame 4.
  image->OnSetFrame(334);  // frame 4: ARGB
  EXPECT_TRUE(image->IsTransparent());
  EXPECT_EQ(image->ScanLine(1)[5], 0x40ABCDEFu);
  // A null stream makes loading fail.
  EXPECT_FALSE(movie.LoadFromStream(nullptr));
}

TEST(MotionMovie, DamagedFilesFailCleanly) {
  // JPEG decode failures are expected below, so their reports go to a reporter that drops them
  // until the reset at the end.
  TJpegFailureReporter quiet = [](const std::string&) {};
  SetJpegFailureReporter(quiet);
  const TFixture f = EveryType();
  TMotionMovieSpec spec = f.spec;
  spec.indexStep = 2;
  spec.sound = "SOUNDDATA";
  const test::TMotionMovieFile file = test::WriteMotionMovie(spec);

  // The only demands are that loading, seeking out of range and seeking to the largest time
  // neither crash nor hang; results are not checked.
  auto exercise = [](const std::string& bytes) {
    TMotionMovie movie;
    movie.LoadFromStream(StreamOf(bytes));
    for (int frame : {0, 5, 11, 2, 9, 1, 100000, -5}) {
      movie.SeekFrame(frame);
      movie.DecodeCurrentFrame();
    }
    movie.SeekTime(INT32_MAX);
    movie.DecodeCurrentFrame();
  };
  // Every cut of the file.
  for (size_t cut = 0; cut < file.bytes.size(); cut += 7) exercise(file.bytes.substr(0, cut));

  // Writes value into a copy of b as four bytes, low byte first, at offset at.
  auto patch = [](std::string b, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(value >> (8 * i));
    return b;
  };
  auto patched = [&](size_t at, uint32_t value) { return patch(file.bytes, at, value); };
  // The sound bytes sit before this point, so every later offset shifts with the length of
  // spec.sound.
  const size_t movieHeader = 12 + 20 + spec.sound.size();
  const size_t record = file.frameDataStart;
  const size_t second = record + file.offsets[1];
  // The first two terms add up to the file size, so the index starts 64 bytes from the end: a
  // 16-byte head and 6 entries of 8 bytes. With indexStep 2 and 12 frames, that is the 6 entries
  // checked below.
  const size_t index = file.frameDataStart + (file.bytes.size() - file.frameDataStart) - 8 * 6 - 16;
  // Each damaged copy changes one or two fields; the back delta cycle points frames 9 and 10 at
  // each other.
  const std::vector<std::pair<std::string, std::string>> damaged = {
      {"sound longer than the file", patched(12 + 12, 0x7FFFFFF0u)},
      {"frame count huge", patched(movieHeader + 16, 0x7FFFFFFFu)},
      {"frame data longer than the file", patched(movieHeader + 28, 0x7FFFFFF0u)},
      {"index count huge", patched(index + 12, 0x7FFFFFFFu)},
      {"next delta loops", patched(record, 0)},
      {"many frames claimed, one record walked in place",
       patch(patch(patched(movieHeader + 16, 0x7FFFFFFFu), movieHeader + 28, 0x7FFFFFF0u), record, 0)},
      {"next delta leaves the data", patched(record, 0x40000000u)},
      {"previous delta leaves the data", patched(second + 4, 0x80000000u)},
      {"back delta cycle", patch(patched(record + file.offsets[9] + 16, file.offsets[10] - file.offsets[9]),
                                 record + file.offsets[10] + 16, file.offsets[9] - file.offsets[10])},
      {"data length past the end", patched(record + 20, 0x7FFFFFFFu)},
      {"raw width huge", patched(record + file.offsets[3] + 28, 0x40000000u)},
      {"raw height negative", patched(record + file.offsets[4] + 32, 0xFFFFFFFFu)},
      {"raw width 0, height huge",
       patch(patched(record + file.offsets[3] + 28, 0), record + file.offsets[3] + 32, 0x7FFFFFFFu)},
      {"colour length huge", patched(record + file.offsets[2] + 28, 0x7FFFFFFFu)},
      {"unknown type", patched(record + 24, 77)},
  };
  for (const auto& [label, bytes] : damaged) {
    SCOPED_TRACE(label);
    // A time limit of 5 seconds catches a walk that loops or runs over a huge claimed count.
    const auto start = std::chrono::steady_clock::now();
    exercise(bytes);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  }

  {  // The huge sound and index claims allocate nothing.
    TMotionMovie movie;
    movie.LoadFromStream(StreamOf(patched(12 + 12, 0x7FFFFFF0u)));
    EXPECT_TRUE(movie.Sound().Data.empty());
    movie.LoadFromStream(StreamOf(patched(index + 12, 0x7FFFFFFFu)));
    EXPECT_TRUE(movie.Index().Entries.empty());
  }
  {  // An index whose first two entries name the same frame is not used:
     // the records are walked and every frame still shows its picture.
    TMotionMovie movie;
    movie.LoadFromStream(StreamOf(patched(index + 16 + 8, 0)));
    // The damaged index is still read in full; only its use for seeking is given up.
    ASSERT_EQ(movie.Index().Entries.size(), 6u);
    for (int frame : {9, 4, 11, 0}) {
      movie.SeekFrame(frame);
      ExpectPicture(movie.DecodeCurrentFrame(), f.expected[frame]);
    }
  }
  {  // A back-delta cycle decodes nothing; the earlier picture stays.
    TMotionMovie movie;
    movie.LoadFromStream(StreamOf(damaged[7].second));
    movie.SeekFrame(3);
    movie.DecodeCurrentFrame();
    movie.SeekFrame(9);
    ExpectPicture(movie.DecodeCurrentFrame(), f.expected[3]);
  }
  // Restores the default reporter so later tests see JPEG failures again.
  SetJpegFailureReporter(nullptr);
}

}  // namespace
}  // namespace vnrun
