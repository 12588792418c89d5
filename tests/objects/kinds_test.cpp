// The object kinds: each is made by its keyword with its number and layer,
// saves what its row says and loads back to the same stream, and describes
// itself; the image kinds answer the manager from their image object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/stream.h"
#include "foundation/stream_string.h"
#include "objects/kinds.h"
#include "objects/kinds/button_object.h"
#include "objects/kinds/file_object.h"
#include "objects/kinds/image_object.h"
#include "objects/kinds/list_object.h"
#include "objects/kinds/math_object.h"
#include "objects/kinds/message_object.h"
#include "objects/kinds/scroll_bar_object.h"
#include "objects/kinds/sound_objects.h"
#include "objects/object_space.h"
#include "platform/audio_device.h"
#include "screen/state_fixture.h"
#include "script_runner.h"
#include "sound/ddsd.h"
#include "sound/dsound.h"
#include "sound/sound.h"
#include "sound/ssound.h"
#include "support/abmp_writer.h"

namespace vnrun {
namespace {

using test::Lines;
using test::TScriptRunner;

// A 100 x 100 animation with the motions "Normal" and "*Enable", each a
// solid rectangle.
std::string SmallAnimation() {
  // Each motion gets one layer of two frames, at 0 and 1000, and "Normal" comes first, which is
  // why the image kinds later describe themselves with motion(0,Normal).
  test::TBFile file;
  file.width = 100;
  file.height = 100;
  for (const char* name : {"Normal", "*Enable"}) {
    test::TBMotion m;
    m.name = name;
    test::TBLayer layer;
    for (int32_t t : {0, 1000}) {
      test::TBFrame f;
      f.time = t;
      f.kind = 1;
      layer.frames.push_back(f);
    }
    m.layers.push_back(layer);
    file.motions.push_back(m);
  }
  return test::WriteABMP(file);
}

// Copies the stream's bytes into a string sized by Data().size(), so saved records compare byte
// for byte, embedded zero bytes included.
std::string Bytes(const TMemoryStream& s) {
  return std::string(reinterpret_cast<const char*>(s.Memory()), s.Data().size());
}

// Each test gets a runner with a bare start script and three files in its folder, which the image,
// bar and file kinds then open by name.
class KindsTest : public ::testing::Test {
 protected:
  KindsTest() : run_({{"StartUp.s", Lines({"@@top"})}}) {
    run_.Folder().WriteFile("anim.b", SmallAnimation());
    run_.Folder().WriteFile("pic.bmp", test::MakeTestBmp(8, 6, 0xFF336699));
    run_.Folder().WriteFile("data.txt", "name=value\r\nsecond=2\r\n");
  }

  // Creates through the game's object table, then looks the name up in the manager; a failed
  // create is reported, the lookup then gives null, and callers stop on that with ASSERT_NE.
  TRukObjectDataCustom* Make(const std::string& keyword, const std::string& name) {
    EXPECT_TRUE(run_.Game().Objects()->Create(keyword, name)) << keyword;
    return Manager().Find(name);
  }
  TRukObjectManager& Manager() { return *ObjectManagerOf(run_.Game()); }
  // One object's record, written by name through the object table into a fresh memory stream.
  std::string Save(const std::string& name) {
    TMemoryStream out;
    run_.Game().Objects()->Save(out, name);
    return Bytes(out);
  }
  // Reads a record into a new object of the given keyword and returns the table's answer, so the
  // tests can see a damaged record being refused.
  bool Load(const std::string& bytes, const std::string& keyword, const std::string& name) {
    TMemoryStream in(bytes.data(), bytes.size());
    return run_.Game().Objects()->Load(in, keyword, name);
  }
  // Seeded with "stale" so that text an object leaves untouched stands out; the expected texts,
  // the empty one for math included, must come from the object itself.
  static std::string Describe(TRukObjectDataCustom& object) {
    std::string text = "stale";
    object.Describe(text);
    return text;
  }

  TScriptRunner run_;
};

// Gives the built kinds some contents; the others have none of their own.
void FillImage(TImageLib& lib) {
  // The two names land in the description as file(anim.b,pic.bmp), the position 30,40 at 7 and the
  // alpha 200 as xyza(30,40,7,200), and one 16 ms Update runs before anything is saved.
  ASSERT_TRUE(lib.LoadImage(std::array<std::string, kImageNameCount>{"anim.b", "pic.bmp"}, true));
  lib.Show();
  lib.SetPosition(30, 40, 7, 100, 100, 0, 0);
  lib.SetAlpha(200, 0);
  lib.SetUserText(1, "note");
  lib.Update(-1, 16);
}

// Kinds with no branch here, such as math and the sound kinds, stay as created, so their records
// hold only what creation gives them.
void Fill(TRukObjectDataCustom& object) {
  if (auto* image = dynamic_cast<TRukObjectDataImage*>(&object)) {
    FillImage(image->Lib());
  } else if (auto* message = dynamic_cast<TRukObjectDataMessage*>(&object)) {
    FillImage(message->Lib());
    // The text is added after the image is filled and is followed by another Update; the round
    // trip later compares the copy's Text() with the original's.
    message->Lib().SetTextArea(8, 8, 92, 92);
    message->Lib().AddText("ab[n]cd");
    message->Lib().Update(-1, 16);
  } else if (auto* button = dynamic_cast<TRukObjectDataButton*>(&object)) {
    FillImage(button->Lib());
    // The check mark is what the sbtn copy is later expected to report through Checked().
    button->Lib().SetCheck(true);
    button->Lib().Update(-1, 16);
  } else if (auto* bar = dynamic_cast<TRukObjectDataScrollBar*>(&object)) {
    // These values come back in the checks: file(pic.bmp,anim.b), xyza(10,20,5,180), and a Value()
    // of 20 under a maximum of 50.
    ASSERT_TRUE(bar->Bar().Load("pic.bmp", "anim.b", true));
    bar->Bar().Enable(false);
    bar->Bar().SetMax(50);
    bar->Bar().SetValueSilent(20);
    bar->Bar().SetPosition(10, 20, 5, 0);
    bar->Bar().SetAlpha(180, 0);
    bar->Bar().Update(16);
  } else if (auto* file = dynamic_cast<TRukObjectDataFile*>(&object)) {
    // The record is just the name: a two-byte length of 8 followed by the eight bytes of
    // "data.txt".
    ASSERT_TRUE(file->File().Open("data.txt"));
  } else if (auto* list = dynamic_cast<TRukObjectDataStringList*>(&object)) {
    // The empty line is kept, so the save has to write a zero length for it rather than skip it.
    for (const char* line : {"first", "", "\x82\xa0\x82\xa2", "last"}) list->Lines().Add(line);
  }
}

// Every registered kind is created, filled, saved, loaded under a new name, and then compared with
// the original by its save bytes and its description.
TEST_F(KindsTest, EveryKindRoundTripsItsSavedContents) {
  int made = 0;
  for (const TObjectKind& kind : ObjectKinds()) {
    SCOPED_TRACE(std::string(kind.Keyword));
    // The "0_" prefix and ",0" suffix give the full name form under which the manager's Find finds
    // objects.
    const std::string name = "0_k_" + std::string(kind.Keyword) + ",0";
    TRukObjectDataCustom* object = Make(std::string(kind.Keyword), name);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->Kind(), kind.Number);
    EXPECT_EQ(object->Layer(), kind.Layer);
    Fill(*object);
    const std::string saved = Save(name);
    const std::string copyName = "0_k_" + std::string(kind.Keyword) + "_copy,0";
    // The copy gets its own name, so the original is still there to compare against.
    ASSERT_TRUE(Load(saved, std::string(kind.Keyword), copyName));
    TRukObjectDataCustom* copy = Manager().Find(copyName);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Kind(), kind.Number);
    EXPECT_EQ(Save(copyName), saved);
    EXPECT_EQ(Describe(*copy), Describe(*object));
    ++made;
  }
  // 35 is the number of entries ObjectKinds() is expected to list.
  EXPECT_EQ(made, 35);
  // gtest builds the streamed message only when the check fails, so the first error is never
  // indexed on an empty list.
  EXPECT_TRUE(run_.Errors().empty()) << run_.Errors()[0];

  // What the built kinds write and describe.
  EXPECT_EQ(Save("0_k_img,0").size(), Save("0_k_simg,0").size());
  // img and simg write records of the same size, at least the size of the image state.
  EXPECT_GE(Save("0_k_img,0").size(), TImageState::kSize);
  EXPECT_EQ(Describe(*Manager().Find("0_k_img_copy,0")),
            "xyza(30,40,7,200)file(anim.b,pic.bmp)show(1)motion(0,Normal)");
  // The window and both button kinds describe themselves exactly like an image, but each save is
  // longer than img's.
  for (const char* keyword : {"msg", "btn", "sbtn"}) {
    SCOPED_TRACE(keyword);
    const std::string copy = std::string("0_k_") + keyword + "_copy,0";
    EXPECT_EQ(Describe(*Manager().Find(copy)), "xyza(30,40,7,200)file(anim.b,pic.bmp)show(1)motion(0,Normal)");
    EXPECT_GT(Save(copy).size(), Save("0_k_img,0").size()) << "the window's or button's own part follows";
  }
  // btn and sbtn write records of equal size.
  EXPECT_EQ(Save("0_k_btn,0").size(), Save("0_k_sbtn,0").size());
  EXPECT_TRUE(dynamic_cast<TRukObjectDataButton&>(*Manager().Find("0_k_sbtn_copy,0")).Lib().Checked());
  auto& messageCopy = dynamic_cast<TRukObjectDataMessage&>(*Manager().Find("0_k_msg_copy,0"));
  EXPECT_EQ(messageCopy.Lib().Text(), dynamic_cast<TRukObjectDataMessage&>(*Manager().Find("0_k_msg,0")).Lib().Text());
  // The copy is expected to type at the user's speed setting after loading.
  EXPECT_TRUE(messageCopy.Lib().TextState().UseSettingsSpeed) << "the window types at the user's speed";
  EXPECT_EQ(Describe(*Manager().Find("0_k_bar_copy,0")), "xyza(10,20,5,180)file(pic.bmp,anim.b)show(1)");
  EXPECT_EQ(dynamic_cast<TRukObjectDataScrollBar&>(*Manager().Find("0_k_bar_copy,0")).Bar().Value(), 20);
  // Worked case: 0x08 0x00 is the little-endian length 8 of "data.txt", followed by the name.
  EXPECT_EQ(Save("0_k_file,0"), std::string("\x08\x00", 2) + "data.txt");
  EXPECT_EQ(Describe(*Manager().Find("0_k_file_copy,0")), "file(data.txt)");
  EXPECT_EQ(dynamic_cast<TRukObjectDataFile&>(*Manager().Find("0_k_file_copy,0")).File().GetValue("second"), "2");
  // A four-byte count of 4, then each line as a two-byte length and its bytes: 05 00 "first", 00
  // 00 for the empty line, 04 00 and four bytes, then 04 00 "last".
  EXPECT_EQ(Save("0_k_list,0"), std::string("\x04\x00\x00\x00\x05\x00", 6) + "first" +
                                    std::string("\x00\x00\x04\x00", 4) + "\x82\xa0\x82\xa2" +
                                    std::string("\x04\x00", 2) + "last");
  EXPECT_EQ(Describe(*Manager().Find("0_k_list_copy,0")), "Lines(4)");
  // math writes nothing and describes itself as nothing, so its empty save loads back to an empty
  // save.
  EXPECT_EQ(Describe(*Manager().Find("0_k_math,0")), "");
  EXPECT_EQ(Save("0_k_math,0"), "");
}

// The number after the comma in the name picks the channel: channel 3 is put in group 5 and so
// reads type(5), channel 2 is set to volume 100, and channel 99, which the layer lacks, reads as
// default values.
TEST_F(KindsTest, SoundObjectsDescribeTheirChannel) {
  auto device = CreateNullAudioDevice();
  TDDSD7 component(device.get());
  component.ChannelCount = 16;
  ASSERT_TRUE(component.Initialize());
  TSound sound(component, 16384);
  run_.Engine().Sound = &sound;
  sound.Streams().SetGroup(3, 5);
  sound.Effects().SetVolume(2, 100);
  auto* stream = dynamic_cast<TRukObjectDataSound*>(Make("snd", "0_k_snd,3"));
  auto* effect = dynamic_cast<TRukObjectDataDirectSound*>(Make("dsnd", "0_k_dsnd,2"));
  auto* stray = dynamic_cast<TRukObjectDataSound*>(Make("snd", "0_k_snd,99"));
  ASSERT_TRUE(stream && effect && stray);
  EXPECT_EQ(stream->Channel(), 3);
  EXPECT_EQ(Describe(*stream), "file()state(0)vol(255)type(5)");
  EXPECT_EQ(Describe(*effect), "file()state(0)vol(100)type(0)");
  EXPECT_EQ(Describe(*stray), "file()state(0)vol(255)type(0)") << "a channel the layer lacks reads as empty";
  // The engine's pointer is cleared and the manager is emptied while the local sound and component
  // still exist, so no object made on them outlives them.
  run_.Engine().Sound = nullptr;
  Manager().Clear();
}

// After a refused load the list still holds its one line, "kept"; a load that succeeds replaces it
// with the record's lines.
TEST_F(KindsTest, ListLoadRefusesDamagedCounts) {
  auto count = [](int32_t n) {
    TMemoryStream s;
    s.WriteI32(n);
    return Bytes(s);
  };
  const struct {
    const char* what;
    std::string bytes;
    bool loads;
    int lines;
  } cases[] = {
      {"zero lines", count(0), true, 0},
      {"two lines",
       count(2) + std::string("\x01\x00"
                              "a\x00\x00",
                              5),
       true, 2},
      {"negative count", count(-1), false, 1},
      {"count beyond the bytes left", count(3) + std::string(5, '\0'), false, 1},
      {"huge count", count(0x7FFFFFFF), false, 1},
      {"line cut short",
       count(1) + std::string("\x05\x00"
                              "ab",
                              4),
       false, 1},
      {"count cut short", std::string("\x01\x00", 2), false, 1},
  };
  // Worked case "two lines": count 2, then 01 00 'a' for the first line and 00 00 for an empty
  // second line. In "count beyond the bytes left", five zero bytes hold two empty lines and one
  // stray byte where a third line's length should be.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto* list = dynamic_cast<TRukObjectDataStringList*>(Make("list", "0_l,0"));
    ASSERT_NE(list, nullptr);
    list->Lines().Add("kept");
    TMemoryStream in(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(list->LoadFromStream(in), c.loads);
    // A refused load changes nothing, which is why the expected count for each failing case is 1.
    EXPECT_EQ(list->Lines().Count(), static_cast<size_t>(c.lines));
    // A damaged list never reaches the manager through a game load.
    EXPECT_EQ(Load(c.bytes, "list", "0_loaded,0"), c.loads);
    // Both names are deleted so that the next case's Make creates a fresh "0_l,0".
    Manager().Delete("0_l,0");
    Manager().Delete("0_loaded,0");
  }
}

TEST_F(KindsTest, DamagedRecordsOfTheOtherKindsFail) {
  // The length 9 promises more than the four bytes of "data" that follow, and 100 zero bytes are
  // not accepted as an image record; neither name may exist afterwards.
  EXPECT_FALSE(Load(std::string("\x09\x00"
                                "data",
                                6),
                    "file", "0_f,0"));
  EXPECT_FALSE(Load(std::string(100, '\0'), "img", "0_i,0"));
  EXPECT_EQ(Manager().Find("0_f,0"), nullptr);
  EXPECT_EQ(Manager().Find("0_i,0"), nullptr);
}

// Reset has to undo both the wrapped object's contents and the wrapper's own fields Tab, HitBlock
// and View.
TEST_F(KindsTest, ResetEmptiesTheWrappedObjects) {
  auto* list = dynamic_cast<TRukObjectDataStringList*>(Make("list", "0_l,0"));
  auto* file = dynamic_cast<TRukObjectDataFile*>(Make("file", "0_f,0"));
  auto* image = dynamic_cast<TRukObjectDataImage*>(Make("img", "0_i,0"));
  ASSERT_TRUE(list && file && image);
  Fill(*list);
  Fill(*file);
  Fill(*image);
  image->Tab = 5;
  image->HitBlock = true;
  image->View = {0.5f, 2.0f, 2.0f, 3.0f, 4.0f};
  for (TRukObjectDataCustom* o : std::vector<TRukObjectDataCustom*>{list, file, image}) o->Reset();
  EXPECT_EQ(Describe(*list), "Lines(0)");
  EXPECT_EQ(Describe(*file), "file()");
  EXPECT_FALSE(image->Lib().Visible());
  EXPECT_EQ(image->Tab, 0);
  EXPECT_FALSE(image->BlocksHitsBelow());
  EXPECT_EQ(image->View.ScaleX, 1.0f);
}

// Priority follows the z set by SetPosition: 7 from FillImage, 9 for high. Hits ignore x of 50 or
// more, and only input mask 1 is accepted.
TEST_F(KindsTest, ImagesAnswerTheManagerFromTheirImageObject) {
  auto* low = dynamic_cast<TRukObjectDataImage*>(Make("img", "0_low,0"));
  auto* high = dynamic_cast<TRukObjectDataImage*>(Make("simg", "0_high,0"));
  ASSERT_TRUE(low && high);
  for (TRukObjectDataImage* o : {low, high}) {
    Fill(*o);
    o->Lib().SetInputMask(1);
    o->Lib().OnHitTest = [](int x, int) { return x < 50; };
  }
  high->Lib().SetPosition(10, 20, 9, 100, 100, 0, 0);
  high->Lib().SetClickPoint(5, 6);
  high->Tab = 101;
  Manager().UpdateAll(-1, 16, 0xFFFF);
  EXPECT_EQ(high->Priority(), 9);
  EXPECT_EQ(low->Priority(), 7);
  EXPECT_TRUE(high->HitTest(1, 10, 10));
  EXPECT_FALSE(high->HitTest(2, 10, 10)) << "the input mask decides";
  // The list is ordered top first. Once HitBlock is set, high ends the list and the image below it
  // is no longer reported.
  EXPECT_EQ(Manager().ObjectsAt(1, 10, 10, 0xFFFF), (std::vector<TRukObjectDataCustom*>{high, low}));
  high->HitBlock = true;
  EXPECT_EQ(Manager().ObjectsAt(1, 10, 10, 0xFFFF), std::vector<TRukObjectDataCustom*>{high});
  EXPECT_EQ(Manager().ObjectsAt(1, 60, 10, 0xFFFF), std::vector<TRukObjectDataCustom*>{});

  // FocusInfo collects high's position, click point, mask, enabled flag and tab.
  const TFocusInfo info = high->FocusInfo();
  EXPECT_EQ(info.X, 10);
  EXPECT_EQ(info.Y, 20);
  EXPECT_EQ(info.ClickX, 5);
  EXPECT_EQ(info.ClickY, 6);
  EXPECT_EQ(info.InputMask, 1);
  EXPECT_TRUE(info.Enabled);
  EXPECT_EQ(info.Tab, 101);
}

// The window (z 9) and the button (z 1) share one rectangle. The window turns the click down, its
// Click returns false, and ClickAt moves on to the button. At 20,20 under mask 1 << 3 nothing is
// hit.
TEST_F(KindsTest, ClicksAndDragsReachTheWindowButtonsAndBars) {
  run_.Folder().WriteFile("box.b", test::HitRectAnimation(100, 100, {"Normal", "*OnClick", "*OnMouse"}));
  auto* button = dynamic_cast<TRukObjectDataButton*>(Make("btn", "0_b,0"));
  auto* window = dynamic_cast<TRukObjectDataMessage*>(Make("msg", "0_m,0"));
  ASSERT_TRUE(button && window);
  for (TImageLib* lib : {static_cast<TImageLib*>(&button->Lib()), static_cast<TImageLib*>(&window->Lib())}) {
    ASSERT_TRUE(lib->LoadImage("box.b", true));
    lib->Show();
  }
  button->Lib().SetPosition(100, 100, 1, 100, 100, 0, 0);
  window->Lib().SetPosition(100, 100, 9, 100, 100, 0, 0);
  Manager().UpdateAll(-1, 16, 0xFFFF);
  // The window above gets the click and passes it on; the button takes it.
  EXPECT_EQ(Manager().ClickAt(1, 150, 150, 0xFFFF), button);
  EXPECT_EQ(button->Lib().GetCurrentLabelName(), "*OnClick");
  EXPECT_FALSE(window->Click(1, 150, 150));
  EXPECT_EQ(Manager().ClickAt(1, 20, 20, 1 << 3), nullptr);

  // The bar drags while the input object reports the left button held.
  test::MouseRig rig;
  run_.Folder().WriteFile("thumb.b", test::HitRectAnimation(20, 20, {"Normal"}));
  run_.Folder().WriteFile("track.b", test::HitRectAnimation(220, 20, {"Normal"}));
  test::THeadlessEngine inputEngine, bareEngine;
  inputEngine.Input = &rig.input;
  TRukObjectDataScrollBar withInput("0_s1,0", inputEngine);
  TRukObjectDataScrollBar without("0_s2,0", bareEngine);
  for (TRukObjectDataScrollBar* bar : {&withInput, &without}) {
    ASSERT_TRUE(bar->Bar().Load("thumb.b", "track.b", false));
    bar->Bar().Enable(false);
    bar->Bar().SetPosition(100, 50, 5, 0);
    bar->Update(-1, 16);
  }
  rig.Move(160, 60);
  rig.Button(true);
  for (TRukObjectDataScrollBar* bar : {&withInput, &without}) bar->MouseInput(1, 0, 160, 60);
  EXPECT_EQ(withInput.Bar().Value(), 25);
  EXPECT_EQ(without.Bar().Value(), 0);
  EXPECT_EQ(withInput.Priority(), 5);
  EXPECT_TRUE(withInput.HitTest(1, 160, 60));
  EXPECT_FALSE(withInput.BlocksHitsBelow());
}

// Swapping exchanges whole records, Tab included, between objects of one kind; pairing an image
// with a list is refused with exactly one error.
TEST_F(KindsTest, SwapExchangesTheContents) {
  run_.Game().ExecuteCommand("\\gvar,img,a,b");
  run_.Game().ExecuteCommand("\\gvar,list,la,lb");
  auto* a = dynamic_cast<TRukObjectDataImage*>(Manager().Find("0_a,0"));
  auto* b = dynamic_cast<TRukObjectDataImage*>(Manager().Find("0_b,0"));
  auto* la = dynamic_cast<TRukObjectDataStringList*>(Manager().Find("0_la,0"));
  auto* lb = dynamic_cast<TRukObjectDataStringList*>(Manager().Find("0_lb,0"));
  ASSERT_TRUE(a && b && la && lb);
  Fill(*a);
  a->Tab = 3;
  Fill(*la);
  const std::string imageA = Save("0_a,0"), imageB = Save("0_b,0");
  run_.Game().ExecuteCommand("\\swap,a,b");
  run_.Game().ExecuteCommand("\\swap,la,lb");
  EXPECT_TRUE(run_.Errors().empty()) << run_.Errors()[0];
  EXPECT_EQ(Save("0_b,0"), imageA);
  EXPECT_EQ(Save("0_a,0"), imageB);
  EXPECT_EQ(b->Tab, 3);
  EXPECT_EQ(a->Tab, 0);
  EXPECT_EQ(Describe(*la), "Lines(0)");
  EXPECT_EQ(Describe(*lb), "Lines(4)");
  // The window, button and bar kinds exchange their whole records too.
  for (const char* keyword : {"msg", "btn", "sbtn", "bar"}) {
    SCOPED_TRACE(keyword);
    const std::string x = std::string("0_") + keyword + "_x,0", y = std::string("0_") + keyword + "_y,0";
    Fill(*Make(keyword, x));
    Make(keyword, y);
    const std::string savedX = Save(x), savedY = Save(y);
    ASSERT_TRUE(run_.Game().Objects()->Swap(x, y));
    EXPECT_EQ(Save(y), savedX);
    EXPECT_EQ(Save(x), savedY);
  }
  // Objects of different kinds are never swapped.
  run_.Game().ExecuteCommand("\\swap,a,la");
  EXPECT_EQ(run_.Errors().size(), 1u);
}

}  // namespace
}  // namespace vnrun
