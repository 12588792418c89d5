/*
 * Tests of the animation reader: each test builds a file with the test writer (TBFile for the
 * abmp10 to abmp12 layout, TB7File for abmp7, or a plain BMP), loads it through TAnimationBMP, and
 * checks what the reader decoded, upgraded or refused. The fixture installs its own BMP decoder
 * and clears the motion-data cache around each test. Loads of the same name share one cached data
 * object, so every test that loops over versions clears the cache at the start of each pass.
 * Without that, later passes would reuse the first pass's data.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/bpe.h"
#include "graphics/abmp_fixture.h"

namespace vnrun {
namespace {

using test::TBFile;
using test::TBFrame;
using testanim::AnimationTest;
using testanim::Frame;

// A frame with a different value in every field.
TBFrame RichFrame() {
  TBFrame f;
  f.time = 1234;
  f.kind = 9;
  f.blend = 3;
  f.image = 1;
  f.image2 = 2;
  f.src = {1, 2, 30, 40};
  f.imageTime = 500;
  // Negative values here and in rect, depth and angle3 show that signed fields are decoded with
  // their sign.
  f.imageTime2 = -7;
  f.rect = {-10, 20, 150, 75};
  f.depth = -3;
  f.rotation = 45;
  f.add = 0x102030;
  f.mul = 0xC0D0E0;
  f.alpha = 200;
  f.srcCurve = 2;
  f.srcStrength = 90;
  f.srcAnchor = 4;
  f.curve = 3;
  f.strength = 80;
  f.anchor = 8;
  f.colourCurve = 5;
  f.command = 8;
  f.args = {1, 2, 3, 4};
  f.alpha2 = 100;
  f.rule2 = 6;
  f.colourStrength = 70;
  f.timeCurve = 4;
  f.timeStrength = 60;
  f.indexCurve = 1;
  f.indexStrength = 50;
  f.src2 = {5, 6, 7, 8};
  f.angle2 = 30;
  f.angle3 = -60;
  f.factor = 150;
  return f;
}

// One motion with one layer holding the given frames. File version 12 reads every header field,
// and layer version 14 is read without widening. The upgrade tests pass lower versions.
TBFile OneLayer(std::vector<TBFrame> frames, int version = 12, int layerVersion = 14) {
  TBFile file;
  file.version = version;
  file.layerVersion = layerVersion;
  file.motions.resize(1);
  file.motions[0].layers.resize(1);
  file.motions[0].layers[0].frames = std::move(frames);
  return file;
}

TEST_F(AnimationTest, KeyFrameRecordRoundTripsByteForByte) {
  // The key-frame record is 92 bytes. Fields are checked from its start to its end, and the whole
  // record is then compared after Encode, so a field at the wrong offset or of the wrong width
  // fails here.
  const auto bytes = RichFrame().Bytes();
  const TABMPKeyFrame f = TABMPKeyFrame::Decode(bytes.data());
  EXPECT_EQ(f.Time, 1234);
  EXPECT_EQ(f.Kind, 9);
  EXPECT_EQ(f.Src[3], 40);
  EXPECT_EQ(f.ImageTime2, -7);
  EXPECT_EQ(f.Rect[0], -10);
  EXPECT_EQ(f.MulColour, 0xC0D0E0u);
  EXPECT_EQ(f.Args[3], 4);
  EXPECT_EQ(f.Src2[2], 7);
  EXPECT_EQ(f.Angle3, -60);
  EXPECT_EQ(f.Factor, 150);
  uint8_t again[92];
  f.Encode(again);
  EXPECT_EQ(0, std::memcmp(again, bytes.data(), 92));
  // The writer's reset frame is the reader's reset frame.
  const auto reset = TBFrame{}.Bytes();
  uint8_t mine[92];
  // A default-constructed key frame must encode to the same 92 bytes as the writer's default
  // frame.
  TABMPKeyFrame{}.Encode(mine);
  EXPECT_EQ(0, std::memcmp(mine, reset.data(), 92));
}

TEST_F(AnimationTest, ReadsEachVersionWithItsHeaderFields) {
  // Length and second name are read from version 11 on, and loop start only from version 12. Older
  // versions leave them at 0 or empty.
  for (int version : {10, 11, 12}) {
    SCOPED_TRACE(version);
    MotionDataManager().Clear();
    TBFile file = OneLayer({RichFrame()}, version, 14);
    file.width = 320;
    file.height = 200;
    file.length = 4000;
    file.loopStart = 1000;
    file.secondName = "second";
    file.motions[0].name = "Walk";
    file.motions[0].layers[0].name = "arm";
    file.motions[0].layers[0].flag = 2;
    // A copy of the first motion, renamed Run, makes a second motion so that FindMotion can be
    // checked. It finds "RUN" at index 1, so the lookup ignores case.
    file.motions.push_back(file.motions[0]);
    file.motions[1].name = "Run";
    TAnimationBMP a;
    ASSERT_TRUE(Load(a, test::WriteABMP(file), "chara\\walker.b"));
    EXPECT_EQ(a.Version, version);
    // The name keeps its path and loses the ".b" extension.
    EXPECT_EQ(a.Name, "chara\\walker");
    const TABMPData10& d = a.Data();
    EXPECT_EQ(d.Width, 320);
    EXPECT_EQ(d.Height, 200);
    EXPECT_EQ(d.LengthMs, version >= 11 ? 4000 : 0);
    EXPECT_EQ(d.LoopStartMs, version >= 12 ? 1000 : 0);
    EXPECT_EQ(d.SecondName, version >= 11 ? "second" : "");
    ASSERT_EQ(a.MotionCount(), 2);
    EXPECT_EQ(a.FindMotion("RUN"), 1);
    EXPECT_EQ(a.GetMotionName(0), "Walk");
    const TABMPLayer10* layer = d.FindLayer(0, 0);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->Name, "arm");
    EXPECT_EQ(layer->Version, 14);
    // "abmp10" makes the first layer of every motion a key layer.
    EXPECT_EQ(layer->Flag, version == 10 ? 1 : 2);
    ASSERT_EQ(layer->Frames.size(), 1u);
    EXPECT_EQ(layer->Frames[0].Command, 8);
    EXPECT_EQ(layer->Frames[0].Factor, 150);
  }
}

TEST_F(AnimationTest, OldLayersAreWidenedAndRenumbered) {
  for (int layerVersion : {10, 11, 12, 13}) {
    SCOPED_TRACE(layerVersion);
    MotionDataManager().Clear();
    // Kinds 4 and 5 are renumbered to 5 and 6 only for layer versions 10 and 11, while kind 2
    // stays 2 for every version.
    TBFrame a = RichFrame(), b = RichFrame(), c = RichFrame();
    a.kind = 4;
    b.kind = 5;
    c.kind = 2;
    a.time = 0, b.time = 10, c.time = 20;
    TAnimationBMP anim;
    ASSERT_TRUE(Load(anim, test::WriteABMP(OneLayer({a, b, c}, 12, layerVersion))));
    const auto& frames = anim.Data().FindLayer(0, 0)->Frames;
    EXPECT_EQ(frames[0].Kind, layerVersion <= 11 ? 5 : 4);
    EXPECT_EQ(frames[1].Kind, layerVersion <= 11 ? 6 : 5);
    EXPECT_EQ(frames[2].Kind, 2);
    // Bytes 57-63 take fixed values; 64-91 keep their reset values.
    EXPECT_EQ(frames[0].Alpha2, 255);
    EXPECT_EQ(frames[0].Rule2, 0);
    EXPECT_EQ(frames[0].ColourStrength, 100);
    EXPECT_EQ(frames[0].TimeCurve, 1);
    EXPECT_EQ(frames[0].IndexStrength, 100);
    EXPECT_EQ(frames[0].Src2[0], 0);
    EXPECT_EQ(frames[0].Angle2, 0);
    EXPECT_EQ(frames[0].Factor, 100);
    // Widening copies the old record's bytes first, so fields inside them keep the written values.
    EXPECT_EQ(frames[0].Args[3], 4);  // still inside the first 57 bytes
    // The layer keeps the version it was written with, even though its frames were widened.
    EXPECT_EQ(anim.Data().FindLayer(0, 0)->Version, layerVersion);
  }
}

TEST_F(AnimationTest, OldFilesAreUpgraded) {
  // "abmp11" with "ablayer12" frames: offsets, blend numbering, anchors, scales.
  TBFrame rect = Frame(0, 1);
  // Blend numbers start at 0 in this layout and are shifted up by one: 0 becomes 1 and 2 becomes
  // 3.
  rect.blend = 0;  // 0-based: alpha
  // Corners become sizes: source (2,3)-(12,13) gives 10 by 10, and rect (10,20)-(50,60) gives 40
  // by 40.
  rect.src = {2, 3, 12, 13};
  rect.rect = {10, 20, 50, 60};  // second corner
  TBFrame scaled = Frame(100, 4);
  scaled.blend = 2;
  scaled.image = 0;
  scaled.rect = {100, 100, 0, 0};  // no scales given
  scaled.anchor = 0;               // top left
  TBFrame after = Frame(200, 0);
  after.rect = {0, 0, 0, 0};
  // The curve on the scaled frame is what makes the following frame's zero scale come out as 100
  // in f[2].
  scaled.curve = 1;
  TBFile file = OneLayer({rect, scaled, after}, 11, 12);
  // Image 0 is 10 by 6, so centring the anchor adds 5 and 3 to the scaled frame's corner: 100
  // becomes 105 and 103.
  file.images.push_back({"face", "", 0, test::MakeTestBmp(10, 6, 0xFF00FF00u)});
  TAnimationBMP a;
  ASSERT_TRUE(Load(a, test::WriteABMP(file)));
  const auto& f = a.Data().FindLayer(0, 0)->Frames;
  EXPECT_EQ(f[0].BlendSelection, 1);
  EXPECT_EQ(f[1].BlendSelection, 3);
  EXPECT_EQ(f[0].Src[2], 10);
  EXPECT_EQ(f[0].Src[3], 10);
  EXPECT_EQ(f[0].Rect[2], 40);
  EXPECT_EQ(f[0].Rect[3], 40);
  // FixScales gives 100 %, FixFrames then centres the anchor by half the image.
  EXPECT_EQ(f[1].Rect[2], 100);
  EXPECT_EQ(f[1].Rect[3], 100);
  EXPECT_EQ(f[1].Rect[0], 105);
  EXPECT_EQ(f[1].Rect[1], 103);
  EXPECT_EQ(f[1].Anchor, 4);
  EXPECT_EQ(f[2].Rect[2], 100);  // follows a scaled frame with a curve
  // A version-11 file keeps the first layer's flag at 0. Only abmp10 forces it to 1.
  EXPECT_EQ(a.Data().FindLayer(0, 0)->Flag, 0);
}

TEST_F(AnimationTest, SameNameSharesDataAndSkipsTheUpgradesTheSecondTime) {
  TBFrame rect = Frame(0, 1);
  rect.rect = {10, 20, 50, 60};
  const std::string bytes = test::WriteABMP(OneLayer({rect}, 11, 12));
  TAnimationBMP a, b;
  ASSERT_TRUE(Load(a, bytes, "x.b"));
  // The two names differ only in case, and the second load gets the same data object.
  ASSERT_TRUE(Load(b, bytes, "X.b"));
  EXPECT_EQ(&a.Data(), &b.Data());
  // Still 40 after the second load: the corner-to-size conversion is not applied again to the
  // shared data.
  EXPECT_EQ(a.Data().FindLayer(0, 0)->Frames[0].Rect[2], 40);  // converted once
  const auto* entry = MotionDataManager().FindEntry("x_Data");
  ASSERT_NE(entry, nullptr);
  // The cache entry is keyed by the name without its extension plus "_Data", and its lock counts
  // the two holders.
  EXPECT_EQ(entry->lock, 2);
  EXPECT_EQ(entry->size, 57u);
  // Reloading replaces the data and releases the old share.
  a.Clear();
  // Clearing a drops its share, so the lock falls from 2 to 1 while b still holds the data.
  EXPECT_EQ(MotionDataManager().FindEntry("x_Data")->lock, 1);
}

TEST_F(AnimationTest, RepLayersCopyAnotherLayerByNameOrIndex) {
  TBFile file;
  file.motions.resize(2);
  file.motions[0].name = "idle";
  file.motions[1].name = "Walk";
  file.motions[1].layers.resize(1);
  file.motions[1].layers[0].name = "Arm";
  file.motions[1].layers[0].flag = 1;
  file.motions[1].layers[0].frames = {Frame(0), Frame(700)};
  file.motions[0].layers.resize(3);
  // A "*rep" layer names a motion and a layer, matched without regard to case. The layer takes
  // that layer's frames and flag: two frames ending at 700, and flag 1.
  file.motions[0].layers[0].name = "*rep,walk,arm";
  // The same target given by motion index 1 and layer index 0.
  file.motions[0].layers[1].name = "*REP,1,0";
  file.motions[0].layers[2].name = "*rep,walk,leg";  // no such layer
  for (auto& l : file.motions[0].layers) l.frames = {Frame(0, 1)};
  TAnimationBMP a;
  ASSERT_TRUE(Load(a, test::WriteABMP(file)));
  for (int l : {0, 1}) {
    const TABMPLayer10* layer = a.Data().FindLayer(0, l);
    ASSERT_EQ(layer->Frames.size(), 2u) << l;
    EXPECT_EQ(layer->Frames[1].Time, 700);
    EXPECT_EQ(layer->Flag, 1);
  }
  // The copying layer keeps its own name.
  EXPECT_EQ(a.Data().FindLayer(0, 0)->Name, "*rep,walk,arm");
  // With no layer named leg, the layer keeps its own single frame.
  EXPECT_EQ(a.Data().FindLayer(0, 2)->Frames.size(), 1u);
}

TEST_F(AnimationTest, BanksHoldImagesAndSounds) {
  for (int entryVersion : {10, 11}) {
    SCOPED_TRACE(entryVersion);
    MotionDataManager().Clear();
    TBFile file = OneLayer({Frame(0)});
    file.entryVersion = entryVersion;
    file.images.push_back({"body", "", 0, test::MakeTestBmp(4, 3, 0x80FF0000u)});
    file.images.push_back({"empty", "", 0, ""});
    file.images.push_back({"named", "pics\\face.bmp", 0, test::MakeTestBmp(2, 2, 0xFFFFFFFFu)});
    // Type 9 with junk data and the empty entry both load as entries with no image, so the bank
    // still counts all four.
    file.images.push_back({"unknown", "", 9, "junk"});
    file.sounds.push_back({"voice", "", 1, "OggS-data"});
    file.sounds.push_back({"silent", "", 0, ""});
    TAnimationBMP a;
    ASSERT_TRUE(Load(a, test::WriteABMP(file)));
    TABMPImage10& images = a.ImageBank();
    ASSERT_EQ(images.Count(), 4);
    EXPECT_EQ(images.Entry(0)->Name, "body");
    EXPECT_EQ(images.Entry(0)->GetWidth(), 4);
    EXPECT_EQ(images.Entry(0)->GetImage()->ScanLine(2)[3], 0x80FF0000u);
    // Image and sound entries carry a hash of 64 characters.
    EXPECT_EQ(images.Entry(0)->Hash.size(), 64u);
    EXPECT_EQ(images.Entry(1)->Name, "empty");
    EXPECT_EQ(images.Entry(1)->GetImage(), nullptr);
    EXPECT_EQ(images.Entry(2)->GetWidth(), entryVersion == 11 ? 2 : 2);
    // The second name is read only with entry version 11. Version 10 leaves it empty but still
    // loads the image.
    EXPECT_EQ(images.Entry(2)->SecondName, entryVersion == 11 ? "pics\\face.bmp" : "");
    EXPECT_EQ(images.Entry(3)->GetImage(), nullptr);
    TABMPSound10& sounds = a.SoundBank();
    ASSERT_EQ(sounds.Count(), 2);
    EXPECT_EQ(sounds.Entry(0)->Name, "voice");
    ASSERT_NE(sounds.Entry(0)->Data, nullptr);
    // The sound data keeps all nine bytes of "OggS-data" as written.
    EXPECT_EQ(sounds.Entry(0)->Data->Size(), 9);
    EXPECT_EQ(sounds.Entry(0)->Type, 1);
    EXPECT_EQ(sounds.Entry(0)->Hash.size(), 64u);
    EXPECT_EQ(sounds.Entry(1)->Data, nullptr);
  }
}

TEST_F(AnimationTest, Abmp7FramesMapToKeyFrames) {
  test::TB7File file;
  file.motions.resize(1);
  file.motions[0].name = "Old";
  file.motions[0].layers.resize(2);
  auto& frames = file.motions[0].layers[0].frames;
  test::TB7Frame f0;
  f0.type = 14;  // solid, alpha, colour to the multiply colour
  f0.colour = 0x80123456u;
  f0.src = {0, 0, 10, 10};
  f0.rect = {5, 5, 25, 15};
  f0.colourCurve = 1;
  test::TB7Frame f1 = f0;
  f1.time = 100;
  f1.type = 5;  // image with an add colour
  f1.colour = 0xFF654321u;
  f1.command = 1;
  f1.arg = 0;
  test::TB7Frame f2;
  f2.time = 200;
  f2.type = 10;
  f2.colour = 0x40ABCDEFu;
  frames = {f0, f1, f2};
  file.image = test::MakeTestBmp(8, 8, 0xFF0000FFu);
  file.sounds.push_back({"se01", "OggS"});
  TAnimationBMP a;
  ASSERT_TRUE(Load(a, test::WriteABMP7(file), "old.b"));
  EXPECT_EQ(a.Version, 7);
  const TABMPLayer10* layer = a.Data().FindLayer(0, 0);
  ASSERT_NE(layer, nullptr);
  // Three frames are written, but the abmp7 layer comes back as 32 key frames.
  EXPECT_EQ(layer->Frames.size(), 32u);
  EXPECT_EQ(layer->Version, 7);
  // The first layer is a key layer (flag 1) and the second is not.
  EXPECT_EQ(layer->Flag, 1);
  EXPECT_EQ(a.Data().FindLayer(0, 1)->Flag, 0);
  const auto& k = layer->Frames;
  EXPECT_EQ(k[0].Kind, 1);
  EXPECT_EQ(k[0].BlendSelection, 1);
  // Type 14 splits the colour: the low 24 bits become the multiply colour and the top byte 0x80
  // becomes the alpha.
  EXPECT_EQ(k[0].MulColour, 0x123456u);
  EXPECT_EQ(k[0].AddColour, 0u);
  EXPECT_EQ(k[0].Alpha, 0x80);
  EXPECT_EQ(k[0].Rect[2], 20);  // corners become sizes
  EXPECT_EQ(k[0].Src[2], 10);
  EXPECT_EQ(k[0].ColourCurve, 1);
  EXPECT_EQ(k[1].Kind, 2);
  // Type 5 puts the low 24 bits of its colour into the add colour instead.
  EXPECT_EQ(k[1].AddColour, 0x654321u);
  EXPECT_EQ(k[1].Command, 1);
  EXPECT_EQ(k[2].Kind, 3);
  // Type 10 gives kind 3 and blend 2, and its multiply colour stays white whatever colour was
  // written.
  EXPECT_EQ(k[2].BlendSelection, 2);
  EXPECT_EQ(k[2].MulColour, 0xFFFFFFu);
  EXPECT_EQ(a.ImageBank().Count(), 1);
  // The file's single image becomes a one-entry bank named NoName.
  EXPECT_EQ(a.ImageBank().Entry(0)->Name, "NoName");
  EXPECT_EQ(a.ImageBank().Entry(0)->GetWidth(), 8);
  ASSERT_EQ(a.SoundBank().Count(), 1);
  EXPECT_EQ(a.SoundBank().Entry(0)->Name, "se01");
  EXPECT_EQ(a.SoundBank().Entry(0)->Data->Size(), 4);
}

TEST_F(AnimationTest, Abmp7PreviousColourCurveDecidesWhereTheColourGoes) {
  test::TB7File file;
  file.motions.resize(1);
  file.motions[0].layers.resize(1);
  test::TB7Frame f0;
  f0.type = 1;  // plain image with a colour curve
  f0.colourCurve = 1;
  test::TB7Frame f1;
  f1.time = 50;
  f1.type = 5;  // would take an add colour
  f1.colour = 0xFF112233u;
  file.motions[0].layers[0].frames = {f0, f1};
  TAnimationBMP a;
  ASSERT_TRUE(Load(a, test::WriteABMP7(file)));
  const auto& k = a.Data().FindLayer(0, 0)->Frames;
  // Because f0 has a colour curve, f1's colour does not go to the add colour, and the multiply
  // colour stays white.
  EXPECT_EQ(k[1].AddColour, 0u);
  EXPECT_EQ(k[1].MulColour, 0xFFFFFFu);
}

TEST_F(AnimationTest, OneImageAnimationLoops) {
  const std::string bmp = test::MakeTestBmp(16, 9, 0xFFFFFFFFu);
  TMemoryStream s(bmp.data(), bmp.size());
  TAnimationBMP a;
  // A plain BMP loads as a one-image animation. The name loses the ".BMP" extension and keeps its
  // path, and the size comes from the image.
  ASSERT_TRUE(a.LoadFromStream(&s, "bg\\sky.BMP"));
  EXPECT_EQ(a.Name, "bg\\sky");
  EXPECT_EQ(a.Data().Width, 16);
  EXPECT_EQ(a.Data().Height, 9);
  const TABMPLayer10* layer = a.Data().FindLayer(0, 0);
  ASSERT_NE(layer, nullptr);
  ASSERT_EQ(layer->Frames.size(), 2u);
  EXPECT_EQ(layer->Frames[0].Kind, 2);
  // The second frame at 1000 ms carries command 1.
  EXPECT_EQ(layer->Frames[1].Time, 1000);
  EXPECT_EQ(layer->Frames[1].Command, 1);
  TMemoryStream other("x", 1);
  // A name with the ".gif" extension is refused.
  EXPECT_FALSE(a.LoadFromStream(&other, "movie.gif"));
}

TEST_F(AnimationTest, RefusesDamagedFiles) {
  TAnimationBMP a;
  // 64 bytes of 'x' and a bare "abmp12" both fail.
  EXPECT_FALSE(Load(a, std::string(64, 'x')));
  EXPECT_FALSE(Load(a, "abmp12"));
  // Every prefix of a valid file of each version fails cleanly.
  TBFile file = OneLayer({RichFrame(), Frame(300)});
  file.images.push_back({"i", "", 0, test::MakeTestBmp(2, 2, 0xFF000000u)});
  file.sounds.push_back({"s", "", 0, "RIFF"});
  test::TB7File old;
  old.motions.resize(1);
  old.motions[0].layers.resize(1);
  old.image = test::MakeTestBmp(2, 2, 0xFF000000u);
  old.sounds.push_back({"s", "OggS"});
  for (const std::string& bytes : {test::WriteABMP(file), test::WriteABMP7(old)}) {
    // Each pass clears the cache and uses a fresh object, so every truncated length, from 0 up to
    // one byte short of the whole file, is judged on its own.
    for (size_t n = 0; n < bytes.size(); ++n) {
      MotionDataManager().Clear();
      TAnimationBMP b;
      EXPECT_FALSE(Load(b, bytes.substr(0, n))) << n;
    }
  }
  // A length far past the end allocates nothing.
  std::string huge = test::WriteABMP(file);
  StoreU32LE(&huge[16 + 16], 0xFFFFFFF0u);
  EXPECT_FALSE(Load(a, huge));
}

TEST_F(AnimationTest, Abmp7RefusesMoreThan255Layers) {
  test::TB7File file;
  file.motions.resize(1);
  file.motions[0].layers.resize(1);
  std::string bytes = test::WriteABMP7(file);
  // Rewrite the packed body with a layer count of 256.
  TMemoryStream body;
  // The body has 32 zero bytes, then the count, then 256 zeroed layers of 1056 bytes each. The
  // body is long enough that only the count can make the load fail.
  body.WriteBytes(std::string(32, '\0'));
  body.WriteU32(256);
  body.WriteBytes(std::string(256 * 1056, '\0'));
  auto packed = BPECompress(std::make_unique<TMemoryStream>(body.TakeData()));
  TMemoryStream out;
  // The writer's first 12 bytes are kept. The packed length, the packed body and a final zero word
  // follow them.
  out.WriteBytes(bytes.substr(0, 12));
  out.WriteU32(static_cast<uint32_t>(packed->Size()));
  out.WriteBuffer(packed->Memory(), static_cast<size_t>(packed->Size()));
  out.WriteU32(0);
  TAnimationBMP a;
  EXPECT_FALSE(Load(a, std::string(out.Data().begin(), out.Data().end())));
}

}  // namespace
}  // namespace vnrun
