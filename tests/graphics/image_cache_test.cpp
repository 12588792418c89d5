/*
 * Checks the shared image cache through PNG bytes from the test encoders, read from memory
 * streams. Names that differ only in letter case share one decoded entry whose lock count rises
 * with each Acquire. Names starting with $$$ get a fresh image that is never stored. Only picture
 * names load. Entries read back to back from one stream move it on by their given lengths, and a
 * hit skips its entry's bytes. The last test sets the limit of the process-wide cache.
 */
#include <gtest/gtest.h>
#include <png.h>

#include "foundation/stream.h"
#include "graphics/image_cache.h"
#include "graphics/image_files.h"

namespace vnrun {
namespace {

TMemoryStream StreamOf(const std::string& bytes) { return TMemoryStream(bytes.data(), bytes.size()); }

std::string SmallPng(int w, int h) {
  // An 8-bit RGBA PNG of the block picture with alpha, so its decoded size is w*h*4 bytes, for
  // example 8*4*4 = 128.
  return test::EncodePng(w, h, test::BlockPicture(w, h, true), PNG_COLOR_TYPE_RGBA, 8);
}

TEST(ImageCache, SharesOneImagePerNameAndFreesItAfterTheLastRelease) {
  TARGB8888Manager cache;
  const std::string png = SmallPng(8, 4);
  TMemoryStream a = StreamOf(png), b = StreamOf(png);
  auto first = cache.Acquire(&a, 0, "Image\\Face.PNG");
  // The two names differ only in letter case, so this Acquire is expected to return the very image
  // the first one did.
  auto second = cache.Acquire(&b, 0, "image\\face.png");
  ASSERT_TRUE(first);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->GetWidth(), 8);
  ASSERT_EQ(cache.Count(), 1u);
  // One lock per Acquire that has not yet been released.
  EXPECT_EQ(cache.Entries()[0].lock, 2);
  EXPECT_EQ(cache.Entries()[0].size, 8u * 4 * 4);

  cache.Release(first);
  cache.Release(second);
  cache.Trim(false);
  EXPECT_EQ(cache.Count(), 0u);  // limit 0: gone once unlocked
}

TEST(ImageCache, RunTimeNamesBypassTheCache) {
  TARGB8888Manager cache;
  const std::string png = SmallPng(4, 4);
  TMemoryStream a = StreamOf(png), b = StreamOf(png);
  // Each Acquire of a $$$ name decodes its own image and leaves Count at 0, so the two pointers
  // differ.
  auto first = cache.Acquire(&a, 0, "$$$screen.png");
  auto second = cache.Acquire(&b, 0, "$$$screen.png");
  ASSERT_TRUE(first && second);
  EXPECT_NE(first, second);
  EXPECT_EQ(first->GetWidth(), 4);
  EXPECT_EQ(cache.Count(), 0u);
  cache.Release(first);  // not an entry: just let go
}

TEST(ImageCache, OnlyPictureNamesLoadAndTheSizeRuleHolds) {
  TARGB8888Manager cache;
  TMemoryStream stream = StreamOf(SmallPng(4, 4));
  // The stream holds a valid PNG, so the null results come from the names alone.
  EXPECT_EQ(cache.Acquire(&stream, 0, "sound.ogg"), nullptr);
  EXPECT_EQ(cache.Acquire(&stream, 0, "noext"), nullptr);
  EXPECT_EQ(cache.Count(), 0u);
  TARGB8888 image(false);
  image.SetSize(640, 480);
  // Four bytes per pixel: 640*480*4 = 1228800.
  EXPECT_EQ(cache.ItemSize(image), 640u * 480 * 4);
}

TEST(ImageCache, EntriesReadOneAfterAnotherFromOneStream) {
  TARGB8888Manager cache;
  // A limit of 1 MiB keeps the first entry stored, so the third Acquire can find it.
  cache.SetLimit(1 << 20);
  const std::string one = SmallPng(4, 2), two = SmallPng(6, 3);
  // The entries lie end to end, as in one archive: one, two, then one again.
  const std::string file = one + two + one;
  TMemoryStream stream = StreamOf(file);
  auto a = cache.Acquire(&stream, static_cast<int64_t>(one.size()), "one.png");
  auto b = cache.Acquire(&stream, static_cast<int64_t>(two.size()), "two.png");
  auto c = cache.Acquire(&stream, static_cast<int64_t>(one.size()), "one.png");  // a hit skips its bytes
  // The stream ends past all three entries, so the hit still moved on by its length.
  EXPECT_EQ(stream.Position(), static_cast<int64_t>(file.size()));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->GetWidth(), 4);
  EXPECT_EQ(b->GetWidth(), 6);
  EXPECT_EQ(a, c);
  // A broken entry raises the loader's error and leaves the stream after it.
  const std::string broken = one.substr(0, 30);
  // The first 30 bytes of a PNG, which cuts its header short, followed by a valid entry.
  TMemoryStream bad = StreamOf(broken + two);
  EXPECT_THROW(cache.Acquire(&bad, static_cast<int64_t>(broken.size()), "bad.png"), EARGBLoadError);
  EXPECT_EQ(bad.Position(), static_cast<int64_t>(broken.size()));
  // A failed load leaves no entry under its name.
  EXPECT_FALSE(cache.Contains("bad.png"));
}

TEST(ImageCache, TheProcessWideCacheTakesItsLimit) {
  // Each call leaves GImageCache() reporting the limit it was given last.
  CreateImageCache(4096);
  ASSERT_NE(GImageCache(), nullptr);
  EXPECT_EQ(GImageCache()->GetLimit(), 4096u);
  CreateImageCache(0);
  EXPECT_EQ(GImageCache()->GetLimit(), 0u);
}

}  // namespace
}  // namespace vnrun
