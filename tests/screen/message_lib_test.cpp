#include "screen/message_lib.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/stream.h"
#include "foundation/system_data.h"
#include "screen/message_fixture.h"
#include "screen/message_text.h"
#include "screen/ruk_log_data.h"

namespace vnrun {
namespace {

using test::Sj;

// One drawn glyph reduced to its text and top-left corner, so expectations check placement only.
struct TPos {
  std::string Text;
  int X, Y;
};

// Keeps draw order and drops size, colour, font and direction.
std::vector<TPos> Positions(const std::vector<test::TDrawnGlyph>& glyphs) {
  std::vector<TPos> out;
  for (const auto& g : glyphs) out.push_back({g.Text, g.X, g.Y});
  return out;
}

// Each entry becomes "text@x,y " with a trailing space, for example "あ@0,0 い@32,0 ", which is why
// every expected string ends in a space.
std::string Show(const std::vector<TPos>& p) {
  std::string s;
  for (const auto& e : p) s += e.Text + "@" + std::to_string(e.X) + "," + std::to_string(e.Y) + " ";
  return s;
}

class MessageLibTest : public ::testing::Test {
 protected:
  // Connects both recorders before any text is added, so every draw and sound call the window
  // makes is captured.
  void SetUp() override {
    msg.SetGlyphs(&glyphs);
    msg.SetVoicePort(&voice);
    msg.SetInputMask(-1);
  }

  // A window of w x h with characters of 32 x 32 that types at once.
  void Area(int w, int h) {
    // A delay of 0 lets AddText type everything within the same call. The draw record is cleared
    // after SetTextArea, so later comparisons see only glyphs drawn by the text that follows.
    msg.SetDelay(0);
    msg.SetTextArea(w, h);
    glyphs.Drawn.clear();
  }
  // Only base text is kept: glyphs drawn with font 7 are ruby and are left out.
  std::string Typed() const { return Show(Positions(glyphs.Text())); }

  test::TFixedGlyphs glyphs;
  test::TVoiceRecorder voice;
  TRukLogData log;
  // Built by a lambda so that ConfigDefaults has already run when msg is constructed from it.
  TSystemData settings = [] {
    TSystemData s;
    ConfigDefaults(s);
    return s;
  }();
  // The window writes the auto-play wait into this value; AutoPlayFeedsTheWaitTimer reads it back.
  int32_t autoPlayTimer = 0;
  // Declared last because members are initialised in declaration order, so settings, autoPlayTimer
  // and log already exist when the window takes them. Moving this above them would hand it
  // uninitialised objects.
  TMessageLib msg{settings, autoPlayTimer, nullptr, &log};
};

// ---- inline commands ----

TEST_F(MessageLibTest, InlineCommandsPlaceCharacters) {
  // Worked numbers for a 320 x 128 area with 32 x 32 cells: [pp,50,50] gives 160,64. [np,50] moves
  // down by half a 32-pixel line, to 16. [ip,50] indents by half a cell, to 16. [pc,ああ] starts at
  // (320 - 64) / 2 = 128. A negative indent leaves the pen at 0.
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"あい", "あ@0,0 い@32,0 "},
      {"あ[n]い", "あ@0,0 い@0,32 "},
      {"あ[n,50]い", "あ@0,0 い@0,50 "},
      {"[s,16,48]あ[n]い", "あ@0,0 い@0,48 "},  // the tallest character of the line
      {"あ[np,50]い", "あ@0,0 い@0,16 "},
      {"あ[np,x]い", "あ@0,0 い@0,32 "},  // non-numeric: 100 %
      {"[i,10]あ", "あ@10,0 "},
      {"[i,-50]あ", "あ@0,0 "},
      {"[ip,50]あ", "あ@16,0 "},
      {"[p,40,20]あ", "あ@40,20 "},
      {"[p,40,20][p]あ", "あ@0,0 "},
      {"[pp,50,50]あ", "あ@160,64 "},
      {"[s,16,16]あい[s]う", "あ@0,0 い@16,0 う@32,0 "},
      {"[sp,50,50]あい", "あ@0,0 い@16,0 "},
      {"[pi,4,8]あい", "あ@0,8 い@36,8 "},
      {"[pi,4,8][pi]あ", "あ@0,8 "},  // previous pair back; the pen stays
      {"[pc,ああ]", "あ@128,0 あ@160,0 "},
      {"[pc,aa]", "a@144,0 a@176,0 "},
      {"[pr,あ]", "あ@256,0 "},
      {"[lim,100]あいうえ", "あ@0,0 い@32,0 "},
      {"[xyz,1]あ", "あ@0,0 "},
      {"[ P , 40 , 20 ]あ", "あ@40,20 "},
  };
  // Each case starts from a reset text and a fresh area, so positions do not carry over from the
  // previous case.
  for (const auto& c : cases) {
    msg.ResetText();
    msg.SetInputMask(-1);
    Area(320, 128);
    msg.AddText(Sj(c.text));
    EXPECT_EQ(Typed(), c.expected) << c.text;
    // A text state of 0 means every character has been typed. The paging tests show 2 as waiting
    // for a click and 1 as typing.
    EXPECT_EQ(msg.GetTextState(), 0) << c.text;
  }
}

// The default colour is 0xFFFFFFFF. The space-padded hex form reads as 0x00FF00FF. An unparsable
// colour or width, and font 9, leave the previous value in force.
TEST_F(MessageLibTest, ColourFontAndSizeReachTheGlyphs) {
  const struct {
    const char* text;
    uint32_t colour;
    int font, w, h;
  } cases[] = {
      {"あ", 0xFFFFFFFF, 0, 32, 32},
      {"[c,$ff0000ff]あ", 0xFF0000FF, 0, 32, 32},
      {"[c,$  ff00ff]あ", 0x00FF00FF, 0, 32, 32},  // the space-padded form
      {"[c,$ff0000ff][c]あ", 0xFFFFFFFF, 0, 32, 32},
      {"[c,abc]あ", 0xFFFFFFFF, 0, 32, 32},
      {"[f,3]あ", 0xFFFFFFFF, 3, 32, 32},
      {"[f,3][f,9]あ", 0xFFFFFFFF, 3, 32, 32},
      {"[f,3][f]あ", 0xFFFFFFFF, 0, 32, 32},
      {"[s,20,24]あ", 0xFFFFFFFF, 0, 20, 24},
      {"[s,x,24]あ", 0xFFFFFFFF, 0, 32, 24},
  };
  for (const auto& c : cases) {
    msg.ResetText();
    Area(320, 128);
    msg.AddText(Sj(c.text));
    const auto g = glyphs.Text();
    // Exactly one base glyph is expected, so a stray draw fails here before fields are compared.
    ASSERT_EQ(g.size(), 1u) << c.text;
    EXPECT_EQ(g[0].Colour, c.colour) << c.text;
    EXPECT_EQ(g[0].Font, c.font) << c.text;
    EXPECT_EQ(g[0].W, c.w) << c.text;
    EXPECT_EQ(g[0].H, c.h) << c.text;
  }
}

// Each mask bit turns off only its own command, and the command is then skipped without effect.
// The last case shows that the kNewLine bit leaves [nn] working.
TEST_F(MessageLibTest, IgnoreMaskSkipsItsCommands) {
  const struct {
    uint32_t mask;
    const char* text;
    const char* expected;
  } cases[] = {
      {msgcmd::kPosition, "[p,40,20]あ", "あ@0,0 "},
      {msgcmd::kNewLine, "あ[n]い", "あ@0,0 い@32,0 "},
      {msgcmd::kNewLineHome, "あ[nn]い", "あ@0,0 い@32,0 "},
      {msgcmd::kIndent, "[i,10]あ", "あ@0,0 "},
      {msgcmd::kCentre, "[pc,あ]い", "い@0,0 "},
      {msgcmd::kLimit, "[lim,10]あ", "あ@0,0 "},
      {msgcmd::kNewLine, "あ[nn]い", "あ@0,0 い@0,32 "},  // another bit is not touched
  };
  for (const auto& c : cases) {
    msg.ResetText();
    Area(320, 128);
    msg.SetIgnoreMask(c.mask);
    msg.AddText(Sj(c.text));
    EXPECT_EQ(Typed(), std::string(c.expected)) << c.text;
  }
}

// Per the expected string, [n] begins at the indent of 32 and [nn] begins at 0. A line starting
// with 「 puts the bracket at 0 and the text after it at 32.
TEST_F(MessageLibTest, BracketIndentAndLineStarts) {
  msg.SetBracketIndent(32);
  Area(320, 128);  // the area's clear puts the pen at the indent
  msg.AddText(Sj("あ[n]い[nn]う[n]「え"));
  EXPECT_EQ(Typed(), std::string("あ@32,0 い@32,32 う@0,64 「@0,96 え@32,96 "));
}

// "\r\n" becomes "[n]". The last 7 bytes are two 2-byte Shift-JIS characters around the 3-byte
// "[n]".
TEST_F(MessageLibTest, AddTextTurnsLineEndsIntoNewLines) {
  Area(320, 128);
  msg.AddText(Sj("あ\r\nい"));
  EXPECT_EQ(msg.Text().substr(msg.Text().size() - 7), Sj("あ[n]い"));
  EXPECT_EQ(Typed(), std::string("あ@0,0 い@0,32 "));
}

// Colours are written as eight lowercase hex digits, and AddCommand lowercases "NP,50".
// ParseMessageInt accepts spaces after '$' and rejects nine hex digits and trailing letters.
TEST_F(MessageLibTest, CommandFormattersWriteLowerCaseAndEightDigitColours) {
  msg.ResetText();
  msg.SetDelay(50);
  const size_t start = msg.Text().size();
  msg.AddColor(0xFF);
  msg.AddRubyColor(0x00AB00CD);
  msg.AddCommand("NP,50");
  msg.AddSize(20, 24);
  EXPECT_EQ(msg.Text().substr(start), "[c,$000000ff][rc,$00ab00cd][np,50][s,20,24]");
  int32_t v = 0;
  EXPECT_TRUE(ParseMessageInt("$000000ff", v));
  EXPECT_EQ(v, 0xFF);
  EXPECT_TRUE(ParseMessageInt("$      ff", v));
  EXPECT_EQ(v, 0xFF);
  EXPECT_FALSE(ParseMessageInt("$fffffffff", v));
  EXPECT_FALSE(ParseMessageInt("12a", v));
}

// ---- line breaking ----

TEST_F(MessageLibTest, LineBreakingWithHangingAndPushDownLists) {
  // 160 wide: a two-byte character breaks once pen + 64 passes 160, a
  // one-byte character once pen + 48 does.
  const struct {
    bool off;
    const char* text;
    const char* expected;
  } cases[] = {
      {false, "あいうえお", "あ@0,0 い@32,0 う@64,0 え@96,0 お@0,32 "},
      {false, "あいうえ、か", "あ@0,0 い@32,0 う@64,0 え@96,0 、@128,0 か@0,32 "},
      {false, "あいうえ、、", "あ@0,0 い@32,0 う@64,0 え@96,0 、@128,0 、@0,32 "},  // one hangs, one wraps
      {false, "あいうえ「お", "あ@0,0 い@32,0 う@64,0 え@96,0 「@0,32 お@32,32 "},
      {false, "あいうえ　お", "あ@0,0 い@32,0 う@64,0 え@96,0 　@128,0 お@0,32 "},
      {true, "あいうえ、か", "あ@0,0 い@32,0 う@64,0 え@96,0 、@0,32 か@32,32 "},
      {false, "abcdefg", "a@0,0 b@32,0 c@64,0 d@96,0 e@0,32 f@32,32 g@64,32 "},
  };
  // Worked trace at width 160: え sits at 96, and the next two-byte character at 128 needs 128 + 64
  // = 192 > 160, so お wraps. 、 and the full-width space hang at 128, but only one does, so the
  // second 、 wraps. 「 is pushed down together with お. With line breaking off, 、 wraps like any
  // character. For one-byte text, d at 96 fits (96 + 48 = 144), while e at 128 gives 176 and
  // wraps.
  for (const auto& c : cases) {
    msg.ResetText();
    Area(160, 128);
    msg.SetLineBreakOff(c.off);
    msg.AddText(Sj(c.text));
    EXPECT_EQ(Typed(), std::string(c.expected)) << c.text;
  }
}

// The script's list replaces the default rather than adding to it: か now hangs at 128, while 、, no
// longer listed, wraps.
TEST_F(MessageLibTest, ScriptsReplaceTheLineBreakLists) {
  Area(160, 128);
  msg.SetHangingList(Sj("か"));
  msg.AddText(Sj("あいうえか、"));
  EXPECT_EQ(Typed(), std::string("あ@0,0 い@32,0 う@64,0 え@96,0 か@128,0 、@0,32 "));
  EXPECT_EQ(DefaultPushDownList(), Sj("([{<（「〔［｛〈《『【＜"));
}

// At width 20 every character takes its own line. At height 20 every page holds one, so all three
// are drawn at 0,0, and the flush still finishes with state 0.
TEST_F(MessageLibTest, AWindowNarrowerThanACharacterStillTypes) {
  Area(20, 128);
  msg.AddText(Sj("あいう"));
  EXPECT_EQ(Typed(), std::string("あ@0,0 い@0,32 う@0,64 "));
  EXPECT_EQ(msg.GetTextState(), 0);
  // Shorter than a character too: every page takes one.
  msg.ResetText();
  Area(20, 20);
  msg.AddText(Sj("あいう"));
  EXPECT_EQ(Typed(), std::string("あ@0,0 い@0,0 う@0,0 "));
  EXPECT_EQ(msg.GetTextState(), 0);
}

// No text area has been set, so nothing is drawn, yet all characters are taken and the state
// reaches 0.
TEST_F(MessageLibTest, EmptyAreaTakesCharactersWithoutDrawing) {
  msg.SetDelay(0);
  msg.AddText(Sj("あいう"));
  EXPECT_TRUE(glyphs.Drawn.empty());
  EXPECT_EQ(msg.GetTextState(), 0);
}

// ---- vertical writing ----

TEST_F(MessageLibTest, VerticalColumnsRunRightToLeft) {
  // The first column sits at 128 - 32 = 96, and each later column steps 32 to the left; [n] starts
  // a new column.
  msg.SetVertical(true);
  Area(128, 160);
  msg.AddText(Sj("あいうえお[n]か"));
  EXPECT_EQ(Typed(), std::string("あ@96,0 い@96,32 う@96,64 え@96,96 お@64,0 か@32,0 "));
  for (const auto& g : glyphs.Text()) EXPECT_TRUE(g.Vertical);
}

// A fifth character would need a column at -32, so the page scrolls and typing goes on in the
// column at 0.
TEST_F(MessageLibTest, VerticalPageScrollsRight) {
  msg.SetVertical(true);
  Area(64, 96);
  // Columns at 32 and 0; the third would start left of the area.
  msg.AddText(Sj("あいうえおか"));
  EXPECT_EQ(Typed(), std::string("あ@32,0 い@32,32 う@0,0 え@0,32 お@0,0 か@0,32 "));
}

// ---- ruby ----

TEST_F(MessageLibTest, RubyPlacement) {
  // Ruby 12 x 12 with its default offset (0, -8); the pen line at y 16.
  const struct {
    const char* text;
    const char* ruby;
    const char* base;
  } cases[] = {
      // Same count: spread between 16 and 48, set back by 6.
      {"[rb,漢字,かん]", "か@10,8 ん@42,8 ", "漢@0,16 字@32,16 "},
      // Wider ruby: " かんじ " from -14, moved right to start at 0.
      {"[rb,字,かんじ]", "か@12,8 ん@24,8 じ@36,8 ", "字@0,16 "},
      // Narrower ruby: " かん " spread over 0..96.
      {"[rb,漢字漢,かん]", "か@29,8 ん@61,8 ", "漢@0,16 字@32,16 漢@64,16 "},
      {"[rp,4,-12][rpi,0,2][rb,漢字,かん]", "か@14,6 ん@46,6 ", "漢@0,16 字@32,16 "},
      {"あ[rb,漢字,かん]", "か@42,8 ん@74,8 ", "あ@0,16 漢@32,16 字@64,16 "},
  };
  // The text area is reset for each case, then [pi,0,16] sets the pen line before the draw record
  // is cleared, so only glyphs of the case text are compared.
  for (const auto& c : cases) {
    msg.ResetText();
    Area(320, 128);
    msg.AddText(Sj("[pi,0,16]"));
    glyphs.Drawn.clear();
    msg.AddText(Sj(c.text));
    EXPECT_EQ(Show(Positions(glyphs.Ruby())), std::string(c.ruby)) << c.text;
    EXPECT_EQ(Typed(), std::string(c.base)) << c.text;
  }
}

// The ruby size, colour and font commands set their values before [rb], and the single ruby glyph
// carries them.
TEST_F(MessageLibTest, RubyTakesItsSizeColourAndFont) {
  Area(320, 128);
  msg.AddText(Sj("[rs,10,14][rc,$ff00ff00][rb,字,じ]"));
  const auto r = glyphs.Ruby();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].W, 10);
  EXPECT_EQ(r[0].H, 14);
  EXPECT_EQ(r[0].Colour, 0xFF00FF00u);
}

TEST_F(MessageLibTest, RubyBaseWrapsAsAWhole) {
  Area(150, 128);
  msg.AddText(Sj("あい[rb,漢字,かん]"));
  // pen 64 + round(6 x 32 / 2) passes 150: the base moves to the next line.
  EXPECT_EQ(Typed(), std::string("あ@0,0 い@32,0 漢@0,32 字@32,32 "));
  // The ruby moves with its base onto the second line, at 32 - 8 = 24.
  EXPECT_EQ(Show(Positions(glyphs.Ruby())), std::string("か@10,24 ん@42,24 "));
}

// ---- paging and timing ----

// Nine characters in a window of two lines of four: the last one scrolls.
constexpr char kNinePositions[] = "あ@0,0 い@32,0 う@64,0 え@96,0 お@0,32 か@32,32 き@64,32 く@96,32 け@0,32 ";

// With delay 0 a full page does not wait for a click: け scrolls the area one line and lands at
// 0,32.
TEST_F(MessageLibTest, FlushScrollsThroughFullPages) {
  Area(160, 64);
  msg.AddText(Sj("あいうえおかきくけ"));
  EXPECT_EQ(Typed(), std::string(kNinePositions));
  EXPECT_EQ(msg.GetTextState(), 0);
}

// With delay 10, one long update types the eight characters that fit and stops at state 2. Further
// updates add nothing. Click(1) changes the state to 1, and the next update of 10 types け.
TEST_F(MessageLibTest, FullAreaWaitsForAClickThenScrollsOneLine) {
  Area(160, 64);
  msg.SetDelay(10);
  msg.AddText(Sj("あいうえおかきくけ"));
  msg.Update(-1, 1000);
  EXPECT_EQ(msg.GetTextState(), 2);
  EXPECT_EQ(glyphs.Text().size(), 8u);
  msg.Update(-1, 1000);
  EXPECT_EQ(glyphs.Text().size(), 8u);
  msg.Click(0);  // a kind the window does not take
  EXPECT_EQ(msg.GetTextState(), 2);
  msg.Click(1);
  EXPECT_EQ(msg.GetTextState(), 1);
  msg.Update(-1, 10);
  EXPECT_EQ(Typed(), std::string(kNinePositions));
  msg.Update(-1, 10);
  EXPECT_EQ(msg.GetTextState(), 0);
}

// Auto-scroll moves lines up, so the last glyph is at 32. With paging off the glyph goes on below,
// to 64, which is outside the 64-high area. Paging is turned back on before the next pass.
TEST_F(MessageLibTest, AutoScrollAndNoPagingNeverWait) {
  for (int mode = 0; mode < 2; ++mode) {
    msg.ResetText();
    Area(160, 64);
    msg.SetDelay(10);
    if (mode == 0)
      msg.SetAutoScroll(true);
    else
      msg.SetPaging(false);
    msg.AddText(Sj("あいうえおかきくけ"));
    msg.Update(-1, 1000);
    EXPECT_EQ(msg.GetTextState(), 0) << mode;
    EXPECT_EQ(glyphs.Text().size(), 9u) << mode;
    EXPECT_EQ(glyphs.Text().back().Y, mode == 0 ? 32 : 64) << mode;
    msg.SetPaging(true);
  }
}

TEST_F(MessageLibTest, AutoPlayFeedsTheWaitTimer) {
  settings.AutoPlayWaitTime = 100;
  settings.MessageSpeed = 30;
  settings.AutoPlayClickTime = 1000;
  msg.SetAutoPlay(true);
  Area(160, 64);
  msg.SetDelay(10);
  msg.AddText(Sj("あいうえおかきくけ"));
  msg.Update(-1, 1000);
  EXPECT_EQ(msg.GetTextState(), 2);
  // Eight characters typed times AutoPlayWaitTime 100, plus AutoPlayClickTime 1000, gives 1800.
  // MessageSpeed 30 does not enter the sum.
  EXPECT_EQ(autoPlayTimer, 8 * 100 + 1000);
}

// A click during typing draws the remaining eight characters at once, reaches state 0, and leaves
// the fade at its full 1024.
TEST_F(MessageLibTest, ClickWhileTypingShowsTheRest) {
  Area(160, 64);
  msg.SetDelay(10);
  msg.AddText(Sj("あいうえおかきくけ"));
  msg.Update(-1, 10);
  EXPECT_EQ(glyphs.Text().size(), 1u);
  msg.Click(1);
  EXPECT_EQ(glyphs.Text().size(), 9u);
  EXPECT_EQ(msg.GetTextState(), 0);
  EXPECT_EQ(msg.TextState().Fade, 1024);
}

TEST_F(MessageLibTest, CharacterDelayAndWaits) {
  Area(320, 128);
  msg.SetDelay(10);
  msg.AddText(Sj("あ[w,500]い"));
  msg.Update(-1, 25);  // あ; the wait stops the rest of the frame
  EXPECT_EQ(glyphs.Text().size(), 1u);
  msg.Update(-1, 10);  // the wait is taken up
  msg.Update(-1, 400);
  msg.Update(-1, 90);
  EXPECT_EQ(glyphs.Text().size(), 1u);
  msg.Update(-1, 20);  // the wait ran out on the last frame
  msg.Update(-1, 10);
  EXPECT_EQ(glyphs.Text().size(), 2u);

  // Flushed text ignores waits; a delay of 0 types in the same call.
  msg.ResetText();
  Area(320, 128);
  msg.AddText(Sj("あ[w,500]い"));
  EXPECT_EQ(glyphs.Text().size(), 2u);

  // The settings' speed and the inline override.
  msg.ResetText();
  Area(320, 128);
  msg.SetDelay(100);
  settings.MessageSpeed = 20;
  msg.SetUseSettingsSpeed(true);
  // With the settings speed in use, Delay reports settings.MessageSpeed 20 rather than the 100 set
  // just before.
  EXPECT_EQ(msg.Delay(), 20);
  msg.AddText(Sj("[spd,0]あい"));
  msg.Update(-1, 20);  // the override is read with the first character
  EXPECT_EQ(glyphs.Text().size(), 2u);
}

// Full visibility is 1024. A fade time of 500 ms halves it after 250 ms. A fade time of 0 gives a
// rate of 1024 x 1000.
TEST_F(MessageLibTest, FadeFollowsShowHideAndTheFadeTime) {
  msg.SetFadeTime(500);
  msg.Show();
  EXPECT_EQ(msg.TextState().Fade, 1024);
  msg.Disable(false);
  msg.Update(-1, 250);
  EXPECT_EQ(msg.TextState().Fade, 512);
  msg.Enable(false);
  msg.Update(-1, 5000);  // at most a second counts
  EXPECT_EQ(msg.TextState().Fade, 1024);
  msg.Hide();
  EXPECT_EQ(msg.TextState().Fade, 0);
  msg.SetFadeTime(0);
  EXPECT_EQ(msg.TextState().FadeRate, 1024000);
}

// ---- voice and backlog ----

TEST_F(MessageLibTest, VoiceReachesTheSoundLayerWithMuteAndVolume) {
  // The actor name matches the list entry regardless of case, and list index 3 becomes the load
  // group. The file name is lowercased, and the actor volume 128 scales 200 to 100.
  TSystemData& s = settings;
  for (auto& list : s.ActorList) list.Clear();
  s.ActorList[3].Add("Alice");
  s.ActorVolume[3] = 128;
  msg.SetStreamChannel(5);
  msg.SetActorName("alice");
  msg.SetVoiceVolume(200);
  msg.SetVoiceSeek(1500);
  msg.SetVoiceSkipSilence(2);
  msg.SetVoiceAGC(9);
  EXPECT_TRUE(msg.PlayVoice("Voice\\A001.ogg", true));
  const std::vector<std::string> played = {
      "stop 5", "load 5 voice\\a001.ogg 3", "volume 5 100", "seek 5 1500", "skip 5 2", "agc 5 9", "play 5"};
  EXPECT_EQ(voice.Calls, played);

  voice.Calls.clear();
  // A muted actor still gets a stop but no load. Skipping, a call with false, and an empty name
  // each return without playing; the empty name returns true and clears VoiceName.
  s.ActorMute[3] = 1;
  EXPECT_FALSE(msg.PlayVoice("a002.ogg", true));
  EXPECT_EQ(voice.Calls, std::vector<std::string>{"stop 5"});
  s.ActorMute[3] = 0;
  voice.Calls.clear();
  s.Skipping = true;
  EXPECT_FALSE(msg.PlayVoice("a002.ogg", true));
  s.Skipping = false;
  EXPECT_FALSE(msg.PlayVoice("a002.ogg", false));
  EXPECT_TRUE(msg.PlayVoice("", true));
  EXPECT_EQ(msg.TextState().VoiceName, "");

  // Clearing the text fades the actor's group unless the voice is kept.
  voice.Calls.clear();
  // ClearText fades the last actor's group 3 over 500 ms; with the voice kept it makes no sound
  // call.
  msg.PlayVoice("a003.ogg", true);
  voice.Calls.clear();
  msg.ClearText();
  EXPECT_EQ(voice.Calls, std::vector<std::string>{"fadeout 3 500"});
  msg.SetKeepVoice(true);
  msg.PlayVoice("a003.ogg", true);
  voice.Calls.clear();
  msg.ClearText();
  EXPECT_TRUE(voice.Calls.empty());
}

// The log entry takes the visible text without the [n] command, and the actor, voice and volume
// set beforehand. The backlog text is emptied after writing.
TEST_F(MessageLibTest, WriteLogAddsVisibleTextOnly) {
  Area(320, 128);
  msg.SetActorName("Bob");
  msg.SetVoiceVolume(99);
  msg.PlayVoice("b01.ogg", false);
  msg.AddText(Sj("こんにちは[n]"));
  EXPECT_TRUE(msg.HasLogText());
  msg.WriteLog();
  ASSERT_EQ(log.Count(), 1);
  EXPECT_EQ(log.GetText(0), Sj("こんにちは"));
  EXPECT_EQ(log.GetName(0), "Bob");
  EXPECT_EQ(log.GetVoice(0), "b01.ogg");
  EXPECT_EQ(log.GetVoiceVolume(0), 99);
  EXPECT_TRUE(msg.BacklogText().empty());

  // A colour command alone leaves no visible text, so WriteLog adds no entry.
  msg.AddText("[c,$ff000000]");
  EXPECT_FALSE(msg.HasLogText());
  msg.WriteLog();
  EXPECT_EQ(log.Count(), 1);
  EXPECT_TRUE(msg.BacklogText().empty());
}

// ---- saved state ----

std::string Save(TMessageLib& m) {
  // The stream's bytes are copied into a string so that two records can be compared byte for byte.
  TMemoryStream out;
  m.SaveState(out);
  return std::string(reinterpret_cast<const char*>(out.Memory()), out.Data().size());
}

TEST_F(MessageLibTest, SavedStateRoundTripsByteForByte) {
  msg.SetBracketIndent(8);
  msg.SetActorName("Carol");
  msg.SetVoiceVolume(77);
  msg.SetAutoScroll(true);
  msg.SetIgnoreMask(msgcmd::kLimit);
  msg.SetHangingList(Sj("、。"));
  Area(160, 96);
  msg.SetDelay(10);
  msg.AddText(Sj("[c,$ff112233][s,24,24]あいう[rb,漢字,かんじ]えお[n]かきくけこさしすせそ"));
  msg.Update(-1, 120);
  msg.Show();
  const std::string first = Save(msg);
  const std::string surface = msg.Surface().PixelHash();

  test::TFixedGlyphs otherGlyphs;
  // The second window has its own glyph recorder and starts empty, so everything it matches comes
  // from the loaded record.
  TMessageLib other(settings, autoPlayTimer, nullptr, &log);
  other.SetGlyphs(&otherGlyphs);
  TMemoryStream in(first.data(), first.size());
  ASSERT_TRUE(other.LoadState(in));
  EXPECT_EQ(Save(other), first);
  EXPECT_EQ(other.Surface().PixelHash(), surface);
  EXPECT_EQ(other.Text(), msg.Text());
  EXPECT_EQ(other.HangingList(), Sj("、。"));

  // Both go on typing alike.
  msg.Update(-1, 1000);
  other.Update(-1, 1000);
  EXPECT_EQ(Save(other), Save(msg));
}

TEST_F(MessageLibTest, TruncatedOrDamagedRecordsFailCleanly) {
  Area(160, 96);
  msg.AddText(Sj("あいう"));
  const std::string record = Save(msg);
  // Prefixes of the record are cut every 97 bytes from 0 upward, and none of them may load.
  for (size_t cut = 0; cut < record.size(); cut += 97) {
    TMessageLib other(settings, autoPlayTimer, nullptr, &log);
    other.SetGlyphs(&glyphs);
    TMemoryStream in(record.data(), cut);
    EXPECT_FALSE(other.LoadState(in)) << cut;
  }
  // Text-state bytes set to extremes still load into a bounded window.
  const size_t textState = record.size() - TMessageTextState::kSize - 2 * 4 - msg.Text().size() -
                           msg.BacklogText().size() - msg.HangingList().size() - msg.PushDownList().size();
  // The offset above takes the record to end with the text-state block, eight bytes, and the bytes
  // of the four strings. A change in the record layout has to change that offset too.
  std::string damaged = record;
  for (size_t i = textState; i < textState + TMessageTextState::kSize; ++i) damaged[i] = '\x7F';
  TMessageLib other(settings, autoPlayTimer, nullptr, &log);
  other.SetGlyphs(&glyphs);
  TMemoryStream in(damaged.data(), damaged.size());
  EXPECT_TRUE(other.LoadState(in));
  // Even with every text-state byte at 0x7F, the loaded surface stays within 2048 x 2048.
  EXPECT_LE(other.Surface().GetWidth(), 2048);
  EXPECT_LE(other.Surface().GetHeight(), 2048);
}

TEST(MessageTextStateTest, EncodesFieldByField) {
  TMessageTextState s;
  s.Delay = 0x01020304;
  s.ActorName = std::string(200, 'x');
  // The buffer is prefilled with 0xEE, so the checks show that Encode writes every byte, including
  // the zero tail.
  std::vector<uint8_t> bytes(TMessageTextState::kSize, 0xEE);
  s.Encode(bytes.data());
  // Delay is written low byte first: 0x01020304 gives 4 at byte 0 and 1 at byte 3.
  EXPECT_EQ(bytes[0], 4);
  EXPECT_EQ(bytes[3], 1);
  TMessageTextState back;
  back.Decode(bytes.data());
  EXPECT_EQ(back.Delay, s.Delay);
  // A 200-character actor name comes back cut to 127 characters.
  EXPECT_EQ(back.ActorName, std::string(127, 'x'));
  EXPECT_EQ(bytes.back(), 0);  // the unused tail is zero
}

}  // namespace
}  // namespace vnrun

namespace vnrun {
namespace {

// The compositor redraws the text surface only when its change serial
// moves: every typed character must move it.
TEST_F(MessageLibTest, EachTypedCharacterRenewsTheSurfaceSerial) {
  msg.SetTextArea(320, 128);
  msg.SetDelay(10);
  msg.AddText(Sj("あいう"));
  // The serial is read after AddText. Each update of 10 at delay 10 then types one character, and
  // each must change the serial.
  uint32_t serial = msg.Surface().Serial();
  for (int i = 0; i < 3; ++i) {
    msg.Update(-1, 10);
    EXPECT_NE(msg.Surface().Serial(), serial) << i;
    serial = msg.Surface().Serial();
  }
}

}  // namespace
}  // namespace vnrun
