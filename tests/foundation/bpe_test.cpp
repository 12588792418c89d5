#include "foundation/bpe.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace vnrun {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Compress(const Bytes& data) {
  return BPECompress(std::make_unique<TMemoryStream>(data.data(), data.size()))->TakeData();
}

Bytes CompressScalar(const Bytes& data) {
  return BPECompressScalar(std::make_unique<TMemoryStream>(data.data(), data.size()))->TakeData();
}

// nullptr when the expander refuses the stream.
std::unique_ptr<TMemoryStream> Expand(const Bytes& packed) {
  return BPEExpand(std::make_unique<TMemoryStream>(packed.data(), packed.size()));
}

Bytes RandomBytes(size_t n, uint32_t seed, int alphabet = 256) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng() % static_cast<uint32_t>(alphabet));
  return b;
}

// A text-like sample with plenty of repeated pairs.
Bytes TextLike(size_t n) {
  const std::string words[] = {"the ", "quick ", "brown ", "fox ", "jumps ", "over ", "lazy ", "dog\r\n"};
  std::mt19937 rng(7);
  Bytes b;
  while (b.size() < n) {
    const std::string& w = words[rng() % 8];
    b.insert(b.end(), w.begin(), w.end());
  }
  b.resize(n);
  return b;
}

// Walks the block structure of a 16-bit-length stream: pair count and packed
// length per block.
struct TBlockInfo {
  int pairCodes;
  size_t packed;
};
std::vector<TBlockInfo> Blocks(const Bytes& s) {
  std::vector<TBlockInfo> out;
  size_t pos = 12;
  while (pos < s.size()) {
    int pairs = 0;
    for (size_t c = 0;;) {
      size_t count = s[pos++];
      if (count > 127) {
        c += count - 127;
        count = 0;
      }
      if (c == 256) break;
      for (size_t i = 0; i <= count; ++i, ++c) {
        if (s[pos++] != c) {
          ++pairs;
          ++pos;
        }
      }
      if (c == 256) break;
    }
    const size_t n = LoadU16LE(&s[pos]);
    pos += 2 + n;
    out.push_back({pairs, n});
  }
  return out;
}

TEST(BPETest, EmptySourceIsHeaderAndOneLiteralBlock) {
  // Header; table: skip 127 literals, entry of code 127, skip 127, entry of
  // code 255; packed length 0.
  const Bytes want = {0x31, 0x50, 0x43, 0xFF, 1, 0, 0, 0, 0, 0, 0, 0, 254, 127, 254, 255, 0, 0};
  const Bytes packed = Compress({});
  EXPECT_EQ(packed, want);
  auto out = Expand(packed);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->Size(), 0);
}

TEST(BPETest, RoundTripsRandomAndTextData) {
  for (size_t n : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{199}, size_t{8191}, size_t{8192}, size_t{8193},
                   size_t{100000}, size_t{3} << 20}) {
    for (const Bytes& data : {RandomBytes(n, static_cast<uint32_t>(n)), RandomBytes(n, 1, 16)}) {
      auto out = Expand(Compress(data));
      ASSERT_TRUE(out) << n;
      ASSERT_EQ(out->Data(), data) << n;
      EXPECT_EQ(out->Position(), 0);
    }
  }
  const Bytes text = TextLike(300000);
  const Bytes packed = Compress(text);
  EXPECT_LT(packed.size(), text.size() / 2);
  auto out = Expand(packed);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->Data(), text);
}

TEST(BPETest, BlockEndsAfter8192BytesOrAt200DistinctValues) {
  // 8192 + 10 bytes of a small alphabet: two blocks of 8192 and 10 input bytes.
  const Bytes small = RandomBytes(8202, 3, 4);
  auto blocks = Blocks(Compress(small));
  ASSERT_EQ(blocks.size(), 2u);
  // All 256 values: the first block stops once 200 distinct values are in.
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  blocks = Blocks(Compress(all));
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].packed, 200u);
  EXPECT_EQ(blocks[1].packed, 56u);
}

TEST(BPETest, DataWithoutRepeatedPairsKeepsLiteralTable) {
  const Bytes once = {'a', 'b', 'a', 'b', 'c', 'd'};  // "ab" twice only
  const Bytes packed = Compress(once);
  auto blocks = Blocks(packed);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].pairCodes, 0);
  EXPECT_EQ(blocks[0].packed, once.size());
  const Bytes thrice = {'a', 'b', 'a', 'b', 'a', 'b'};
  blocks = Blocks(Compress(thrice));
  EXPECT_EQ(blocks[0].pairCodes, 1);
  EXPECT_EQ(blocks[0].packed, 3u);
}

TEST(BPETest, FullPairHashFinishesTheBlock) {
  // One 8192-byte block with nearly 8000 distinct pairs: "k A B" for every
  // k, then runs x, x+d, x+2d ... (mod 197) that never repeat a pair, then
  // (5, 100) four times. Replacing (A, B) adds about 400 new pairs, which
  // fills the 8192-slot hash: the block must end there, before (5, 100) is
  // replaced, and still expand correctly.
  constexpr int kSymbols = 197;
  constexpr uint8_t kA = 250, kB = 251;
  Bytes data;
  for (int k = 0; k < kSymbols; ++k) data.insert(data.end(), {static_cast<uint8_t>(k), kA, kB});
  int x = 0;
  for (int d = 1; data.size() < 8192 - 8; ++d) {
    for (int i = 0; i < kSymbols && data.size() < 8192 - 8; ++i) {
      data.push_back(static_cast<uint8_t>(x));
      x = (x + d) % kSymbols;
    }
  }
  for (int i = 0; i < 4; ++i) data.insert(data.end(), {5, 100});
  ASSERT_EQ(data.size(), 8192u);

  const Bytes packed = Compress(data);
  EXPECT_EQ(packed, CompressScalar(data));
  const auto blocks = Blocks(packed);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].pairCodes, 1);
  auto out = Expand(packed);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->Data(), data);

  // Without the flood of distinct pairs the second pair is replaced too.
  const Bytes small(data.begin(), data.begin() + 3 * kSymbols);
  Bytes withTail = small;
  for (int i = 0; i < 4; ++i) withTail.insert(withTail.end(), {5, 100});
  EXPECT_GE(Blocks(Compress(withTail))[0].pairCodes, 2);
}

TEST(BPETest, ReadsOlderFormWith32BitLengths) {
  // No magic: size 5, then one block where code 255 = ('a', 'b') and the
  // packed bytes FF FF 'c' follow a 32-bit length.
  const Bytes s = {5, 0, 0, 0, 254, 127, 254, 'a', 'b', 3, 0, 0, 0, 0xFF, 0xFF, 'c'};
  auto out = Expand(s);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->Data(), (Bytes{'a', 'b', 'a', 'b', 'c'}));
}

TEST(BPETest, ExpandsPairTablesInEitherCodeOrder) {
  // Codes 32..37 form a doubling chain of 'a' up to 64 bytes, once as a
  // writer hands codes out (each code pairs higher ones) and once the other
  // way round; both expand 64 'a', 'b', 8 'a'.
  auto stream = [](Bytes pairs, Bytes packed) {
    Bytes s = {0x31, 0x50, 0x43, 0xFF, 1, 0, 0, 0, 73, 0, 0, 0, 159};  // skip codes 0..31
    s.insert(s.end(), pairs.begin(), pairs.begin() + 2);               // code 32
    s.push_back(4);                                                    // codes 33..37
    s.insert(s.end(), pairs.begin() + 2, pairs.end());
    s.insert(s.end(), {254, 165, 217});  // codes 38..255 literal
    s.push_back(static_cast<uint8_t>(packed.size()));
    s.push_back(0);
    s.insert(s.end(), packed.begin(), packed.end());
    return s;
  };
  Bytes want(64, 'a');
  want.push_back('b');
  want.insert(want.end(), 8, 'a');
  const Bytes down = stream({33, 33, 34, 34, 35, 35, 36, 36, 37, 37, 'a', 'a'}, {32, 'b', 35});
  const Bytes up = stream({'a', 'a', 32, 32, 33, 33, 34, 34, 35, 35, 36, 36}, {37, 'b', 34});
  for (const Bytes& s : {down, up}) {
    auto out = Expand(s);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->Data(), want);
  }
}

// A long code met again copies what its first expansion wrote; the next
// block's table gives the same code other bytes, and a stated size the
// copies would pass is refused.
TEST(BPETest, LongCodesMetAgainExpandAlikeWithinTheirBlock) {
  // Codes 32..37 double up to 64 of one byte; code 34 stands for 16.
  auto block = [](uint8_t byte, Bytes packed) {
    Bytes b = {159, 33, 33, 4, 34, 34, 35, 35, 36, 36, 37, 37, byte, byte, 254, 165, 217};
    b.push_back(static_cast<uint8_t>(packed.size()));
    b.push_back(0);
    b.insert(b.end(), packed.begin(), packed.end());
    return b;
  };
  Bytes want(64, 'a');
  want.push_back('b');
  want.insert(want.end(), 64 + 64 + 16, 'a');
  want.insert(want.end(), 128, 'c');
  want.push_back('d');
  for (uint32_t stated : {static_cast<uint32_t>(want.size()), static_cast<uint32_t>(want.size() - 1)}) {
    Bytes s = {0x31, 0x50, 0x43, 0xFF, 1, 0, 0, 0};
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<uint8_t>(stated >> (8 * i)));
    const Bytes first = block('a', {32, 'b', 32, 32, 34}), second = block('c', {32, 32, 'd'});
    s.insert(s.end(), first.begin(), first.end());
    s.insert(s.end(), second.begin(), second.end());
    auto out = Expand(s);
    if (stated == want.size()) {
      ASSERT_TRUE(out);
      EXPECT_EQ(out->Data(), want);
    } else {
      EXPECT_FALSE(out) << "stated one byte short";
    }
  }
}

TEST(BPETest, RefusesDamagedStreams) {
  const Bytes good = Compress(TextLike(20000));
  ASSERT_TRUE(Expand(good));

  struct Case {
    const char* name;
    Bytes bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"too short", {1, 2, 3}});
  cases.push_back({"header only, size 1", {0x31, 0x50, 0x43, 0xFF, 1, 0, 0, 0, 1, 0, 0, 0}});
  Bytes big = good;
  StoreU32LE(&big[8], kBPEMaxExpandedSize + 1);
  cases.push_back({"size over 64 MiB", big});
  Bytes smaller = good;
  StoreU32LE(&smaller[8], LoadU32LE(&smaller[8]) - 1);
  cases.push_back({"expands past stated size", smaller});
  Bytes larger = good;
  StoreU32LE(&larger[8], LoadU32LE(&larger[8]) + 1);
  cases.push_back({"expands short of stated size", larger});
  for (size_t cut : {size_t{13}, size_t{100}, good.size() / 2, good.size() - 1}) {
    cases.push_back({"truncated", Bytes(good.begin(), good.begin() + static_cast<ptrdiff_t>(cut))});
  }
  const Bytes head = {0x31, 0x50, 0x43, 0xFF, 1, 0, 0, 0, 4, 0, 0, 0};
  auto withHead = [&](Bytes body) {
    Bytes b = head;
    b.insert(b.end(), body.begin(), body.end());
    return b;
  };
  // Codes 0..248 literal, then a run of 11 entries from code 249.
  Bytes past = withHead({254, 127, 247, 248, 10});
  past.resize(past.size() + 40, 'x');
  cases.push_back({"pair table past code 255", past});
  cases.push_back({"skip past 256", withHead({254, 127, 200, 201, 255, 0, 0})});
  // Code 254 = (255, 'x') and code 255 = (254, 'x'): the stack overflows.
  cases.push_back({"cyclic pair table", withHead({254, 127, 253, 255, 'x', 0, 254, 'x', 1, 0, 255})});
  // Code 255 = ('a', 255): every step writes an 'a' and pushes itself again.
  cases.push_back({"self-repeating code", withHead({254, 127, 254, 'a', 255, 1, 0, 255})});
  // The same table with a sound code expands.
  auto sound = Expand(withHead({254, 127, 254, 'a', 'b', 2, 0, 255, 255}));
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->Data(), (Bytes{'a', 'b', 'a', 'b'}));
  for (const Case& c : cases) EXPECT_FALSE(Expand(c.bytes)) << c.name;
}

// Shift-JIS script lines: words of hiragana and kanji, commands, CR LF.
Bytes ScriptLike(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b;
  while (b.size() < n) {
    if (rng() % 3 == 0) {
      const std::string cmd =
          "\\image \"chara" + std::to_string(rng() % 40) + "\"," + std::to_string(rng() % 1280) + "\r\n";
      b.insert(b.end(), cmd.begin(), cmd.end());
      continue;
    }
    for (int w = 3 + static_cast<int>(rng() % 10); w > 0; --w) {
      const bool kanji = rng() % 3 == 0;
      b.push_back(kanji ? static_cast<uint8_t>(0x88 + rng() % 8) : 0x82);
      b.push_back(static_cast<uint8_t>(kanji ? 0x40 + rng() % 60 : 0x9F + rng() % 40));
    }
    b.insert(b.end(), {0x81, 0x42, '\r', '\n'});
  }
  b.resize(n);
  return b;
}

// Rows of 32-bit pixels: a transparent surround, a shaded body with noise.
Bytes ImageRowsLike(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b;
  for (int y = 0; b.size() < n; ++y) {
    for (int x = 0; x < 300; ++x) {
      const bool inside = x > 60 + y % 40 && x < 240 - y % 30;
      const uint32_t v = static_cast<uint32_t>(120 + x / 8 + y % 16) + rng() % 4;
      const uint32_t px = inside ? 0xFF000000u | v << 16 | (v / 2) << 8 | (255 - v) : 0;
      for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(px >> (8 * k)));
    }
  }
  b.resize(n);
  return b;
}

// What a saved game holds: fixed records that are mostly zero, numbered
// variables with little-endian values, and length-prefixed texts.
Bytes SaveLike(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b;
  auto u32 = [&](uint32_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
  };
  auto text = [&](const std::string& t) {
    u32(static_cast<uint32_t>(t.size()));
    b.insert(b.end(), t.begin(), t.end());
  };
  for (int i = 0; b.size() < n; ++i) {
    if (i % 50 == 0) {
      const size_t start = b.size();
      b.resize(start + 1199);
      for (int k = 0; k < 20; ++k) b[start + rng() % 1199] = static_cast<uint8_t>(rng());
    }
    text("i" + std::to_string(i));
    u32(static_cast<uint32_t>(i) * 3);
    text("s" + std::to_string(i));
    text("text " + std::to_string(i));
  }
  b.resize(n);
  return b;
}

using TNamedCases = std::vector<std::pair<std::string, Bytes>>;

// Each source packs to the plain compressor's bytes and expands back.
void ExpectPacksAsTheScalarReference(const TNamedCases& cases) {
  for (const auto& [name, data] : cases) {
    const Bytes fast = Compress(data);
    ASSERT_EQ(fast, CompressScalar(data)) << name;
    auto out = Expand(fast);
    ASSERT_TRUE(out) << name;
    EXPECT_EQ(out->Data(), data) << name;
  }
}

TEST(BPETest, CompressorMatchesTheScalarReference) {
  TNamedCases cases = {
      {"empty", {}},
      {"one byte", {7}},
      {"two bytes", {7, 7}},
      {"run of one value", Bytes(20000, 'a')},
      {"alternating",
       [] {
         Bytes b;
         for (int i = 0; i < 9000; ++i) b.push_back(static_cast<uint8_t>(i % 2 ? 'a' : 'b'));
         return b;
       }()},
      {"runs of odd and even lengths",
       [] {
         Bytes b;
         for (int i = 0; b.size() < 30000; ++i)
           b.insert(b.end(), static_cast<size_t>(1 + i % 7), static_cast<uint8_t>(i % 3));
         return b;
       }()},
      {"text", TextLike(100000)},
      {"script", ScriptLike(200000, 1)},
      {"image rows", ImageRowsLike(200000, 2)},
      {"save stream", SaveLike(200000, 3)},
      {"random", RandomBytes(50000, 4)},
      {"random, 16 values", RandomBytes(50000, 5, 16)},
      {"random, 3 values", RandomBytes(50000, 6, 3)},
  };
  for (size_t n : {size_t{3}, size_t{17}, size_t{31}, size_t{100}, size_t{8191}, size_t{8193}})
    cases.push_back({"tiny script " + std::to_string(n), ScriptLike(n, static_cast<uint32_t>(n))});
  // Blocks cut by the 200th distinct value, then a full pair hash.
  Bytes mixed = ScriptLike(5000, 7);
  const Bytes noise = RandomBytes(3000, 8);
  mixed.insert(mixed.end(), noise.begin(), noise.end());
  const Bytes image = ImageRowsLike(20000, 9);
  mixed.insert(mixed.end(), image.begin(), image.end());
  cases.push_back({"mixed", mixed});
  // Enough blocks, cut both ways, for them to pack on several threads.
  Bytes many;
  for (int i = 0; i < 12; ++i) many.insert(many.end(), mixed.begin(), mixed.end());
  cases.push_back({"mixed, many blocks", many});
  ExpectPacksAsTheScalarReference(cases);
}

// Runs of one byte between other bytes, the shape of zero-filled records:
// run lengths from 1 to longest, on a small alphabet so pairs repeat.
Bytes RunsLike(size_t n, uint32_t seed, size_t longest, int alphabet) {
  std::mt19937 rng(seed);
  Bytes b;
  while (b.size() < n) {
    const auto value = static_cast<uint8_t>(rng() % 4 == 0 ? 0 : rng() % static_cast<uint32_t>(alphabet));
    b.insert(b.end(), 1 + rng() % longest, value);
    for (int k = static_cast<int>(rng() % 4); k > 0; --k) b.push_back(static_cast<uint8_t>(rng() % 251));
  }
  b.resize(n);
  return b;
}

// A run replaced by its pair takes its neighbour counts in one step: they
// must land where one occurrence after another would, at the floor of 1 and
// the ceiling of 255.
TEST(BPETest, RunsPackAsTheScalarReferencePacksThem) {
  TNamedCases cases;
  for (size_t len = 2; len <= 12; ++len) {
    // One run between two other bytes, at the start, at the end, alone.
    Bytes mid = {1, 2, 1, 2, 1, 2};
    mid.insert(mid.end(), len, 'z');
    mid.insert(mid.end(), {3, 1, 2});
    cases.push_back({"run of " + std::to_string(len), mid});
    cases.push_back({"leading run of " + std::to_string(len), Bytes(mid.begin() + 6, mid.end())});
    cases.push_back({"trailing run of " + std::to_string(len), Bytes(mid.begin(), mid.end() - 3)});
    cases.push_back({"alone, " + std::to_string(len), Bytes(len, 'z')});
  }
  // Over 255 runs of each odd and even length: the counts of (code, z)
  // and (code, code) reach the ceiling and come down from it.
  for (size_t len : {size_t{4}, size_t{5}, size_t{6}, size_t{7}, size_t{9}}) {
    Bytes b;
    for (int i = 0; b.size() < 8192; ++i) {
      b.insert(b.end(), len, 0);
      b.push_back(static_cast<uint8_t>(1 + i % 3));
    }
    cases.push_back({"many runs of " + std::to_string(len), b});
  }
  // Runs longer than 2 x 255, whose (code, code) count saturates at once.
  cases.push_back({"long runs", RunsLike(60000, 11, 1500, 6)});
  for (uint32_t seed = 0; seed < 24; ++seed) {
    cases.push_back({"runs, seed " + std::to_string(seed),
                     RunsLike(20000 + seed * 700, 100 + seed, seed % 3 == 0 ? 9 : 80, 2 + static_cast<int>(seed % 7))});
  }
  // Runs among thousands of distinct pairs, which crowd the pair table.
  {
    Bytes b;
    int x = 0;
    for (int d = 1; b.size() < 8100; ++d) {
      for (int i = 0; i < 190 && b.size() < 8100; ++i) {
        b.push_back(static_cast<uint8_t>(x));
        x = (x + d) % 190;
        if (i % 13 == 0) b.insert(b.end(), 4 + static_cast<size_t>(i % 5), 199);
      }
    }
    cases.push_back({"runs among distinct pairs", b});
  }
  ExpectPacksAsTheScalarReference(cases);
}

TEST(BPETest, ProcessChoosesDirection) {
  const Bytes data = TextLike(1000);
  auto packed = BPEProcess(std::make_unique<TMemoryStream>(data.data(), data.size()), false);
  auto back = BPEProcess(std::move(packed), true);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Data(), data);
  EXPECT_FALSE(BPEExpand(nullptr));
}

}  // namespace
}  // namespace vnrun
