// The backlog screen in play: opened by its system key, laying out the
// newest entries from the scroll value, scrolling with the wheel and keys,
// closing at the end with WheelDownReturnGame, replaying a clicked entry's
// voice, and composing its frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/image_scroll_bar.h"
#include "screen/input_device.h"
#include "screen/message_select.h"
#include "screen/ruk_log.h"
#include "screen/ruk_log_data.h"
#include "screen_rig.h"
#include "sound/sound.h"
#include "sound/sound_fixtures.h"

namespace vnrun {
namespace {

using S = TRukSystemState;
using test::kF2;

class LogScreen : public test::ScreenRig {
 protected:
  // The backlog screen of the layout over the entries (newest last), opened
  // with F2.
  void Open(const std::string& layout, const std::vector<std::string>& entries = {},
            std::vector<test::TPackFile> files = {}) {
    files.push_back({"System\\Log\\Layout.dat", layout});
    Play(files);
    ASSERT_FALSE(HasFatalFailure());
    for (const std::string& e : entries) engine_.Backlog->Add(e, "", 0, 255, 0, 0, "");
    Key(kF2);
    ASSERT_EQ(System().State(), S::Log);
    Frames(1);
  }
  TRukLog& Log() { return *System().LogScreen(); }
  TImageScrollBar& Bar() { return *Log().ScrollBar(); }
  TMessageSelect& Text() { return *Log().Text(); }
  // The backlog entries shown, newest first counted.
  std::vector<int> Entries() {
    std::vector<int> out;
    for (int i = 0; i < Text().EntryCount(); ++i) out.push_back(Text().Entry(i).LogIndex);
    return out;
  }
};

std::vector<std::string> Lines(int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back("line " + std::to_string(i));
  return out;
}

// A text area of two lines of 24 pixels: two entries fit.
constexpr char kTwoLines[] = "msg.TextSize=0,0,320,48\r\nmsg.HitSize=0,0,320,48\r\nDefaultViewCount=2\r\n";

TEST_F(LogScreen, TheWheelAndTheKeysScrollFromTheOldestEntryShown) {
  Open(kTwoLines, Lines(10));
  // Maximum 9, and the last two entries at the end.
  EXPECT_EQ(Bar().Max(), 9);
  EXPECT_EQ(Bar().Value(), 8);
  EXPECT_EQ(Entries(), (std::vector<int>{1, 0}));
  const struct {
    int key;  // 0: the wheel up, 1: down
    int32_t value;
  } steps[] = {{0, 7}, {vk::Up, 6},   {vk::Prior, 1}, {vk::Home, 0}, {vk::Next, 5},
               {1, 6}, {vk::Down, 7}, {vk::End, 9},   {vk::Down, 9}};
  for (const auto& s : steps) {
    if (s.key < 2)
      Wheel(s.key == 0 ? 1 : -1);
    else
      Key(s.key);
    EXPECT_EQ(Bar().Value(), s.value) << s.key;
  }
  // Laid out from the value on: the oldest shown is entry 9 - value back.
  Key(vk::Home);
  EXPECT_EQ(Entries(), (std::vector<int>{9, 8}));
  EXPECT_EQ(System().State(), S::Log) << "without WheelDownReturnGame the end stays";
}

TEST_F(LogScreen, WheelDownReturnGameClosesAtTheEndOnly) {
  Open(std::string(kTwoLines) + "WheelDownReturnGame=1\r\n", Lines(10));
  Wheel(-1);
  EXPECT_EQ(Bar().Value(), 9);
  EXPECT_EQ(System().State(), S::Log);
  Frames(1);  // the wheel reads as pressed again only after a still frame
  Wheel(-1);
  Frames(1);
  EXPECT_EQ(System().State(), S::Game);
}

TEST_F(LogScreen, OneEntryStaysInSightWhenScrolledPastIt) {
  Open(kTwoLines, {"only"});
  EXPECT_EQ(Bar().Max(), 1);
  EXPECT_EQ(Bar().Value(), 0);
  for (int key : {vk::Down, vk::Next, 0}) {
    if (key)
      Key(key);
    else
      Wheel(-1);
    EXPECT_EQ(Bar().Value(), 1);
    EXPECT_EQ(Entries(), (std::vector<int>{0})) << key;
  }
}

TEST_F(LogScreen, TheClosingKeysWaitForTheOpeningMuteTime) {
  Open("BeginMuteTime=300\r\n", Lines(1));
  auto press = [this](int key) {
    if (key)
      Key(key);
    else
      Click(10, 10, 2);
  };
  for (int key : {vk::Escape, vk::Back, vk::Return, 0}) {
    if (System().State() != S::Log) {
      Key(kF2);
      Frames(1);
    }
    press(key);
    EXPECT_EQ(System().State(), S::Log) << key;
    Frames(15);
    press(key);
    Frames(1);
    EXPECT_EQ(System().State(), S::Game) << key;
  }
}

}  // namespace
}  // namespace vnrun

namespace vnrun {
namespace {

TEST_F(LogScreen, AClickReplaysTheEntrysVoiceOnTheLastStreamChannel) {
  GSystemData().ActorList[0].Clear();  // "*" by default
  GSystemData().ActorList[3].Add("yui");
  GSystemData().ActorVolume[3] = 200;
  const std::string voice = test::MakeOgg(test::Sine(44100, 440, 12000), 44100, 2);
  Open(kTwoLines, {}, {{"voice\\yui01.ogg", voice}});
  Key(vk::Escape);
  Frames(1);
  engine_.Backlog->Add("older", "", 0, 255, 0, 0, "");
  engine_.Backlog->Add("hello", "Yui", 0, 128, 0, 0, "voice\\yui01");  // found with ".ogg"
  Key(kF2);
  Frames(1);
  ASSERT_EQ(Entries(), (std::vector<int>{1, 0}));
  TSSound& streams = engine_.Sound->Streams();
  const int last = streams.Count() - 1;
  int x1, y1, x2, y2;
  Text().EntryRect(1, x1, y1, x2, y2);
  Click(50, (y1 + y2) / 2);
  ASSERT_NE(streams.Record(last), nullptr);
  EXPECT_EQ(streams.Record(last)->name, "voice\\yui01.ogg");
  EXPECT_EQ(streams.Record(last)->volume, 200 * 128 / 255);
  EXPECT_EQ(streams.Record(last)->group, 3);
  EXPECT_GE(streams.GetState(last), 2) << "playing";
  EXPECT_FALSE(Text().Entry(1).Selected);
  // An entry without a voice plays nothing and stops nothing.
  Text().EntryRect(0, x1, y1, x2, y2);
  Click(50, (y1 + y2) / 2);
  EXPECT_GE(streams.GetState(last), 2);
  // Leaving the screen fades the replay out.
  Key(vk::Escape);
  Frames(1);
  ASSERT_EQ(System().State(), S::Game);
  EXPECT_EQ(streams.Record(last)->volume, 0);
  EXPECT_EQ(streams.Record(last)->fadeTime, 500);
}

TEST_F(LogScreen, TheEmptyBacklogShowsItsTextOverTheTintedGame) {
  Open("BGColor=$FF000000\r\nEmptyText=EMPTY\r\nmsg.TextSize=10,10,310,60\r\n", {});
  EXPECT_EQ(Bar().Max(), 1);
  EXPECT_EQ(Text().EntryCount(), 0);
  EXPECT_EQ(Shown(200, 200), 0u) << "the game's picture under opaque black";
  EXPECT_TRUE(LightIn(10, 10, 120, 40)) << "the empty text";
  EXPECT_FALSE(LightIn(10, 70, 120, 100));
}

}  // namespace
}  // namespace vnrun

namespace vnrun {
namespace {

TEST_F(LogScreen, TheFrameShowsCharacterImagesBorderLinesVoiceIconsAndTheEntryUnderTheMouse) {
  const std::string layout =
      "BGColor=$FF000000\r\nmsg.TextSize=0,20,320,68\r\nmsg.HitSize=0,20,200,68\r\nmsg.SelectColor=$FF00FF00\r\n"
      "no[0]=0,-1,-1,face,Yui\r\nCharctorImagePosition=250,0\r\nBorderLineColor=$FFFF0000\r\n"
      "VoiceIconImage=icon.b\r\nVoiceIconImagePosition=220,0\r\n";
  Open(layout, {},
       {{"System\\Log\\face.bmp", test::MakeTestBmp(20, 20, 0xFF0000FF)},
        {"System\\Log\\icon.b", test::ColourStates(10, 10, {{"Motion0", 0xC0C000}})},
        {"v.ogg", test::MakeOgg(test::Sine(4410, 440, 12000), 44100, 2)}});
  Key(vk::Escape);
  Frames(1);
  engine_.Backlog->Add("first", "Yui", 0, 255, 0, 0, "v.ogg");
  engine_.Backlog->Add("second", "", 0, 255, 0, 0, "");
  Move(100, 56);
  Key(test::kF2);
  Frames(2);
  ASSERT_EQ(Entries(), (std::vector<int>{1, 0}));
  // The first entry spans rows 20..44 of the screen, the second 44..68.
  EXPECT_EQ(Shown(260, 32), 0x0000FFu) << "Yui's picture, centred on her entry";
  EXPECT_EQ(Shown(260, 56), 0u) << "no picture for the other group";
  EXPECT_EQ(Shown(150, 43), 0xFF0000u) << "the line under the first entry";
  EXPECT_EQ(Shown(150, 67), 0xFF0000u) << "the line under the second entry";
  EXPECT_EQ(Shown(250, 43), 0u) << "lines span the hit area only";
  EXPECT_EQ(Shown(225, 25), 0xC0C000u) << "the voice icon of the first entry";
  EXPECT_EQ(Shown(225, 49), 0u);
  EXPECT_EQ(Shown(150, 56), 0x00FF00u) << "the entry under the mouse";
  EXPECT_EQ(Shown(150, 30), 0u);
}

}  // namespace
}  // namespace vnrun
