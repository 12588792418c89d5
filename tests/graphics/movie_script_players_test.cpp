// The players the scripts drive: the saved records, where a movie is looked
// for, centring, skipping movies, a save reopening a running movie, and the
// Flash player that acts as a control that never plays.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/game_file.h"
#include "foundation/stream.h"
#include "foundation/system_data.h"
#include "graphics/dddd7.h"
#include "graphics/directx_pack.h"
#include "graphics/flash_player.h"
#include "graphics/movie_records.h"
#include "graphics/ruk_direct_show.h"
#include "movies/movie_writer.h"
#include "platform/audio_device.h"
#include "platform/headless/headless_display.h"
#include "support/game_folder_scope.h"
#include "support/pack_builder.h"

namespace vnrun {
namespace {

// Reads a little-endian 32-bit value at byte offset at; the top byte is widened to uint32_t before
// its shift, so a set high bit does not land in the sign of an int.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

// Checks the byte layout of a saved movie record as the test expects it: Left at 0, Width at 8,
// the name's length byte at 16 with its characters from 17, State at 144, Volume at 148 and
// PositionMs at 152. It also checks that Read followed by ConfinedMovieRecord pulls damaged fields
// back into range.
TEST(MovieRecords, AreWrittenFieldByFieldAndConfinedWhenRead) {
  TMovieRecord r;
  r.Left = -3;
  r.Top = 4;
  r.Width = 640;
  r.Height = 480;
  r.Name = "op.mpg";
  r.State = 2;
  r.Volume = 200;
  r.PositionMs = 12345;
  TMemoryStream out;
  r.Write(out);
  const std::vector<uint8_t>& b = out.Data();
  ASSERT_EQ(b.size(), kMovieRecordSize);
  // Left -3 is stored in two's complement, so its four bytes read back as 0xFFFFFFFD.
  EXPECT_EQ(U32At(b, 0), 0xFFFFFFFDu);
  EXPECT_EQ(U32At(b, 8), 640u);
  EXPECT_EQ(b[16], 6);
  EXPECT_EQ(std::string(b.begin() + 17, b.begin() + 23), "op.mpg");
  EXPECT_EQ(U32At(b, 144), 2u);
  EXPECT_EQ(U32At(b, 148), 200u);
  EXPECT_EQ(U32At(b, 152), 12345u);

  // A record as a damaged save may hold it.
  std::vector<uint8_t> bad = b;
  // A state of 9 is expected to come back as 0.
  bad[144] = 9;  // state
  // Bytes 0x2C and 0x01 make the little-endian volume 0x012C, that is 300, which the confined
  // record clamps to 255.
  bad[148] = 0x2C;
  bad[149] = 0x01;  // volume 300
  // The name field runs from byte 17 through byte 143, 127 bytes, so a length of 200 must be cut
  // to the field.
  bad[16] = 200;    // a length past the field
  for (size_t i = 17; i < 144; ++i) bad[i] = 'a';
  // With the cut-off lead byte in the field's last position dropped, the name read back is the 126
  // letters before it, not 127 bytes ending in half a character.
  bad[143] = static_cast<char>(0x82);  // the lead byte of a two-byte character, cut off
  TMemoryStream in(bad);
  TMovieRecord read;
  read.Read(in);
  read = ConfinedMovieRecord(read);
  EXPECT_EQ(read.State, 0);
  EXPECT_EQ(read.Volume, 255);
  EXPECT_EQ(read.Name, std::string(126, 'a'));
  // A stream one byte short of a whole record makes Read throw EStreamError instead of filling a
  // partial record.
  TMemoryStream shortStream(std::vector<uint8_t>(b.begin(), b.end() - 1));
  EXPECT_THROW(read.Read(shortStream), EStreamError);

  // The Flash record keeps its state in the first byte, the name's length in the second (5 for
  // "a.swf") and the frame as a 32-bit value at 145.
  TFlashRecord f;
  f.State = 1;
  f.Name = "a.swf";
  f.Frame = 7;
  TMemoryStream flash;
  f.Write(flash);
  ASSERT_EQ(flash.Size(), static_cast<int64_t>(kFlashRecordSize));
  EXPECT_EQ(flash.Data()[1], 5);
  EXPECT_EQ(U32At(flash.Data(), 145), 7u);
  flash.SetPosition(0);
  TFlashRecord back;
  back.Read(flash);
  EXPECT_EQ(back.Name, "a.swf");
  EXPECT_EQ(back.State, 1);
}

// A game folder with movies in "movie\" and "GameData\movie\", on a display
// of 1024 x 768 for a game screen of 800 x 600, on the virtual clock.
class ScriptMoviePlayer : public ::testing::Test, public test::TGameFolderScope {
 protected:
  // Sets the game screen to 800 x 600 with movies on (the skipping test sets MovieDecoder to 0)
  // and opens the pack set once its pack is built. The display starts at a fixed 1024 x 768, so
  // the centring offset is (1024 - 800) / 2 = 112 across and (768 - 600) / 2 = 84 down. At first
  // only the game folder's movie directory holds op.mpg; the GameData one starts empty so a test
  // can add a file there.
  void SetUp() override {
    GSystemData().ScreenWidth = 800;
    GSystemData().ScreenHeight = 600;
    GSystemData().MovieDecoder = 1;
    ASSERT_FALSE(test::BuildPack(folder_.Path() + "/GameData", "data0.pack", {{"x.txt", "x"}}).empty());
    ASSERT_TRUE(OpenPackSet("GameData\\"));
    dddd7_.AutoDisplayModeInitialize = false;
    dddd7_.InitialScreenWidth = 1024;
    dddd7_.InitialScreenHeight = 768;
    dddd7_.DebugLogPath = "/dev/null";
    ASSERT_TRUE(dddd7_.TryStartUp());
    std::filesystem::create_directories(folder_.Path() + "/movie");
    std::filesystem::create_directories(folder_.Path() + "/GameData/movie");
    ASSERT_TRUE(test::WriteMovie(folder_.Path() + "/movie/op.mpg", {.Frames = 50}));
  }

  // Gives the player the headless display, the stepped audio device and a clock that returns now_,
  // which only Frames advances.
  TMovieServices Services() {
    TMovieServices s;
    s.Display = &display_;
    s.Audio = &audio_;
    s.ClockMs = [this] { return now_; };
    s.Virtual = true;
    return s;
  }

  // Each frame takes two steps, and each step advances the audio device by 441 and the clock by 10
  // ms, with a PollSound between. Update then runs once, so a frame is 20 ms and 30 frames are
  // about 600 ms.
  void Frames(TRukDirectShowPlayer& player, int count) {
    for (int i = 0; i < count; ++i) {
      for (int step = 0; step < 2; ++step) {
        audio_.Advance(441);
        player.PollSound();
        now_ += 10;
      }
      player.Update();
    }
  }

  THeadlessDisplay display_;
  TSteppedAudioDevice audio_;
  TDDDD7 dddd7_{display_};
  TDirectXPack pack_{&dddd7_, nullptr};
  // The virtual clock in milliseconds, starting at 0 in each test.
  int64_t now_ = 0;
};

// A 64 x 48 movie at record position (0, 0) sits at the display offset (112, 84). SetPosition(-7,
// 10) moves it to 112 - 7 = 105 and 84 + 10 = 94, which is the overlay rectangle once it plays.
TEST_F(ScriptMoviePlayer, OpensWhatTheFoldersHoldCentredOnTheDisplay) {
  TRukDirectShowPlayer player(GSystemData(), &pack_, Services());
  ASSERT_TRUE(player.Open("op.mpg"));
  EXPECT_EQ(player.Record().Name, "op.mpg");
  // The size comes from the movie, the place from the centring.
  EXPECT_EQ(player.Record().Width, 64);
  ASSERT_NE(player.Player(), nullptr);
  EXPECT_EQ(player.Player()->Left(), 112);
  EXPECT_EQ(player.Player()->Top(), 84);
  player.SetPosition(-7, 10);
  EXPECT_EQ(player.Record().Left, -7);
  EXPECT_EQ(player.Player()->Left(), 105);
  player.Play();
  EXPECT_EQ(display_.OverlayRect(), (TRect{105, 94, 64, 48}));

  // The pack folder's file wins over the game folder's.
  ASSERT_TRUE(test::WriteMovie(folder_.Path() + "/GameData/movie/op.mpg", {.Width = 96, .Height = 64}));
  ASSERT_TRUE(player.Open("op.mpg"));
  EXPECT_EQ(player.Record().Width, 96);
  EXPECT_FALSE(display_.HasOverlay());  // a new movie shows from its play on
}

// Each name leaves the game's movie folders, through a file or directory symlink, a drive path or
// a ".." climb, or is empty. Every Open must fail and leave no player.
TEST_F(ScriptMoviePlayer, NamesThatLeaveTheGameFolderFindNothing) {
  test::TTempFolder outside;
  ASSERT_TRUE(test::WriteMovie(outside / "evil.mpg", {}));
  std::filesystem::create_symlink(outside / "evil.mpg", folder_.Path() + "/movie/link.mpg");
  std::filesystem::create_directory_symlink(outside.Path(), folder_.Path() + "/movie/away");
  // Builds a relative path that climbs two levels above the movie folder and then names the
  // outside folder.
  const std::string climb = "..\\..\\" + std::filesystem::path(outside.Path()).filename().string() + "\\evil.mpg";
  const char* kNames[] = {"link.mpg", "away\\evil.mpg", "C:\\evil.mpg", "..\\movie\\op.mpg", "", "sub\\..\\..\\x.mpg"};
  TRukDirectShowPlayer player(GSystemData(), &pack_, Services());
  for (const std::string name : kNames) EXPECT_FALSE(player.Open(name)) << name;
  EXPECT_FALSE(player.Open(climb));
  EXPECT_EQ(player.Player(), nullptr);
  // A saved record naming one opens nothing either.
  TMovieRecord r;
  r.Name = "link.mpg";
  r.State = 2;
  TMemoryStream s;
  r.Write(s);
  s.SetPosition(0);
  // Loading a playing record that names the symlink opens nothing, keeps state 0 and shows no
  // overlay.
  player.LoadFromStream(s);
  EXPECT_EQ(player.Player(), nullptr);
  EXPECT_EQ(player.State(), 0);
  EXPECT_FALSE(display_.HasOverlay());
}

TEST_F(ScriptMoviePlayer, ASaveWhileRunningReopensTheMovieAtItsMillisecond) {
  TRukDirectShowPlayer player(GSystemData(), &pack_, Services());
  ASSERT_TRUE(player.Open("op.mpg"));
  // Volumes are clamped to 0..255 as they are set.
  player.SetVolume(300);
  EXPECT_EQ(player.Record().Volume, 255);
  player.SetVolume(-5);
  EXPECT_EQ(player.Record().Volume, 0);
  player.SetVolume(180);
  player.Play();
  // Thirty frames of 20 ms put the position near 600 ms before the save.
  Frames(player, 30);
  TMemoryStream saved;
  player.SaveToStream(saved);
  const int32_t at = player.Record().PositionMs;
  EXPECT_NEAR(at, 600, 40);
  EXPECT_EQ(player.Record().State, 2);

  // Reset drops the player and its overlay, so the load has to open the movie again.
  player.Reset();
  EXPECT_EQ(player.Player(), nullptr);
  EXPECT_FALSE(display_.HasOverlay());
  saved.SetPosition(0);
  // The load reopens the movie in the playing state at the saved millisecond and gives the new
  // player the saved volume 180; ten more frames then add about 200 ms.
  player.LoadFromStream(saved);
  EXPECT_EQ(player.State(), 2);
  EXPECT_EQ(player.PositionMs(), at);
  EXPECT_EQ(player.Record().Volume, 180);
  EXPECT_EQ(player.Player()->Volume(), 180);
  Frames(player, 10);
  EXPECT_NEAR(player.PositionMs(), at + 200, 30);
  EXPECT_TRUE(display_.HasOverlay());
}

TEST_F(ScriptMoviePlayer, SkippingMoviesOpensNothingAndStillSavesTheRecord) {
  // With MovieDecoder 0, Open reports success even for a missing file, yet nothing opens, and
  // Play, SetPosition and frames leave state and position at 0.
  GSystemData().MovieDecoder = 0;
  TRukDirectShowPlayer player(GSystemData(), &pack_, Services());
  EXPECT_TRUE(player.Open("missing.mpg"));
  player.Play();
  player.SetPosition(10, 10);
  Frames(player, 3);
  EXPECT_EQ(player.State(), 0);
  EXPECT_EQ(player.PositionMs(), 0);
  EXPECT_EQ(player.Player(), nullptr);
  EXPECT_FALSE(display_.HasOverlay());

  // A record is always written and read, and a read one is kept unopened.
  TMovieRecord r;
  r.Name = "op.mpg";
  r.State = 2;
  r.PositionMs = 500;
  TMemoryStream s;
  r.Write(s);
  s.SetPosition(0);
  // The load consumes exactly one record's bytes and keeps the record's name while opening
  // nothing; the save still writes a full record.
  player.LoadFromStream(s);
  EXPECT_EQ(s.Position(), static_cast<int64_t>(kMovieRecordSize));
  EXPECT_EQ(player.Player(), nullptr);
  EXPECT_EQ(player.Record().Name, "op.mpg");
  TMemoryStream again;
  player.SaveToStream(again);
  EXPECT_EQ(again.Size(), static_cast<int64_t>(kMovieRecordSize));
  // Turned on again, the next load opens it.
  GSystemData().MovieDecoder = 1;
  again.SetPosition(0);
  player.LoadFromStream(again);
  ASSERT_NE(player.Player(), nullptr);
  EXPECT_EQ(player.State(), 0);
}

TEST_F(ScriptMoviePlayer, TheFlashPlayerLoadsAMovieItCannotPlay) {
  // title.swf holds only the three bytes "FWS"; Open has to accept it even though the control
  // never plays it.
  ASSERT_FALSE(test::BuildPack(folder_.Path() + "/GameData", "data0.pack", {{"x.txt", "x"}}).empty());
  std::FILE* f = std::fopen((folder_.Path() + "/movie/title.swf").c_str(), "wb");
  std::fputs("FWS", f);
  std::fclose(f);
  TRukFlashLib flash(GSystemData(), &pack_);
  // Without a movie: state 0 and a record of zeros.
  EXPECT_EQ(flash.State(), 0);
  TMemoryStream empty;
  flash.SaveToStream(empty);
  EXPECT_EQ(empty.Data(), std::vector<uint8_t>(kFlashRecordSize, 0));

  EXPECT_FALSE(flash.Open("missing.swf"));
  // A ".." in the name is refused like a missing file.
  EXPECT_FALSE(flash.Open("..\\movie\\title.swf"));
  ::testing::internal::CaptureStderr();
  // A successful open writes exactly one line to standard error, counted by its newlines.
  ASSERT_TRUE(flash.Open("title.swf"));
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_EQ(flash.State(), 1);
  flash.Play();
  EXPECT_EQ(flash.State(), 1);  // the control never plays
  EXPECT_FALSE(flash.IsPlaying());
  flash.GotoFrame(-3);  // no frames: the request is ignored
  EXPECT_EQ(flash.Player().FrameRequest, -1);
  flash.SetPosition(0, 0);
  // SetPosition(0, 0) places the control at the display's centring offset of 112.
  EXPECT_EQ(flash.Player().Left, 112);
  EXPECT_EQ(flash.GetVariable("x"), "");

  // A save whose state is playing loads as loaded, not playing.
  TFlashRecord r;
  r.State = 2;
  r.Name = "title.swf";
  r.Frame = 4;
  TMemoryStream s;
  r.Write(s);
  s.SetPosition(0);
  ::testing::internal::CaptureStderr();
  // The load's output to standard error is captured and dropped.
  flash.LoadFromStream(s);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(flash.State(), 1);
  EXPECT_TRUE(flash.Player().Loaded());
  TMemoryStream back;
  flash.SaveToStream(back);
  // The saved state byte is 1, the loaded state, not the 2 that was read.
  EXPECT_EQ(back.Data()[0], 1);
  // Reset returns the control to state 0, with the player's Width 320 and Quality "AutoHigh".
  flash.Reset();
  EXPECT_EQ(flash.State(), 0);
  EXPECT_EQ(flash.Player().Width, 320);
  EXPECT_EQ(flash.Player().Quality, "AutoHigh");
}

}  // namespace
}  // namespace vnrun
