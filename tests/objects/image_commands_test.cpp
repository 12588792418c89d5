// The image vocabulary, `?hit`, the wait icons and the scroll-bar
// vocabulary, driven by statements the way a script gives them: each
// command's effect on its object and the answer of its query, the failure
// messages, and the way a statement falls through the kind's layers.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "foundation/error_log.h"
#include "foundation/stream.h"
#include "graphics/abmp_data.h"
#include "graphics/animation_bmp.h"
#include "objects/commands/image_messages.h"
#include "objects/kinds/image_object.h"
#include "objects/kinds/scroll_bar_object.h"
#include "objects/object_manager.h"
#include "objects/object_space.h"
#include "platform/audio_device.h"
#include "screen/lock_image.h"
#include "script/interpreter_messages.h"
#include "script_runner.h"
#include "sound/ddsd.h"
#include "sound/sound.h"
#include "support/abmp_writer.h"

namespace vnrun {
namespace {

namespace msg = image_msg;
using test::Lines;
using test::TScriptRunner;

// What a query left in the result arrays: RI and RS from element 0 (the
// elements not listed must be 0 and empty).
struct TAnswer {
  std::vector<int32_t> ints;
  std::vector<std::string> strs;
};

class ImageCommandsTest : public ::testing::Test {
 protected:
  ImageCommandsTest() : run_({{"StartUp.s", Lines({"@@top"})}}) {
    run_.Folder().WriteFile("anim.b", test::HitRectAnimation(100, 100, {"Normal", "*Enable", "*Disable"}, 3000));
    run_.Folder().WriteFile("pic.bmp", test::MakeTestBmp(8, 6, 0xFF336699));
    run_.Folder().WriteFile("se.wav", "RIFF");
    run_.Folder().WriteFile("thumb.b", test::HitRectAnimation(20, 20, {"Normal"}));
    run_.Folder().WriteFile("track.b", test::HitRectAnimation(220, 20, {"Normal"}));
    run_.Run();
    Exec("\\gvar,img,pic\\gvar,simg,top\\gvar,bar,bar\\gvar,csr,wait\\gvar,scsr,wait2\\gvar,list,lines\\gvar,int,n");
  }
  ~ImageCommandsTest() override {
    run_.Engine().Sound = nullptr;
    ClearErrorLog();
    SetScriptErrorFlag(false);
  }

  void Exec(const std::string& line, TRukScript* script = nullptr) {
    (script ? *script : run_.Game()).ExecuteLine(line);
  }
  TRukObjectManager& Manager() { return *ObjectManagerOf(run_.Game()); }
  TImageLib& Image(const std::string& name) {
    return dynamic_cast<TRukImageLikeObject&>(*Manager().Find("0_" + name + ",0")).Image();
  }
  TImageScrollBar& Bar() { return dynamic_cast<TRukObjectDataScrollBar&>(*Manager().Find("0_bar,0")).Bar(); }

  TAnswer Answer(size_t ints, size_t strs) {
    TAnswer a;
    for (size_t i = 0; i < ints; ++i) a.ints.push_back(run_.Int("ResultInt[" + std::to_string(i) + "]"));
    for (size_t i = 0; i < strs; ++i) a.strs.push_back(run_.Str("ResultStr[" + std::to_string(i) + "]"));
    return a;
  }
  void ExpectAnswer(const TAnswer& want, const std::string& what) {
    const TAnswer got = Answer(want.ints.size() + 1, want.strs.size() + 1);
    std::vector<int32_t> ints = want.ints;
    ints.push_back(0);
    std::vector<std::string> strs = want.strs;
    strs.emplace_back();
    EXPECT_EQ(got.ints, ints) << what;
    EXPECT_EQ(got.strs, strs) << what;
  }
  void ClearErrors() {
    ClearErrorLog();
    SetScriptErrorFlag(false);
  }

  TScriptRunner run_;
};

TEST_F(ImageCommandsTest, EachCommandSetsWhatItsQueryAnswers) {
  const std::string kana = "\x82\xa0";  // one two-byte character
  std::string longText = "xy";
  for (int i = 0; i < 40; ++i) longText += kana;
  std::string cutText = "xy";
  for (int i = 0; i < 30; ++i) cutText += kana;  // 62 bytes: the next character would pass 63

  const struct {
    std::string set, query;
    TAnswer answer;
  } cases[] = {
      {"", "\\?l", {{}, {"anim.b", "pic.bmp"}}},
      {"", "\\gf", {{1}, {"anim.b"}}},
      {"\\l", "\\gf", {{0}, {}}},
      {"\\fr,0,0,40,30,$ff00ff00", "\\?wh", {{40, 30}, {}}},
      {"\\li,5,\"pic.bmp\"", "\\?li,5", {{}, {"pic.bmp"}}},
      {"", "\\?li,31", {}},
      {"\\ls,2,\"se.wav\"", "\\?ls,2", {{}, {"se.wav"}}},
      {"\\fo,0,\"gray\"", "\\?fo,0", {{}, {"gray"}}},
      {"\\flt,15,\"gray\"", "\\?flt,15", {{}, {"gray"}}},
      // Default filter slots run 0..15 and have no message of their own.
      {"\\flt,16,\"gray\"", "\\?flt,16", {}},
      {"\\p,10,20,5,0", "\\?p,0,0", {{10, 20, 5}, {}}},
      {"\\p2,10,20,5,50,200,0", "\\?p2,0,0", {{10, 20, 5, 1000, 4000}, {}}},
      // Anchored reads convert from the object's anchors to the asked ones.
      {"\\alg,1,2\\p,100,100,0,0", "\\?p,0,0", {{50, 0, 0}, {}}},
      {"\\alg,1,2\\p,100,100,0,0", "\\gx,2", {{150}, {}}},
      {"\\alg,1,2\\p,100,100,0,0", "\\gy,1", {{50}, {}}},
      {"\\p,1,2,7,0", "\\gz", {{7}, {}}},
      {"", "\\?wh", {{100, 100}, {}}},
      {"", "\\?wh,0", {{8, 6}, {}}},
      {"", "\\?wh,1", {}},
      {"", "\\?wh,-1", {}},
      {"\\a,100,500", "\\?a", {{100}, {}}},
      {"\\mm,3", "\\?mm", {{3, 100}, {}}},
      {"\\mm,6,250", "\\?mm", {{6, 200}, {}}},
      {"\\alg,1,2", "\\?alg", {{1, 2}, {}}},
      {"\\m,\"*enable\"", "\\?m", {{1}, {"*Enable"}}},
      // Enabling a disabled object shows its "*Enable" state.
      {"\\e", "\\?m", {{1}, {"*Enable"}}},
      {"\\m,2", "\\gm", {{2}, {"*Disable"}}},
      {"\\m,\"nothing\"", "\\?m", {{0}, {"Normal"}}},
      {"\\e", "\\ge", {{1}, {"Enable"}}},
      {"\\d", "\\ge", {{0}, {"Disable"}}},
      {"\\d,1", "\\?e", {{0}, {}}},
      {"\\ss,0,0,10,10\\sp,3,4", "\\?sp", {{3, 4}, {}}},
      {"\\tab,101", "\\?tab", {{101}, {}}},
      {"\\mi,1", "\\?mi", {{1}, {}}},
      {"\\mi,2", "\\?mi", {}},
      {"\\in,3\\in", "\\?in", {{255}, {}}},
      {"\\out,6", "\\?out", {{6}, {}}},
      {"\\ui,1,2,3,4\\ui,,9", "\\?ui", {{1, 9, 3, 4}, {}}},
      {"\\us,\"a\",{b,c}", "\\?us", {{}, {"a", "b,c"}}},
      {"\\us,,\"" + longText + "\"", "\\?us", {{}, {"", cutText}}},
      // Unlike ui, an absent text argument empties its text.
      {"\\us,\"a\",\"b\"\\us,\"c\"", "\\?us", {{}, {"c"}}},
      {"\\tmp,1", "\\?tmp", {{1}, {}}},
      {"\\ps,20000", "\\?ps", {{10000}, {}}},
      {"\\ps,50", "\\?ps", {{50}, {}}},
      {"\\lst,3,250", "\\?lst,3", {{250}, {}}},
      {"\\lst,256,5", "\\?lst,256", {}},
      {"\\lsk,255,1234", "\\?lsk,255", {{1234}, {}}},
      // A layer outside 0..255 sets every layer.
      {"\\lst,-1,40", "\\?lst,7", {{40}, {}}},
      {"\\lsk,256,1234", "\\?lsk,0", {{1234}, {}}},
      {"", "\\?tt", {{3000}, {}}},
      {"\\sc,3", "\\?sc", {{3}, {}}},
      {"\\dc,5", "\\?dc", {{5}, {}}},
      {"\\v,100", "\\?v", {{100}, {}}},
      {"\\vtn,5", "\\?vtn", {{5}, {}}},
      {"\\ost,1,200,3000", "\\?ost", {{1, 200, 3000}, {}}},
      {"\\wim,50", "\\?wim", {{50}, {}}},
      {"\\mem,lines\\cal,ResultInt[0]=9", "\\mem,lines", {}},
      // Arguments are evaluated in their order: g is 7 until an argument
      // assigns it (the assignment's own value is 1).
      {"\\fr,0,0,g,g=30,$ff00ff00", "\\?wh", {{7, 1}, {}}},
      {"\\p,g,g=20,5,0", "\\?p,0,0", {{7, 1, 5}, {}}},
      {"\\p2,g,g=20,5,50,200,0", "\\?p2,0,0", {{7, 1, 5, 1000, 4000}, {}}},
      {"\\a,g,g=500", "\\?a", {{7}, {}}},
      {"\\mm,g,g=250", "\\?mm", {{7, 1}, {}}},
      {"\\alg,g,g=2", "\\?alg", {{7, 1}, {}}},
      {"\\ss,0,0,10,10\\sp,g,g=4", "\\?sp", {{7, 1}, {}}},
      {"\\lst,g=3,g", "\\?lst,1", {{3}, {}}},
      {"\\lsk,g=3,g", "\\?lsk,1", {{3}, {}}},
      {"\\ost,1,g,g=3000", "\\?ost", {{1, 7, 1}, {}}},
  };
  Exec("\\gvar,int,g");
  for (const auto& c : cases) {
    Exec("\\scp,pic\\i\\l,\"anim.b\",\"pic.bmp\"\\cal,g=7" + c.set +
         "\\cal,ResultInt[0]=99\\cal,ResultStr[0]=\"stale\"" + c.query);
    ExpectAnswer(c.answer, c.set + " " + c.query);
    EXPECT_EQ(ScriptErrorCount(), 0u) << c.set << " " << c.query << ": " << ScriptErrorList()[0];
    ClearErrors();
  }

  // The hit and drawing rectangles have no query: their state shows them.
  Exec("\\scp,pic\\cal,g=7\\ss,g,g=2,30,40\\cal,g=8\\ds,g,g=2,50,60");
  const TImageState& state = Image("pic").State();
  EXPECT_EQ(std::vector<int32_t>({state.HitX1, state.HitY1, state.HitX2, state.HitY2}),
            std::vector<int32_t>({7, 1, 30, 40}));
  EXPECT_EQ(std::vector<int32_t>({state.MouseRectX1, state.MouseRectY1, state.MouseRectX2, state.MouseRectY2}),
            std::vector<int32_t>({8, 1, 50, 60}));
}

// Every file argument is looked up through the script's path lists: these
// files lie only in a listed folder.
TEST_F(ImageCommandsTest, FileNamesGoThroughThePathLists) {
  run_.Folder().WriteFile("parts/deep.b", test::HitRectAnimation(20, 20, {"Normal"}));
  run_.Folder().WriteFile("parts/deep.bmp", test::MakeTestBmp(8, 6, 0xFF336699));
  run_.Folder().WriteFile("parts/deep.wav", "RIFF");
  run_.Game().Path().AddDirectory("parts");
  const struct {
    std::string statement, query;
    TAnswer answer;
  } cases[] = {
      {"\\scp,pic\\l,\"deep.b\",\"deep.bmp\"", "\\?l", {{}, {"parts\\deep.b", "parts\\deep.bmp"}}},
      {"\\scp,pic\\li,4,\"deep.bmp\"", "\\?li,4", {{}, {"parts\\deep.bmp"}}},
      {"\\scp,pic\\ls,4,\"deep.wav\"", "\\?ls,4", {{}, {"parts\\deep.wav"}}},
      {"\\scp,bar\\l,\"deep.b\",\"deep.b\"", "\\?l", {{}, {"parts\\deep.b", "parts\\deep.b"}}},
  };
  for (const auto& c : cases) {
    Exec(c.statement + c.query);
    EXPECT_TRUE(run_.Errors().empty()) << c.statement << ": " << run_.Errors()[0];
    ExpectAnswer(c.answer, c.statement);
    ClearErrors();
  }
}

TEST_F(ImageCommandsTest, CommandsChangeTheImageObject) {
  Exec("\\scp,pic\\l,\"anim.b\",\"pic.bmp\"\\e\\p2,40,30,2,50,150,0\\a,128,0\\li,1,\"pic.bmp\"\\fo,1,\"gray\"");
  TImageLib& image = Image("pic");
  EXPECT_EQ(image.X(), 40);
  EXPECT_EQ(image.Y(), 30);
  EXPECT_EQ(image.Z(), 2);
  EXPECT_EQ(image.ScaleX(), 1000);
  EXPECT_EQ(image.ScaleY(), 3000);
  EXPECT_EQ(image.Alpha(), 128);
  EXPECT_TRUE(image.Visible());
  const TABMPImageData10* entry = image.Animation().ImageBank().Entry(1);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->GetWidth(), 8);
  EXPECT_EQ(entry->Filter, "gray");
  EXPECT_NE(entry->Filtered, nullptr);

  // A timed move and fade run with the frames and land on their targets.
  Exec("\\mm,1\\p,140,30,2,1000\\a,0,1000");  // strength 100: a smooth move
  Manager().UpdateAll(-1, 500, 0xFFFF);
  EXPECT_GT(image.X(), 40);
  EXPECT_LT(image.X(), 140);
  EXPECT_GT(image.Alpha(), 0);
  EXPECT_LT(image.Alpha(), 128);
  Manager().UpdateAll(-1, 500, 0xFFFF);
  EXPECT_EQ(image.X(), 140);
  EXPECT_EQ(image.Alpha(), 0);
  EXPECT_EQ(image.ScaleX(), 2000) << "p sets the scale back to 100 %";

  // A paused clock stands still; speed scales the animation's time.
  Exec("\\ps,200\\lsk,0,100");
  Manager().UpdateAll(-1, 100, 0xFFFF);
  EXPECT_EQ(image.Animation().LayerTime(0), 300.0f);
  Exec("\\tmp,1");
  Manager().UpdateAll(-1, 100, 0xFFFF);
  EXPECT_EQ(image.Animation().LayerTime(0), 300.0f);
  EXPECT_TRUE(run_.Errors().empty());
}

TEST_F(ImageCommandsTest, FailuresGiveTheirMessagesAndLeaveTheObject) {
  auto device = CreateNullAudioDevice();
  TDDSD7 component(device.get());
  component.ChannelCount = 9;
  ASSERT_TRUE(component.Initialize());
  TSound sound(component, 16384);
  run_.Engine().Sound = &sound;
  const int effects = sound.Effects().Count();
  const int streams = sound.Streams().Count();

  const struct {
    std::string statement;
    std::string message;
    std::string query;  // must still answer as before the failure
    TAnswer answer;
  } cases[] = {
      {"\\l,\"missing.bmp\"", std::string(msg::kLoadFailed) + "missing.bmp:", "\\?l", {}},
      {"\\li,3,\"missing.bmp\"", std::string(msg::kLayerLoadFailed) + "3:missing.bmp", "\\?li,3", {}},
      {"\\li,32,\"pic.bmp\"", std::string(msg::kLayerLoadFailed) + "32:pic.bmp", "", {}},
      {"\\?li,32", msg::kLayerQueryRange, "", {}},
      {"\\?li,-1", msg::kLayerQueryRange, "", {}},
      {"\\ls,1,\"missing.wav\"", std::string(msg::kSoundLoadFailed) + "1:missing.wav", "\\?ls,1", {}},
      {"\\?ls,32", msg::kSoundQueryRange, "", {}},
      {"\\fo,32,\"gray\"", msg::kFilterRange, "\\?fo,0", {{}, {"keep"}}},
      {"\\?fo,32", msg::kFilterQueryRange, "", {}},
      {"\\sc," + std::to_string(streams), msg::kStreamChannelRange, "\\?sc", {{1}, {}}},
      {"\\sc,-1", msg::kStreamChannelRange, "\\?sc", {{1}, {}}},
      {"\\dc," + std::to_string(effects), msg::kEffectChannelRange, "\\?dc", {{1}, {}}},
      {"\\mem,5", msg::kMemoryNeedsList, "", {}},
      {"\\mem,pic", msg::kMemoryNeedsList, "", {}},
  };
  for (const auto& c : cases) {
    Exec("\\scp,pic\\i\\fo,0,\"keep\"\\sc,1\\dc,1");
    ASSERT_EQ(ScriptErrorCount(), 0u) << ScriptErrorList()[0];
    Exec(c.statement);
    EXPECT_EQ(run_.Errors(), std::vector<std::string>{c.message}) << c.statement;
    if (!c.query.empty()) {
      Exec(c.query);
      ExpectAnswer(c.answer, c.statement);
    }
    ClearErrors();
  }
  // The last channel of each layer is still one.
  Exec("\\scp,pic\\sc," + std::to_string(streams - 1) + "\\dc," + std::to_string(effects - 1));
  EXPECT_TRUE(run_.Errors().empty());

  // Both arguments are read before the entry is refused: the text's
  // expression runs first.
  Exec("\\gvar,int,g\\scp,pic\\fo,32,g=5");
  EXPECT_EQ(run_.Int("g"), 5);
  EXPECT_EQ(run_.Errors(), std::vector<std::string>{msg::kFilterRange});
  ClearErrors();
}

TEST_F(ImageCommandsTest, HitFindsTheObjectThroughLayersAndBlocking) {
  Exec("\\scp,pic,top\\l,\"anim.b\"\\e");
  Exec("\\scp,pic\\p,0,0,1,0\\scp,top\\p,50,50,2,0");  // top (layer 7) overlaps pic (layer 1) at 50..99
  Manager().UpdateAll(-1, 0, 0xFFFF);
  const struct {
    std::string object, statement;
    int hit;
  } cases[] = {
      {"pic", "\\?hit,10,10", 1},
      {"top", "\\?hit,10,10", 0},
      {"pic", "\\?hit,75,75", 1},
      {"top", "\\?hit,75,75", 1},
      {"top", "\\?hit,120,120", 1},
      {"pic", "\\?hit,120,120", 0},
      {"pic", "\\?hit,-5,10", 0},
      // top blocks what lies below it.
      {"pic", "\\mi,1\\scp,top\\mi,1\\scp,pic\\?hit,75,75", 0},
      {"top", "\\?hit,75,75", 1},
      {"pic", "\\?hit,10,10", 1},
      {"top", "\\mi,0\\scp,pic\\?hit,75,75", 1},
  };
  for (const auto& c : cases) {
    Exec("\\cal,ResultInt[0]=7\\scp," + c.object + c.statement);
    EXPECT_EQ(run_.Int("ResultInt[0]"), c.hit) << c.object << c.statement;
  }
  // Without a point the mouse decides.
  run_.Loop().MouseX = 10;
  run_.Loop().MouseY = 10;
  Exec("\\scp,pic\\?hit");
  EXPECT_EQ(run_.Int("ResultInt[0]"), 1);
  run_.Loop().MouseX = 150;
  Exec("\\?hit");
  EXPECT_EQ(run_.Int("ResultInt[0]"), 0);
  // An input mask that shares nothing with the interpreter's takes no hits.
  Exec("\\in,0\\?hit,10,10");
  EXPECT_EQ(run_.Int("ResultInt[0]"), 0);
  EXPECT_TRUE(run_.Errors().empty());
}

TEST_F(ImageCommandsTest, UnknownStatementsFallThroughToTheError) {
  const struct {
    std::string object, kind, statement;
  } cases[] = {
      {"pic", "img", "\\zz,1"},      {"top", "simg", "\\lk,1"},  // a button command
      {"wait", "csr", "\\?hit,1,1"}, {"bar", "bar", "\\fo,0,\"x\""}, {"pic", "img", "\\longer,1"},
  };
  for (const auto& c : cases) {
    Exec("\\scp," + c.object);
    run_.Game().ExecuteCommand(c.statement);
    char text[256];
    std::snprintf(text, sizeof text, interp_msg::kFmtUndefinedCommand, ("0_" + c.object + ",0").c_str(), c.kind.c_str(),
                  c.statement.c_str());
    EXPECT_EQ(run_.Errors(), std::vector<std::string>{text}) << c.statement;
    ClearErrors();
  }
}

TEST_F(ImageCommandsTest, WaitIconsAreTheInterpretersOwn) {
  TRukScript& game = run_.Game();
  TRukScript& system = run_.System();
  Exec("\\scp,wait\\l,\"anim.b\"\\p,5,6,7,0\\scp,wait2\\a,80,0");
  EXPECT_EQ(WaitIconOf(game, 0)->X(), 5);
  EXPECT_EQ(WaitIconOf(game, 0)->ImageName(0), "anim.b");
  EXPECT_EQ(WaitIconOf(game, 1)->State().AlphaTarget, 80);
  EXPECT_EQ(WaitIconOf(game, 1)->X(), 0);

  // The system thread's own objects speak to its own icons ...
  Exec("\\gvar,csr,icon\\scp,icon\\p,1,2,3,0", &system);
  EXPECT_EQ(WaitIconOf(system, 0)->X(), 1);
  EXPECT_EQ(WaitIconOf(game, 0)->X(), 5);
  // ... and, looking objects up in the root, to the root's.
  Exec("\\srct,1\\scp,wait\\p,9,9,9,0", &system);
  EXPECT_EQ(WaitIconOf(game, 0)->X(), 9);
  EXPECT_EQ(WaitIconOf(system, 0)->X(), 1);
  EXPECT_TRUE(run_.Errors().empty());

  // The object itself draws, hits and saves nothing: the interpreter does.
  TRukObjectDataCustom& object = *Manager().Find("0_wait,0");
  WaitIconOf(game, 0)->Show();
  Manager().UpdateAll(-1, 0, 0xFFFF);
  EXPECT_FALSE(object.HitTest(-1, 10, 10));
  TMemoryStream out;
  game.Objects()->Save(out, "0_wait,0");
  EXPECT_EQ(out.Data().size(), 0u);
}

TEST_F(ImageCommandsTest, ScrollBarCommands) {
  const std::string kana = "\x82\xa0";
  std::string longText = "z";
  for (int i = 0; i < 40; ++i) longText += kana;
  std::string cutText = "z";
  for (int i = 0; i < 31; ++i) cutText += kana;  // 63 bytes

  const struct {
    std::string set, query;
    TAnswer answer;
  } cases[] = {
      {"", "\\?l", {{}, {"track.b", "thumb.b"}}},
      {"\\v,30", "\\?v", {{30}, {}}},
      {"\\v,130", "\\?v", {{100}, {}}},
      {"\\mv,50\\v,80", "\\?v", {{50}, {}}},
      {"\\mv,0", "\\?mv", {{100}, {}}},
      {"\\mv,40", "\\?mv", {{40}, {}}},
      {"\\p,10,20,3,0", "\\?p", {{10, 20, 3}, {}}},
      {"\\a,100,0", "\\?a", {{100}, {}}},
      {"\\mm,4", "\\?mm", {{4}, {}}},
      {"\\e", "\\?e", {{1}, {}}},
      {"\\e\\d", "\\?e", {}},
      {"\\in,3\\in", "\\?in", {{255}, {}}},
      {"\\out,7", "\\?out", {{7}, {}}},
      {"\\ui,1,,3\\l,\"track.b\",\"thumb.b\"", "\\?ui", {{1, 0, 3}, {}}},
      {"\\us,\"a\",\"" + longText + "\"", "\\?us", {{}, {"a", cutText}}},
      {"\\us,\"a\",\"b\"\\us,,\"c\"", "\\?us", {{}, {"", "c"}}},
      {"\\sc,2\\dc,3", "\\?sc", {{2}, {}}},
      {"\\sc,2\\dc,3", "\\?dc", {{3}, {}}},
      {"\\vtn,4", "\\?vtn", {{4}, {}}},
      {"\\mi,1", "\\?mi", {{1}, {}}},
      {"\\lk,1", "\\?lk", {{1}, {}}},
      {"\\lk,1\\i", "\\?lk", {}},
      // In argument order: g is 7 until the assignment (whose value is 1).
      {"\\p,g,g=20,3,0", "\\?p", {{7, 1, 3}, {}}},
  };
  Exec("\\gvar,int,g");
  for (const auto& c : cases) {
    Exec("\\scp,bar\\i\\l,\"track.b\",\"thumb.b\"\\mi,0\\cal,g=7" + c.set + "\\cal,ResultInt[0]=99" + c.query);
    ExpectAnswer(c.answer, c.set + " " + c.query);
    EXPECT_EQ(ScriptErrorCount(), 0u) << c.set << " " << c.query;
    ClearErrors();
  }
  // ?a answers the alpha of the moment: the fade's target shows the order.
  Exec("\\scp,bar\\cal,g=7\\a,g,g=0");
  EXPECT_EQ(Bar().State().AlphaTarget, 7);

  // The thumb follows the value along the track (10 .. 210 for a thumb of
  // 20 on a bar of 220), and both parts follow the bar.
  Exec("\\scp,bar\\i\\l,\"track.b\",\"thumb.b\"\\p,5,40,3,0\\v,50\\vtn,6\\lk,1");
  EXPECT_EQ(Bar().Thumb().X(), 5 + 10 + 100 - 10);
  EXPECT_EQ(Bar().Thumb().Y(), 40);
  EXPECT_EQ(Bar().Bar().State().VolumeType, 6);
  EXPECT_EQ(Bar().Thumb().State().VolumeType, 6);
  EXPECT_TRUE(Bar().Thumb().Locked());
  EXPECT_TRUE(Bar().Bar().Locked());

  Exec("\\l,\"missing.b\",\"thumb.b\"");
  EXPECT_EQ(run_.Errors(), std::vector<std::string>{std::string(msg::kLoadFailed) + "missing.b:thumb.b"});
  ClearErrors();
  Exec("\\l,\"track.b\"\\?l");
  EXPECT_TRUE(run_.Errors().empty()) << "a bar without a thumb is no failure";
  ExpectAnswer({{}, {"track.b"}}, "bar alone");
}

}  // namespace
}  // namespace vnrun
