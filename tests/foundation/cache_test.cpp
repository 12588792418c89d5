/*
 * Tests a byte-limited cache whose keys ignore letter case, through a subclass whose loader makes
 * a blob as large as the requested byte count. Add and Acquire leave an entry locked until
 * Release; releases and trims age unlocked entries and evict them by life, by the byte limit and
 * by an entry cap, while locked entries stay. Further tests check that the memory-stream cache
 * stores its own copy and how image, wave and file limits follow one size setting.
 */
#include <gtest/gtest.h>

#include "foundation/cache.h"

using namespace vnrun;

namespace {

struct TBlob {
  uint32_t size;
};

// Loads a blob whose size is the source's byte count; counts its loads.
class TBlobCache : public TCache<TBlob> {
 public:
  // Every call is counted, failures included. The key "fails" returns nullptr so tests can see
  // that a failed load is not stored, and the seek past size bytes is what the Acquire test reads
  // back from the stream position.
  TObjectPtr LoadItem(TStream* source, int64_t size, const std::string& key) override {
    ++loads;
    if (key == "fails") return nullptr;
    if (source) source->Seek(size, TSeekOrigin::Current);
    return std::make_shared<TBlob>(TBlob{static_cast<uint32_t>(size)});
  }
  // The cache weighs this byte count against its limit, so here an entry costs exactly the size it
  // was made with.
  uint32_t ItemSize(const TBlob& blob) const override { return blob.size; }
  int loads = 0;
};

std::shared_ptr<TBlob> Blob(uint32_t size) { return std::make_shared<TBlob>(TBlob{size}); }

// Adds and releases n entries "e0".."e<n-1>" of the given size.
void AddUnlocked(TBlobCache& cache, int n, uint32_t size) {
  // Each entry enters locked by Add and is unlocked at once by Release, whose trim can already
  // evict it when the limit is too small.
  for (int i = 0; i < n; ++i) {
    auto b = Blob(size);
    ASSERT_TRUE(cache.Add(b, "e" + std::to_string(i)));
    cache.Release(b);
  }
}

TEST(Cache, AddRefusesAPresentKeyAndKeysIgnoreLetterCase) {
  TBlobCache cache;
  cache.SetLimit(1000);
  auto first = Blob(10);
  ASSERT_TRUE(cache.Add(first, "Img\\BG.png"));
  EXPECT_FALSE(cache.Add(Blob(20), "img\\bg.PNG"));
  ASSERT_EQ(cache.Count(), 1u);
  EXPECT_EQ(cache.Get("IMG\\bg.png", false, false), first);
  EXPECT_EQ(cache.FindEntry("img\\bg.png")->lock, 1);
}

TEST(Cache, ALockedEntryNeverAgesOrLeavesWhateverTheLimit) {
  TBlobCache cache;
  auto held = Blob(100);
  cache.Add(held, "held");
  AddUnlocked(cache, 3, 50);  // limit 0: each goes at its own release
  EXPECT_EQ(cache.Count(), 1u);
  for (int i = 0; i < 5000; ++i) cache.Trim(true);
  const auto* e = cache.FindEntry("held");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->life, kCacheLife);
  EXPECT_EQ(cache.UnlockedBytes(), 0u);
}

TEST(Cache, WithLimitZeroAReleaseEvictsEveryUnlockedEntry) {
  TBlobCache cache;
  cache.SetLimit(1000);
  AddUnlocked(cache, 3, 100);
  auto last = Blob(100);
  cache.Add(last, "last");
  cache.SetLimit(0);  // trims: the three unlocked entries go, the locked one stays
  EXPECT_EQ(cache.Count(), 1u);
  cache.Release(last);
  EXPECT_EQ(cache.Count(), 0u);
}

TEST(Cache, AnUnlockedEntryLives4096Trims) {
  TBlobCache cache;
  cache.SetLimit(1000);
  AddUnlocked(cache, 1, 10);  // the release's trim is the first
  // The release's trim plus kCacheLife - 2 more bring a fresh life of kCacheLife down to 1, so
  // each trim takes one from an unlocked entry's life.
  for (int i = 0; i < kCacheLife - 2; ++i) cache.Trim(false);
  ASSERT_TRUE(cache.Contains("e0"));
  EXPECT_EQ(cache.FindEntry("e0")->life, 1);
  cache.Get("e0", false, true);  // touching renews the life
  EXPECT_EQ(cache.FindEntry("e0")->life, kCacheLife);
  // After the renewal, kCacheLife - 1 trims leave life 1 and the entry stays; the next trim ends
  // it.
  for (int i = 0; i < kCacheLife - 1; ++i) cache.Trim(false);
  ASSERT_TRUE(cache.Contains("e0"));
  cache.Trim(false);
  EXPECT_FALSE(cache.Contains("e0"));
}

TEST(Cache, OneTrimEvictsAtMost256EntriesLeastLivelyFirst) {
  TBlobCache cache;
  cache.SetLimit(1u << 20);
  AddUnlocked(cache, 300, 1);
  cache.Get("e0", false, true);  // the oldest entry becomes the liveliest
  cache.SetLimit(0);
  // With 300 entries and limit 0, the trim run by SetLimit removes 256, leaving 44: touched e0
  // survives while untouched e1, now the oldest, goes first.
  EXPECT_EQ(cache.Count(), 44u);
  EXPECT_TRUE(cache.Contains("e0"));
  EXPECT_FALSE(cache.Contains("e1"));
  cache.Trim(false);
  EXPECT_EQ(cache.Count(), 0u);
}

TEST(Cache, EntriesAboveTheCapOfFiveHundredTwelveAreDropped) {
  TBlobCache cache;
  cache.SetLimit(1u << 30);
  std::vector<std::shared_ptr<TBlob>> held;
  for (int i = 0; i < 600; ++i) {
    held.push_back(Blob(1));
    cache.Add(held.back(), "e" + std::to_string(i));
  }
  EXPECT_EQ(cache.Count(), 600u);  // locked entries are never capped
  for (auto& b : held) cache.Release(b);
  // Once all 600 are unlocked, the entries above 512 leave, and a later trim with room to spare
  // keeps the 512.
  EXPECT_EQ(cache.Count(), 512u);
  cache.Trim(false);
  EXPECT_EQ(cache.Count(), 512u);
}

TEST(Cache, CallersKeepTheirObjectsWhateverTheCacheDoes) {
  TBlobCache cache;
  cache.SetLimit(1000);
  auto locked = Blob(10);
  cache.Add(locked, "locked");
  AddUnlocked(cache, 1, 10);
  auto unlocked = cache.Get("e0", false, true);

  cache.Clear();  // drops locked entries too
  EXPECT_EQ(cache.Count(), 0u);
  // A use count of 1 shows Clear dropped the cache's own reference while the caller's object lives
  // on.
  EXPECT_EQ(locked.use_count(), 1);
  EXPECT_EQ(unlocked->size, 10u);

  // Releasing what the cache no longer holds changes nothing.
  cache.Add(Blob(10), "locked");
  cache.Release(locked);
  // The lock stays 1 because Release matches the stored object, not the key, and this object is no
  // longer the stored one.
  EXPECT_EQ(cache.FindEntry("locked")->lock, 1);
  cache.Release(Blob(5));
  EXPECT_EQ(cache.Count(), 1u);
}

TEST(Cache, AcquireLoadsOnceAndSkipsTheSourceOnAHit) {
  TBlobCache cache;
  cache.SetLimit(1000);
  TMemoryStream source(std::vector<uint8_t>(64));
  auto a = cache.Acquire(&source, 16, "x");
  EXPECT_EQ(source.Position(), 16);
  auto b = cache.Acquire(&source, 16, "X");
  EXPECT_EQ(a, b);
  EXPECT_EQ(cache.loads, 1);
  EXPECT_EQ(source.Position(), 32);
  const auto* e = cache.FindEntry("x");
  // Both acquires lock and count a hit, yet the hit only skips 16 source bytes instead of loading
  // again.
  EXPECT_EQ(e->lock, 2);
  EXPECT_EQ(e->hits, 2);

  EXPECT_EQ(cache.Acquire(&source, 4, "fails"), nullptr);
  EXPECT_FALSE(cache.Contains("fails"));
}

TEST(Cache, MemoryStreamCacheKeepsACopy) {
  TFileMemoryCache cache;
  cache.SetLimit(1000);
  TMemoryStream s(std::vector<uint8_t>{1, 2, 3});
  s.SetPosition(2);
  // The whole stream is copied whatever its position, so the later write to s leaves the kept
  // bytes alone.
  auto kept = cache.AddStream(s, "A\\B.png");
  s.Data()[0] = 9;
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->Data(), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(cache.FindEntry("a\\b.PNG")->size, 3u);
}

TEST(Cache, LimitsFollowTheCacheSizeSetting) {
  struct {
    int32_t setting;
    uint32_t image, wave, file;
  } cases[] = {
      {0, 0, 0, 0x800000},
      {-5, 0, 0, 0x800000},  // a negative setting counts as 0
      {600, 600, 100, 150 + 0x800000},
      {0x7FFFFFFF, 0x7FFFFFFF, 0x800000, 0x1FFFFFFF + 0x800000},
  };
  // The file limit always adds 0x800000 to its share, so even a zero or negative setting leaves
  // the file cache room.
  for (const auto& c : cases) {
    TCacheLimits l = CacheLimitsFromSize(c.setting);
    EXPECT_EQ(l.image, c.image) << c.setting;
    EXPECT_EQ(l.wave, c.wave) << c.setting;
    EXPECT_EQ(l.file, c.file) << c.setting;
  }
}

}  // namespace
