/*
 * Tests the image object the screen layer animates and draws: timed moves, scaling, rotation and
 * fades that Update carries out, mouse-driven state motions, enable and disable, deferred loading
 * in restore mode, drawing into a cell queue, the sound channels it takes, and its saved record.
 * The fixture writes three small animations and a bitmap into a temporary game folder. It clears
 * the shared motion cache and game-file state before and after each test, and on teardown points
 * the game folder back at the working directory. Save and Load pass an object's record through a
 * memory stream, so tests can read and corrupt its raw bytes.
 */
#include "screen/image_lib.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <vector>

#include "foundation/game_file.h"
#include "foundation/loose_files.h"
#include "foundation/stream.h"
#include "foundation/stream_string.h"
#include "foundation/system_data.h"
#include "graphics/abmp_data.h"
#include "graphics/animation_bmp.h"
#include "graphics/cell_draw.h"
#include "platform/audio_device.h"
#include "platform/clock.h"
#include "platform/input_state.h"
#include "screen/animation_sound_port.h"
#include "screen/input_device.h"
#include "screen/state_fixture.h"
#include "sound/ddsd.h"
#include "sound/sound.h"
#include "support/abmp_writer.h"
#include "support/pack_builder.h"

namespace vnrun {
namespace {

using test::MouseRig;
using test::TBFile;
using test::TBFrame;

// Exposes the interpolation the object runs its timed changes with.
class TProbe : public TImageLib {
 public:
  using TImageLib::Interpolate;
  using TImageLib::Progress;
  using TImageLib::TImageLib;
};

// A 100 x 100 animation whose motions each hold one hit rectangle over the
// whole picture and a solid rectangle to draw.
std::string HitAnimation(const std::vector<std::string>& motions) {
  // Each motion gets two layers with keyframes at 0 and 1000 ms, so the hit area and the drawing
  // last the whole motion. The names become motions in the order given, so the first name is
  // motion index 0.
  TBFile file;
  file.width = 100;
  file.height = 100;
  for (const std::string& name : motions) {
    test::TBMotion m;
    m.name = name;
    test::TBLayer layer;
    for (int32_t t : {0, 1000}) {
      TBFrame hit;
      hit.time = t;
      hit.kind = 6;  // hit rectangle of the frame's size
      layer.frames.push_back(hit);
    }
    m.layers.push_back(layer);
    test::TBLayer solid;
    for (int32_t t : {0, 1000}) {
      TBFrame f;
      f.time = t;
      f.kind = 1;
      solid.frames.push_back(f);
    }
    m.layers.push_back(solid);
    file.motions.push_back(m);
  }
  return test::WriteABMP(file);
}

class ImageLibTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The motion cache is cleared so each test parses the files written below rather than reusing
    // data parsed in an earlier test.
    ResetGameFileState();
    MotionDataManager().Clear();
    SetGameFolder(game_.Path());
    settings_.ScreenWidth = 800;
    settings_.ScreenHeight = 600;
    // anim.b spells its state names in mixed case, and the mouse tests expect them to be found
    // whatever the case. plain.b has no press or leave state, and bare.b has no mouse state at
    // all.
    game_.WriteFile("anim.b", HitAnimation({"Normal", "*ONMOUSE", "*OnMouseDown", "*offmouse", "*Enable", "*Disable"}));
    game_.WriteFile("plain.b", HitAnimation({"Normal", "*OnMouse"}));
    game_.WriteFile("bare.b", HitAnimation({"Normal", "Other"}));
    game_.WriteFile("pic.bmp", test::MakeTestBmp(8, 6, 0xFF336699));
  }
  void TearDown() override {
    MotionDataManager().Clear();
    ResetGameFileState();
    // Restoring the working directory keeps the temporary folder, which is deleted after the test,
    // from staying the game folder for later tests.
    SetGameFolder(std::filesystem::current_path().string());
  }

  static std::string Save(TImageLib& obj) {
    TMemoryStream out;
    obj.SaveState(out);
    // Copies exactly the bytes written; Data().size() is the byte count.
    return std::string(reinterpret_cast<const char*>(out.Memory()), out.Data().size());
  }
  static bool Load(TImageLib& obj, const std::string& bytes) {
    TMemoryStream in(bytes.data(), bytes.size());
    return obj.LoadState(in);
  }

  test::TTempFolder game_;
  TSystemData settings_;
};

TEST_F(ImageLibTest, PositionScaleRotationAndAlphaReachTheirTargets) {
  TImageLib obj(settings_, nullptr);
  ASSERT_TRUE(obj.LoadImage("anim.b", false));
  obj.Show();
  obj.SetShake(1, 100);  // kind 1 at full strength is the straight line
  // The targets are x 200, y 100, z 5, scale 200 and 50 percent, and 90 degrees, reached over 100
  // ms. Scale is held at twenty times the percent, so 100 starts at 2000, 200 ends at 4000 and 50
  // ends at 1000.
  obj.SetPosition(200, 100, 5, 200, 50, 90, 100);
  obj.SetAlpha(55, 100);
  // After half the time each value is halfway: x 100, scale x 3000, scale y 1500, rotation 250.
  obj.Update(-1, 50);
  EXPECT_EQ(obj.X(), 100);
  EXPECT_EQ(obj.Y(), 50);
  EXPECT_EQ(obj.Z(), 3);  // 2.5 rounds away from zero
  EXPECT_EQ(obj.ScaleX(), 3000);
  EXPECT_EQ(obj.ScaleY(), 1500);
  EXPECT_EQ(obj.Rotation(), 250);  // a quarter turn is 500
  EXPECT_EQ(obj.Alpha(), 155);     // the fade starts from the previous target, 255
  // Updates past the end hold every value on its target.
  for (int frame = 0; frame < 3; ++frame) {
    obj.Update(-1, 50);
    EXPECT_EQ(obj.X(), 200);
    EXPECT_EQ(obj.Y(), 100);
    EXPECT_EQ(obj.Z(), 5);
    EXPECT_EQ(obj.ScaleX(), 4000);
    EXPECT_EQ(obj.ScaleY(), 1000);
    EXPECT_EQ(obj.Rotation(), 500);
    EXPECT_EQ(obj.Alpha(), 55);
  }
  // Time 0 lands at once.
  obj.SetPosition(-7, 8, 0, 100, 100, 0, 0);
  EXPECT_EQ(obj.X(), -7);
  // Scale 100 gives 2000.
  EXPECT_EQ(obj.ScaleX(), 2000);
  // The aligned position counts the scaled width of the target.
  obj.SetPosition(300, 200, 0, 50, 50, 0, 0);
  obj.SetAlign(1, 2);
  // At half scale the 100 x 100 picture is 50 x 50, so the aligned values sit 25 pixels either
  // side of x 300 and 50 above y 200.
  EXPECT_EQ(obj.GetAlignedX(0), 275);
  EXPECT_EQ(obj.GetAlignedX(2), 325);
  EXPECT_EQ(obj.GetAlignedY(0), 150);
}

TEST_F(ImageLibTest, LongMovesDoNotOverflow) {
  TImageLib obj(settings_, nullptr);
  obj.SetShake(1, 100);
  // An hour's move: remaining x 1024 passes 2^31 until the last 35 minutes.
  obj.SetPosition(4000, 0, 0, 100, 100, 0, 3600000);
  // A quarter of the hour moves a quarter of the way: 4000 / 4 = 1000.
  obj.Update(-1, 900000);
  EXPECT_EQ(obj.X(), 1000);
  // 900000 + 2700000 ms is the whole 3600000 ms move.
  obj.Update(-1, 2700000);
  EXPECT_EQ(obj.X(), 4000);
}

TEST_F(ImageLibTest, InterpolationEdges) {
  // The first argument is the part that remains of the second. All of it remaining gives 0, none
  // gives 1024, and a zero duration also counts as finished.
  EXPECT_EQ(TProbe::Progress(1, 1), 0);
  EXPECT_EQ(TProbe::Progress(0, 1), 1024);
  EXPECT_EQ(TProbe::Progress(0, 0), 1024);
  // Progress -1 holds the start value, and 1024 gives the target.
  EXPECT_EQ(TProbe::Interpolate(10, 20, false, 1, 100, -1), 10);
  EXPECT_EQ(TProbe::Interpolate(10, 20, false, 1, 100, 1024), 20);
  // Kinds 0 and 99 already give the target at progress 100, long before 1024.
  EXPECT_EQ(TProbe::Interpolate(10, 20, false, 0, 100, 100), 20);
  EXPECT_EQ(TProbe::Interpolate(10, 20, false, 99, 100, 100), 20);
  // Kind 6 shakes only when allowed, and the shake fades out at the end.
  bool shook = false;
  for (int p = 0; p < 1024; p += 64) {
    const int32_t calm = TProbe::Interpolate(0, 1000, true, 6, 200, p);
    EXPECT_EQ(calm, TProbe::Interpolate(0, 1000, true, 3, 200, p));
    shook |= TProbe::Interpolate(0, 1000, false, 6, 200, p) != calm;
  }
  EXPECT_TRUE(shook);
  // At full progress the shake is gone and the value sits on 1000.
  EXPECT_EQ(TProbe::Interpolate(0, 1000, false, 6, 200, 1024), 1000);
}

TEST_F(ImageLibTest, StateMotionsFollowTheMouse) {
  struct Case {
    const char* file;
    const char* enter;
    const char* press;
    const char* release;
    const char* leave;
  };
  const Case cases[] = {
      {"anim.b", "*ONMOUSE", "*OnMouseDown", "*ONMOUSE", "*offmouse"},
      // Without "*OnMouseDown" the held button shows "*OnMouse"; without
      // "*OffMouse" leaving keeps the state.
      {"plain.b", "*OnMouse", "*OnMouse", "*OnMouse", "*OnMouse"},
      // Without any mouse state the object keeps its own.
      {"bare.b", "Normal", "Normal", "Normal", "Normal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    MouseRig rig;
    TImageLib obj(settings_, nullptr, &rig.input);
    ASSERT_TRUE(obj.LoadImage(c.file, true));
    // At scale 100 the hit rectangle covers 100..200 on each axis, so 150,150 is inside and 20,20
    // outside.
    obj.SetPosition(100, 100, 0, 100, 100, 0, 0);
    obj.Show();
    // Each frame updates first and then polls input kind 1.
    auto frame = [&] {
      obj.Update(-1, 16);
      obj.PollInput(1);
    };
    rig.Move(20, 20);
    frame();
    // Outside the picture the starting motion stays.
    EXPECT_EQ(obj.GetCurrentLabelName(), "Normal");
    rig.Move(150, 150);
    frame();
    EXPECT_EQ(obj.GetCurrentLabelName(), c.enter);
    rig.Button(true);
    frame();
    EXPECT_EQ(obj.GetCurrentLabelName(), c.press);
    rig.Button(false);
    frame();
    EXPECT_EQ(obj.GetCurrentLabelName(), c.release);
    rig.Move(20, 20);
    frame();
    EXPECT_EQ(obj.GetCurrentLabelName(), c.leave);
  }
}

TEST_F(ImageLibTest, LeavingFromAnotherStateKeepsIt) {
  TImageLib obj(settings_, nullptr);
  ASSERT_TRUE(obj.LoadImage("anim.b", true));
  obj.Show();
  obj.Update(-1, 16);
  obj.SetLabel("*Disable", false);
  // Kind 1 at 500,500 is outside the picture, which in the mouse test would be a leave.
  obj.Input(1, 0, 500, 500);
  EXPECT_EQ(obj.GetCurrentLabelName(), "*Disable");
  // A masked-out kind does not follow the mouse.
  obj.SetLabel("Normal", false);
  obj.SetInputMask(2);
  // Mask 2 leaves out kind 1, so even a point inside the picture changes nothing.
  obj.Input(1, 0, 150, 150);
  EXPECT_EQ(obj.GetCurrentLabelName(), "Normal");
}

TEST_F(ImageLibTest, EnableAndDisableSwitchTheirStates) {
  TImageLib obj(settings_, nullptr);
  ASSERT_TRUE(obj.LoadImage("anim.b", true));
  obj.Show();
  // Disable keeps the object shown and switches to *Disable, because anim.b has that motion.
  obj.Disable(false);
  EXPECT_TRUE(obj.Visible());
  EXPECT_FALSE(obj.Enabled());
  EXPECT_EQ(obj.GetCurrentLabelName(), "*Disable");
  // Enable moves to *Enable rather than back to Normal.
  obj.Enable(false);
  EXPECT_TRUE(obj.Enabled());
  EXPECT_EQ(obj.GetCurrentLabelName(), "*Enable");
  // Without "*Disable" the object hides.
  TImageLib bare(settings_, nullptr);
  ASSERT_TRUE(bare.LoadImage("bare.b", true));
  bare.Show();
  bare.Disable(false);
  EXPECT_FALSE(bare.Visible());
}

TEST_F(ImageLibTest, RestoreModeRecordsAndAfterLoadApplies) {
  TImageLib obj(settings_, nullptr);
  // With SceneSkipWithLoad on, each call below records names, label and enabled state but loads
  // nothing.
  settings_.SceneSkipWithLoad = true;
  EXPECT_TRUE(obj.LoadImage("anim.b", false));
  EXPECT_TRUE(obj.LoadLayerImage(2, "pic.bmp"));
  obj.SetLabel("*OnMouseDown", false);
  obj.Enable(false);
  EXPECT_EQ(obj.GetWidth(), 0) << "nothing loads while restoring";
  EXPECT_EQ(obj.ImageName(0), "anim.b");
  settings_.SceneSkipWithLoad = false;
  // AfterLoad loads what was recorded, applies the recorded label and Enable, and leaves the
  // object visible.
  obj.AfterLoad();
  EXPECT_EQ(obj.GetWidth(), 100);
  EXPECT_EQ(obj.Animation().ImageBank().Count(), 3);
  EXPECT_TRUE(obj.Enabled());
  EXPECT_TRUE(obj.Visible());
  EXPECT_EQ(obj.GetCurrentLabelName(), "*OnMouseDown");
}

TEST_F(ImageLibTest, LoadImageReloadsOnlyWhenNeeded) {
  TImageLib obj(settings_, nullptr);
  ASSERT_TRUE(obj.LoadImage("anim.b", false));
  obj.Show();
  obj.SetLabel("*OnMouseDown", false);
  // Names are compared without regard to case, so ANIM.b is the loaded file. With the second
  // argument false nothing reloads and the label stays.
  EXPECT_TRUE(obj.LoadImage("ANIM.b", false));
  EXPECT_TRUE(obj.Visible()) << "the same names load nothing";
  EXPECT_EQ(obj.GetCurrentLabelName(), "*OnMouseDown");
  // With the second argument true the same file loads again.
  EXPECT_TRUE(obj.LoadImage("anim.b", true));
  EXPECT_FALSE(obj.Visible()) << "a load hides the object";
  // A failed load leaves neither a name nor a size.
  EXPECT_FALSE(obj.LoadImage("missing.b", true));
  EXPECT_EQ(obj.ImageName(0), "");
  EXPECT_EQ(obj.GetWidth(), 0);
  // A fill rectangle is named from its arguments, with the colour in lowercase hex after $, and
  // takes the rectangle's width.
  ASSERT_TRUE(obj.LoadFillRect(0, 0, 40, 30, 0x80FF0000));
  EXPECT_EQ(obj.ImageName(0), "rect,0,0,40,30,$80ff0000");
  EXPECT_EQ(obj.GetWidth(), 40);
}

// The centre of a queued quad.
std::pair<float, float> Centre(const TCellCommand& c) {
  // The mean of the four corners. Once the quad is turned, no single corner has a fixed place to
  // check, but the mean does.
  return {(c.Quad.x[0] + c.Quad.x[1] + c.Quad.x[2] + c.Quad.x[3]) / 4,
          (c.Quad.y[0] + c.Quad.y[1] + c.Quad.y[2] + c.Quad.y[3]) / 4};
}

TEST_F(ImageLibTest, DrawPlacesTheAnchoredScaledPicture) {
  TARGB8888CellDraw cell;
  cell.SetScreenSize(800, 600);
  TImageLib obj(settings_, nullptr);
  ASSERT_TRUE(obj.LoadImage("anim.b", true));
  obj.Show();
  // Align 1,1 anchors the picture's centre. At scale 50 the picture is 50 x 50 about 400,300, so
  // its corners land at 375,275 and 425,325.
  obj.SetAlign(1, 1);
  obj.SetPosition(400, 300, 0, 50, 50, 0, 0);
  // Time 0 sets the alpha at once, and it reaches the command as Opacity.
  obj.SetAlpha(200, 0);
  obj.Draw(cell, 1, kIdentityView);
  ASSERT_EQ(cell.CommandCount(), 1);
  const TCellCommand& c = cell.QueuedCommands()[0];
  EXPECT_FLOAT_EQ(c.Quad.x[0], 375);
  EXPECT_FLOAT_EQ(c.Quad.y[0], 275);
  EXPECT_FLOAT_EQ(c.Quad.x[2], 425);
  EXPECT_FLOAT_EQ(c.Quad.y[2], 325);
  EXPECT_EQ(c.Opacity, 200);
  // Turned by the camera about the screen centre, or by its own rotation
  // about its anchor, the centred picture keeps its centre.
  for (int turn = 0; turn < 2; ++turn) {
    cell.ClearCommands();
    if (turn == 0)
      obj.Draw(cell, 1, {0.25f, 1, 1, 0, 0});
    else {
      obj.SetPosition(400, 300, 0, 50, 50, 90, 0);
      obj.Draw(cell, 1, kIdentityView);
    }
    ASSERT_EQ(cell.CommandCount(), 1);
    const auto [cx, cy] = Centre(cell.QueuedCommands()[0]);
    EXPECT_NEAR(cx, 400, 1e-3);
    EXPECT_NEAR(cy, 300, 1e-3);
    EXPECT_NE(cell.QueuedCommands()[0].Quad.x[0], 375) << "the quad turned";
  }
  // Nothing is drawn for another layer, at alpha 0, or with the mouse outside
  // the mouse draw rectangle.
  cell.ClearCommands();
  // Only draw layer 1 is allowed, so the layer 2 draw queues nothing.
  obj.SetDrawMask(1);
  obj.Draw(cell, 2, kIdentityView);
  // The rectangle is measured from the picture's top-left corner. No Input has placed the mouse
  // inside it yet, so this draw queues nothing either.
  obj.SetMouseDrawRect(0, 0, 10, 10);
  obj.Draw(cell, 1, kIdentityView);
  obj.Input(1, 0, 380, 280);  // 5, 5 from the top-left corner
  obj.Draw(cell, 1, kIdentityView);
  EXPECT_EQ(cell.CommandCount(), 1);
  // Across the four draws only the one after Input queued a command.
  obj.SetAlpha(0, 0);
  obj.Draw(cell, 1, kIdentityView);
  EXPECT_EQ(cell.CommandCount(), 1);
}

TEST_F(ImageLibTest, SoundFacadeGivesTheChannels) {
  auto device = CreateNullAudioDevice();
  TDDSD7 component(device.get());
  component.ChannelCount = 16;
  ASSERT_TRUE(component.Initialize());
  TSound sound(component, 16384);
  TImageLib obj(settings_, &sound);
  // The object takes the second-last stream channel and the fourth-last effect channel, and lip
  // sync follows the stream channel.
  EXPECT_EQ(obj.State().StreamChannel, sound.Streams().Count() - 2);
  EXPECT_EQ(obj.State().EffectChannel, sound.Effects().Count() - 4);
  EXPECT_EQ(obj.Animation().LipSyncChannel, obj.State().StreamChannel);
  ASSERT_NE(obj.Animation().SoundLayer, nullptr);
  TSoundAnimationPort port(sound);
  // Channel checks are bounded at both ends: below 0 and at the effect count fail.
  EXPECT_TRUE(port.HasEffectChannel(0));
  EXPECT_FALSE(port.HasEffectChannel(sound.Effects().Count()));
  EXPECT_FALSE(port.HasEffectChannel(-1));
  EXPECT_EQ(port.StreamLevel(0), 0.0);
  TAnimationSoundPlay play;  // no data: nothing plays, nothing breaks
  play.Channel = 0;
  port.PlayEffect(play);
  port.StopEffect(99);
}

TEST_F(ImageLibTest, SaveAndLoadRoundTripTheRecord) {
  MouseRig rig;
  TImageLib obj(settings_, nullptr, &rig.input);
  ASSERT_TRUE(obj.LoadImage("anim.b", true));
  ASSERT_TRUE(obj.LoadLayerImage(3, "pic.bmp"));
  obj.SetImageFilter(3, "mono");
  obj.SetDefaultImageFilter(0, "blur");
  obj.Show();
  // A stored 0 reads back as the default 100 (see the older-block test), so a strength of 0 is
  // written as -1.
  obj.SetShake(3, 0);
  // A 1000 ms move, of which 370 ms run before the save.
  obj.SetPosition(300, 200, 7, 150, 75, 45, 1000);
  obj.SetAlpha(128, 400);
  obj.SetAlign(1, 2);
  obj.SetHitArea(1, 2, 30, 40);
  obj.SetMouseDrawRect(0, 0, 10, 10);
  obj.SetUserValue(2, -99);
  obj.SetUserText(0, "close");
  obj.SetVolume(200);
  obj.SetVolumeType(0);
  obj.SetSpeed(150);
  obj.SetLabel("*OnMouseDown", false);
  obj.Update(-1, 250);
  obj.Update(-1, 120);

  const std::string first = Save(obj);
  ASSERT_GE(first.size(), TImageState::kSize);
  auto i32 = [&](size_t at) { return static_cast<int32_t>(LoadU32LE(first.data() + at)); };
  // Motion index 2 is the third name given to HitAnimation.
  EXPECT_EQ(i32(6), 2);  // "*OnMouseDown"
  EXPECT_EQ(i32(3120), 150);
  EXPECT_EQ(i32(3142), 1) << "the volume type is stored plus 1";
  EXPECT_EQ(i32(3146), -1) << "a shake strength of 0 is stored as -1";
  EXPECT_EQ(static_cast<uint8_t>(first[3570]), 1);
  // A length byte of 5 comes just before the user text.
  EXPECT_EQ(static_cast<uint8_t>(first[2443]), 5);
  EXPECT_EQ(first.substr(2444, 5), "close");

  TImageLib copy(settings_, nullptr, &rig.input);
  ASSERT_TRUE(Load(copy, first));
  // Saving the loaded copy gives the same bytes, so every field written is read back.
  EXPECT_EQ(Save(copy), first);
  EXPECT_EQ(copy.State().ShakeStrength, 0);
  EXPECT_EQ(copy.State().VolumeType, 0);
  EXPECT_EQ(copy.GetCurrentLabelName(), "*OnMouseDown");
  EXPECT_EQ(copy.GetLayerImageName(3), "pic.bmp");
  EXPECT_EQ(copy.GetImageFilter(3), "mono");
  EXPECT_TRUE(copy.Visible());
  // The move goes on from where it was saved.
  obj.Update(-1, 630);
  copy.Update(-1, 630);
  EXPECT_EQ(copy.X(), obj.X());
  EXPECT_EQ(copy.X(), 300);
}

TEST_F(ImageLibTest, InMemoryPicturesTravelAsJpeg) {
  TImageLib obj(settings_, nullptr);
  const std::string bmp = test::MakeTestBmp(16, 16, 0xFF4080C0);
  TMemoryStream picture(bmp.data(), bmp.size());
  // A picture registered under a $$$ name is held in memory, and loading by that name takes it
  // from there.
  ASSERT_TRUE(obj.SetMemoryImage(0, &picture, "$$$shot.bmp"));
  ASSERT_TRUE(obj.LoadImage("$$$shot.bmp", true));
  EXPECT_EQ(obj.GetWidth(), 16);
  const std::string first = Save(obj);
  EXPECT_EQ(static_cast<uint8_t>(first[3112]), 1);

  TImageLib copy(settings_, nullptr);
  ASSERT_TRUE(Load(copy, first));
  EXPECT_EQ(copy.MemoryImageName(0), "$$$shot.bmp");
  EXPECT_EQ(copy.GetWidth(), 16);
  const std::string second = Save(copy);
  // Only the fixed block is compared, not the picture data that follows it.
  EXPECT_EQ(second.substr(0, TImageState::kSize), first.substr(0, TImageState::kSize));
}

TEST_F(ImageLibTest, OlderBlocksTakeTheDefaults) {
  TImageLib obj(settings_, nullptr);
  std::string record = Save(obj);
  // An older block: no extended fields, zero where the defaults were added.
  for (size_t at : {3120, 3142, 3146, 3150, 3154, 3158, 3162, 3166, 3170}) StoreU32LE(&record[at], 0);
  // With these fields and this flag zeroed, the record reads as an older block, and each field
  // takes its default instead of 0.
  record[3570] = 0;
  TImageLib copy(settings_, nullptr);
  ASSERT_TRUE(Load(copy, record));
  EXPECT_EQ(copy.State().Speed, 100);
  EXPECT_EQ(copy.State().ShakeStrength, 100);
  // The default scale of 2000 is 100 percent.
  EXPECT_EQ(copy.State().ScaleX, 2000);
  EXPECT_EQ(copy.State().ScaleYTarget, 2000);
  EXPECT_EQ(copy.State().VolumeType, 2);
}

// The record stores the volume type plus 1 in 32 bits: the ends of the range
// wrap into each other and come back as set.
TEST_F(ImageLibTest, EveryVolumeTypeRoundTrips) {
  constexpr size_t kVolumeTypeAt = 3142;
  // INT32_MAX + 1 wraps to 0x80000000 and INT32_MIN + 1 to 0x80000001. Both must decode back to
  // the signed type.
  for (int32_t type : {INT32_MAX, INT32_MIN, INT32_MIN + 1, 0, 7}) {
    TImageLib obj(settings_, nullptr);
    obj.SetVolumeType(type);
    const std::string record = Save(obj);
    EXPECT_EQ(LoadU32LE(record.data() + kVolumeTypeAt), static_cast<uint32_t>(type) + 1u) << type;
    TImageLib copy(settings_, nullptr);
    ASSERT_TRUE(Load(copy, record)) << type;
    EXPECT_EQ(copy.State().VolumeType, type);
    EXPECT_EQ(Save(copy), record) << type;
  }
}

TEST_F(ImageLibTest, DamagedRecordsFailCleanly) {
  TImageLib source(settings_, nullptr);
  ASSERT_TRUE(source.LoadImage("anim.b", true));
  const std::string good = Save(source);
  const size_t tail = TImageState::kSize;  // the default filters begin here

  std::vector<std::pair<std::string, std::string>> cases;
  // Cuts inside the block, at its end, just after it, and one byte short of the whole record all
  // fail.
  for (size_t cut : {size_t{0}, size_t{100}, tail - 1, tail, tail + 1, good.size() - 1})
    cases.emplace_back("cut at " + std::to_string(cut), good.substr(0, cut));
  {
    std::string r = good;  // a filter string claiming more bytes than follow
    StoreU16LE(&r[tail], 0xFFFF);
    cases.emplace_back("lying string length", r);
  }
  {
    std::string r = good.substr(0, tail);  // an in-memory picture beyond the stream
    r[3112] = 1;
    TMemoryStream rest;
    for (int i = 0; i < kImageDefaultFilters; ++i) WriteShortString(rest, "");
    WriteShortString(rest, "$$$a.jpg");
    rest.WriteU32(0x7FFFFFFF);
    rest.WriteBytes("\xFF\xD8\xFF");
    r.append(reinterpret_cast<const char*>(rest.Memory()), rest.Data().size());
    cases.emplace_back("picture size beyond the stream", r);
  }
  {
    std::string r = good;  // a bank entry's picture beyond the stream
    // Each empty filter string is a 2-byte length, so the first bank entry starts right after
    // them. The field 2 bytes into it is given the whole record's size.
    const size_t firstEntry = tail + 2 * kImageDefaultFilters;
    StoreU32LE(&r[firstEntry + 2], static_cast<uint32_t>(good.size()));
    cases.emplace_back("bank picture beyond the stream", r);
  }
  // Motion indices below 0 or past the animation's motions are refused.
  for (int32_t motion : {-1, 255, 0x7FFFFFFF}) {
    std::string r = good;
    StoreU32LE(&r[6], static_cast<uint32_t>(motion));
    cases.emplace_back("motion " + std::to_string(motion), r);
  }

  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    TImageLib obj(settings_, nullptr);
    // A known position set before each load shows whether a failed load changed the object.
    obj.SetPosition(12, 34, 0, 100, 100, 0, 0);
    EXPECT_FALSE(Load(obj, bytes));
    EXPECT_EQ(obj.X(), 12) << "a failed load leaves the object as it was";
  }

  // Name lengths beyond their fields are cut to the field.
  std::string r = good;
  // Length bytes of 200 and 255 overrun their fields. The load cuts them to the field instead of
  // failing.
  r[2082] = static_cast<char>(200);
  r[2443] = static_cast<char>(255);
  TImageLib obj(settings_, nullptr);
  ASSERT_TRUE(Load(obj, r));
  EXPECT_LE(obj.State().UserTexts[0].size(), kImageUserTextField);
  // Because the names are cut, the record grows by no more than the overrun.
  EXPECT_LE(Save(obj).size(), good.size() + 200);
}

}  // namespace
}  // namespace vnrun
