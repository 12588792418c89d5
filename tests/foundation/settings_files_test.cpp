/*
 * Tests for the settings layer. They check how number text is parsed, how user and game config
 * text is read into a TSystemData with per-key defaults, and how the user config is written by
 * merging into the old lines. They also cover copying user settings between records and setting
 * cache limits from the record. The file tests, run inside a temporary current game folder, cover
 * save with backup, the read-only per-user location, defaults taken from packs, and saves killed
 * part-way. The small helpers wrap text in memory streams, so the readers and writer can be driven
 * without files.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "foundation/cache.h"
#include "foundation/error_log.h"
#include "foundation/game_file.h"
#include "foundation/loose_files.h"
#include "foundation/settings_files.h"
#include "foundation/stream.h"
#include "foundation/system_data.h"
#include "foundation/written_files.h"
#include "support/game_folder_scope.h"
#include "support/pack_builder.h"

using namespace vnrun;

namespace {

TMemoryStream StreamOf(std::string_view text) { return TMemoryStream(text.data(), text.size()); }

// Reads the whole memory buffer whatever the stream position is, so the writer's output is seen in
// full after SaveUserConfig.
std::string TextOf(const TMemoryStream& m) {
  return std::string(reinterpret_cast<const char*>(m.Memory()), static_cast<size_t>(m.Size()));
}

// Binary mode keeps the "\r\n" pairs byte for byte, which the exact-text comparisons below depend
// on.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Starts from a default-constructed record, so any key the text lacks shows the reader's own
// default rather than ConfigDefaults'.
TSystemData UserRecord(std::string_view text) {
  TSystemData r;
  TMemoryStream s = StreamOf(text);
  LoadUserConfig(r, &s);
  return r;
}

// The old text is what the writer merges into; with the default empty text every key is written
// fresh, as BuiltInDefaultsIntoAnEmptyFile expects.
std::string Saved(const TSystemData& r, std::string_view oldText = {}) {
  TMemoryStream s = StreamOf(oldText);
  SaveUserConfig(r, &s);
  return TextOf(s);
}

// Signs go before '$', and hex wraps into 32 bits ("$FFFFFFFF" is -1), while decimal past
// INT32_MAX and hex past eight digits are rejected. Hex digits without '$' or "0x" are rejected,
// and so is any blank after the sign.
TEST(SettingsNumbers, DecimalAndDollarHexadecimal) {
  struct {
    const char* text;
    std::optional<int32_t> want;
  } cases[] = {
      {"30", 30},
      {"$1E", 30},
      {"$1e", 30},
      {" 25 ", 25},
      {"-7", -7},
      {"-$10", -16},
      {"0x20", 32},
      {"$FFFFFFFF", -1},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"$100000000", std::nullopt},
      {"1E", std::nullopt},
      {"", std::nullopt},
      {"$", std::nullopt},
      {"12abc", std::nullopt},
      {"- 3", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseSettingInt(c.text), c.want) << c.text;
  // The 64-bit parser takes hex wider than 32 bits, which ParseSettingInt turns down.
  EXPECT_EQ(ParseSettingInt64("$123456789ABC"), 0x123456789ABCLL);
}

// Key names match without regard to case, and a font name of "none" reads as empty. A StyleColor
// written with eight hex digits keeps only the low 24 bits here: $00FF8040 becomes 0xFF8040.
TEST(UserSettingsReader, ValuesDefaultsAndFontNames) {
  const TSystemData r = UserRecord(
      "FPSLimit=$1E\r\nColorMode=abc\r\nFullScreen=1\r\nSurfaceMemory=0\r\n"
      "font[2].name=none\r\nFont[3].Name=Gothic\r\nFont[1].StyleColor=$00FF8040\r\nExVolume[12]=7\r\n");
  EXPECT_EQ(r.FPSLimit, 30);
  EXPECT_EQ(r.ColorMode, 1);  // unparsable: the reader's default
  EXPECT_EQ(r.FullScreen, 1);
  EXPECT_EQ(r.SurfaceMemory, 0);
  EXPECT_EQ(r.FontName[2], "");
  EXPECT_EQ(r.FontName[3], "Gothic");
  EXPECT_EQ(r.FontStyleColor[1], 0xFF8040);
  EXPECT_EQ(r.ExVolume[12], 7);
  // Missing keys take the reader's defaults, not the built-in ones.
  EXPECT_EQ(r.MessageSpeed, 20);
  EXPECT_EQ(r.AutoPlayClickTime, 3000);
  EXPECT_EQ(r.Force43AspectMode, 1);
  EXPECT_EQ(r.FontAA[0], 1);
  EXPECT_EQ(r.ExVolume[0], 255);
  EXPECT_EQ(r.ActorVolume[31], 255);
  EXPECT_EQ(r.StreamLength, 0x20000);

  // A null stream is a no-op: a value set beforehand survives, and no default overwrites it.
  TSystemData untouched;
  untouched.FPSLimit = 77;
  LoadUserConfig(untouched, nullptr);
  EXPECT_EQ(untouched.FPSLimit, 77);
}

// Game config: CodeKey keeps its low 24 bits ($7F123456 becomes 0x123456). Bool words are matched
// without regard to case, and a bare "$" falls back to the default.
TEST(GameSettingsReader, KeysBoolsPluginsAndDefaults) {
  TSystemData r;
  TMemoryStream s = StreamOf(
      "ScreenWidth=1024\r\nGameTitle=My Game\r\nCodeKey=$7F123456\r\nMinimizeSystemStop=$100000001\r\n"
      "OldFilePackMBCSMode=false\r\nConfigCRC=True\r\nConfigMovie=yes\r\nConfigForceWindowMode=TRUE\r\n"
      "ThumWidth=$\r\nDLLObject[0]= my lib .so , param 1 // the player's plug-in\r\nDLLObject[15]=solo\r\n");
  LoadGameSystemConfig(r, &s);
  EXPECT_EQ(r.ScreenWidth, 1024);
  EXPECT_EQ(r.ScreenHeight, 600);
  EXPECT_EQ(r.GameTitle, "My Game");
  EXPECT_EQ(r.CodeKey, 0x123456);
  EXPECT_EQ(r.MinimizeSystemStop, 1);
  EXPECT_FALSE(r.OldFilePackMBCSMode);
  EXPECT_TRUE(r.OldFileErrorLevel);
  EXPECT_TRUE(r.ConfigCRC);
  EXPECT_TRUE(r.ConfigMovie);  // "yes" is no bool word: default
  EXPECT_TRUE(r.ConfigForceWindowMode);
  EXPECT_EQ(r.ThumWidth, 128);
  EXPECT_EQ(r.ThumHeight, 96);
  EXPECT_EQ(r.QuickSaveCount, 8);
  EXPECT_EQ(r.MulSEVolume, 256);
  EXPECT_EQ(r.DirectSoundLockTime, 40);
  EXPECT_EQ(r.DefaultFont, kDefaultFontFace);
  // DLLObject values split at the comma into name and parameter. Blanks are dropped inside each
  // part and the trailing "//" comment is cut.
  EXPECT_EQ(r.DLLObjectName[0], "mylib.so");
  EXPECT_EQ(r.DLLObjectParam[0], "param1");
  EXPECT_EQ(r.DLLObjectName[15], "solo");
  EXPECT_EQ(r.DLLObjectParam[15], "");
  EXPECT_EQ(r.DLLObjectName[1], "");

  // With no CodeKey line the reader still fills in a key, and the checks here only require it to
  // be nonzero and within 24 bits.
  TMemoryStream empty;
  TSystemData d;
  LoadGameSystemConfig(d, &empty);
  EXPECT_NE(d.CodeKey, 0);
  EXPECT_EQ(d.CodeKey & ~0xFFFFFF, 0);
}

// The old text holds a comment, an unknown key, keys to replace and keys to drop. Only the known
// keys change; everything else keeps its line.
TEST(UserSettingsWriter, MergesIntoTheExistingLines) {
  TSystemData r = UserRecord("");
  r.FPSLimit = 30;
  r.ActorVolume[3] = 255;
  r.ActorVolume[4] = 100;
  r.ActorMute[1] = 1;
  r.FontName[0] = "";
  r.FontName[1] = "Mincho";
  r.FontStyleColor[0] = 0xFF00;
  r.FontStyleColor[1] = -1;
  const std::string out = Saved(r,
                                "; the player's notes\r\nPad.Button=3\r\nFPSLimit=20\r\n"
                                "ActorVolume[3]=100\r\nActorMute[1]=0\r\nActorMute[2]=1\r\n");
  TStringList lines;
  lines.SetText(out);
  EXPECT_EQ(lines[0], "; the player's notes");
  EXPECT_EQ(lines[1], "Pad.Button=3");
  EXPECT_EQ(lines[2], "FPSLimit=30");  // replaced where it stood
  // ActorMute[1] sits at index 3 because the ActorVolume[3]=100 line was removed, its new value
  // 255 being one the writer leaves out.
  EXPECT_EQ(lines[3], "ActorMute[1]=1");
  EXPECT_EQ(lines[4], "FullScreen=0");                 // missing keys follow, in reader order
  EXPECT_EQ(lines.IndexOfName("ActorVolume[3]"), -1);  // 255 is never written
  EXPECT_EQ(lines.IndexOfName("ActorMute[2]"), -1);    // nor a mute of 0
  EXPECT_EQ(lines.Value("ActorVolume[4]"), "100");
  EXPECT_EQ(lines.Value("Font[0].Name"), "none");
  EXPECT_EQ(lines.Value("Font[1].Name"), "Mincho");
  EXPECT_EQ(lines.Value("Font[0].StyleColor"), "$00FF00");
  EXPECT_EQ(lines.Value("Font[1].StyleColor"), "$FFFFFFFF");
  // The last line also ends in CRLF.
  EXPECT_EQ(out.substr(out.size() - 2), "\r\n");

  // What was written reads back as it was.
  const TSystemData back = UserRecord(out);
  // Leaving out 255 volumes and 0 mutes loses nothing, since the reader's defaults give back the
  // same values.
  EXPECT_EQ(back.FPSLimit, 30);
  EXPECT_EQ(back.ActorVolume[3], 255);
  EXPECT_EQ(back.ActorVolume[4], 100);
  EXPECT_EQ(back.ActorMute[1], 1);
  EXPECT_EQ(back.FontName[0], "");
  EXPECT_EQ(back.FontStyleColor[1], -1);
}

// ConfigDefaults differs from the reader's defaults (FPSLimit 40, MessageSpeed 10 against 20,
// Force43AspectMode 0 against 1). The expected text fixes both the values and the order in which
// the writer emits keys.
TEST(UserSettingsWriter, BuiltInDefaultsIntoAnEmptyFile) {
  TSystemData r;
  ConfigDefaults(r);
  std::string want =
      "FullScreen=0\r\nSurfaceMemory=0\r\nColorMode=1\r\nFPSLimit=40\r\nStreamLength=131072\r\nInterlace=0\r\n"
      "CacheSize=0\r\nMovieDecoder=1\r\nCRCCheck=1\r\nTaskTrayMode=0\r\nForceDirectSoundMode=0\r\n"
      "ScriptFrameSkip=1\r\nForce43AspectMode=0\r\n";
  // Eight font slots. An empty name is written as "none", and colours as '$' with six hex digits.
  for (int i = 0; i < 8; ++i) {
    const std::string k = "Font[" + std::to_string(i) + "].";
    want += k + "Name=none\r\n" + k + "Style=0\r\n" + k + "AA=0\r\n" + k + "StyleColor=$000000\r\n";
  }
  want += "BGMVolume=255\r\nVOICEVolume=255\r\nSEVolume=255\r\nBGMMute=0\r\nVOICEMute=0\r\nSEMute=0\r\n";
  // The groups the built-in defaults do not name are audible, not silent.
  for (int i = 0; i < 13; ++i) want += "ExVolume[" + std::to_string(i) + "]=255\r\n";
  // Thirteen ExVolume/ExMute groups follow the named BGM, VOICE and SE ones.
  for (int i = 0; i < 13; ++i) want += "ExMute[" + std::to_string(i) + "]=0\r\n";
  want += "MessageSpeed=10\r\nMessageAlpha=255\r\nAutoPlayWaitTime=100\r\nAutoPlayClickTime=2000\r\n";
  EXPECT_EQ(Saved(r), want);

  // ConfigDefaults also fills game-side fields: ThumWidth 96 here against 128 from the game
  // reader, and actor list 0 holding the single entry "*".
  EXPECT_EQ(r.GameTitle, "UnTitled");
  EXPECT_EQ(r.ThumWidth, 96);
  EXPECT_EQ(r.ActorList[0].Count(), 1u);
  EXPECT_EQ(r.ActorList[0][0], "*");
  EXPECT_TRUE(r.ActorList[1].Empty());
}

// CopyConfig brings over user settings, including array entries and font names, while game fields
// like GameTitle stay the target's.
TEST(UserSettingsWriter, CopyConfigTakesOnlyTheUserSettings) {
  TSystemData source = UserRecord("FPSLimit=55\r\nActorVolume[9]=12\r\nFont[4].Name=X\r\n");
  source.GameTitle = "source";
  TSystemData target;
  target.GameTitle = "target";
  CopyConfig(target, source);
  EXPECT_EQ(target.FPSLimit, 55);
  EXPECT_EQ(target.ActorVolume[9], 12);
  EXPECT_EQ(target.FontName[4], "X");
  EXPECT_EQ(target.GameTitle, "target");
}

// The image cache limit follows CacheSize, and the wave cache is fixed at 0x800000. A negative
// size gives a zero limit without changing the record, and a null cache pointer leaves that
// cache's earlier limit alone.
TEST(CacheSizes, LimitsFollowTheSettingAndANegativeSizeCountsAsZero) {
  TMemoryStreamCache image, wave;
  TSystemData r;
  r.CacheSize = 60'000'000;
  ApplyCacheSizes(r, &image, &wave);
  EXPECT_EQ(image.GetLimit(), 60'000'000u);
  EXPECT_EQ(wave.GetLimit(), 0x800000u);
  r.CacheSize = -5;
  ApplyCacheSizes(r, &image, nullptr);
  EXPECT_EQ(image.GetLimit(), 0u);
  EXPECT_EQ(wave.GetLimit(), 0x800000u);
  EXPECT_EQ(r.CacheSize, -5);
}

// A game folder made current, with writes going into it unless a test says
// otherwise.
class SettingsFileTest : public ::testing::Test, public test::TGameFolderScope {
 protected:
  // Alias for the scope's temporary folder, which is the current game folder during each test.
  test::TTempFolder& game_ = folder_;
};

// The first save copies the old file byte for byte to ".bak", then writes the merged text with
// missing keys appended after the old lines.
TEST_F(SettingsFileTest, SaveKeepsABackUpAndReadsBack) {
  const std::string old = "; mine\r\nFPSLimit=$1E\r\nOther=1\r\n";
  game_.WriteFile("GameData/System/config.txt", old);
  TSystemData r = UserRecord("");
  LoadUserConfigFile(r);
  EXPECT_EQ(r.FPSLimit, 30);
  r.FPSLimit = 60;
  r.BGMVolume = 10;
  ASSERT_TRUE(SaveUserConfigFile(r));
  EXPECT_EQ(ReadFile(game_ / "GameData/System/config.txt.bak"), old);
  const std::string saved = ReadFile(game_ / "GameData/System/config.txt");
  // rfind with position 0 equal to 0 is a prefix check: the old lines keep their order and only
  // FPSLimit's value changes.
  EXPECT_EQ(saved.rfind("; mine\r\nFPSLimit=60\r\nOther=1\r\nFullScreen=0\r\n", 0), 0u) << saved;

  TSystemData back = UserRecord("");
  LoadUserConfigFile(back);
  EXPECT_EQ(back.FPSLimit, 60);
  EXPECT_EQ(back.BGMVolume, 10);
}

// With no file, loading leaves the record as it was, and saving creates no backup.
TEST_F(SettingsFileTest, FirstSaveWithoutAFileWritesNoBackUp) {
  TSystemData r;
  ConfigDefaults(r);
  TSystemData before = r;
  LoadUserConfigFile(r);  // no file: nothing changes
  EXPECT_EQ(r.ScriptFrameSkip, before.ScriptFrameSkip);
  ASSERT_TRUE(SaveUserConfigFile(r));
  EXPECT_FALSE(std::filesystem::exists(game_ / "GameData/System/config.txt.bak"));
  EXPECT_NE(ReadFile(game_ / "GameData/System/config.txt").find("ExVolume[5]=255\r\n"), std::string::npos);
}

// SetWriteLocationForTests(false, ...) makes the game folder unwritable for saves. The new file
// and its backup go under the user folder, the backup holding the game folder's text, and the
// game's copy is left alone.
TEST_F(SettingsFileTest, AReadOnlyGameKeepsItsSettingsInTheUserFolder) {
  test::TTempFolder user;
  const std::string old = "FPSLimit=25\r\n";
  game_.WriteFile("GameData/System/config.txt", old);
  SetWriteLocationForTests(false, user.Path());
  TSystemData r = UserRecord("");
  LoadUserConfigFile(r);
  EXPECT_EQ(r.FPSLimit, 25);
  r.FPSLimit = 50;
  ASSERT_TRUE(SaveUserConfigFile(r));
  EXPECT_EQ(ReadFile(game_ / "GameData/System/config.txt"), old);
  EXPECT_EQ(ReadFile(user / "GameData/System/config.txt.bak"), old);
  TSystemData back = UserRecord("");
  LoadUserConfigFile(back);  // the per-user copy is read first
  EXPECT_EQ(back.FPSLimit, 50);
}

// Without packs or a file the defaults record gets the reader's defaults, and GDefaultSystemData
// agrees with them.
TEST_F(SettingsFileTest, DefaultsRecordWithAndWithoutConfigTxt) {
  TSystemData d;
  LoadDefaultUserConfigFile(d);  // no packs, no file: the reader's defaults
  EXPECT_EQ(d.BGMVolume, 255);
  EXPECT_EQ(d.ExVolume[4], 255);
  EXPECT_EQ(d.FPSLimit, 40);
  EXPECT_EQ(GDefaultSystemData().SEVolume, 255);
  EXPECT_EQ(GDefaultSystemData().FPSLimit, 40);

  test::BuildPack(game_ / "GameData", "data0.pack",
                  {{"System\\etc\\Config.txt", "FPSLimit=60\r\nBGMVolume=100\r\n"},
                   {"System\\etc\\Game.dat", "ScreenWidth=640\r\n"}});
  // Once the pack set is open, Config.txt in the pack overrides only the keys it names, and
  // Game.dat feeds the game reader. A name missing from the packs makes LoadGameSystemConfigFile
  // return false.
  ASSERT_TRUE(OpenPackSet("GameData\\"));
  LoadDefaultUserConfigFile(d);
  EXPECT_EQ(d.FPSLimit, 60);
  EXPECT_EQ(d.BGMVolume, 100);
  EXPECT_EQ(d.SEVolume, 255);
  TSystemData g;
  ASSERT_TRUE(LoadGameSystemConfigFile(g));
  EXPECT_EQ(g.ScreenWidth, 640);
  EXPECT_FALSE(LoadGameSystemConfigFile(g, "System\\etc\\None.dat"));

  TSystemData c;
  c.CacheSize = 400;
  ApplyCacheSizes(c, nullptr, nullptr);
  // With both caches null, ApplyCacheSizes still sets the global file cache's limit from the
  // setting.
  ASSERT_NE(GFileCache(), nullptr);
  EXPECT_EQ(GFileCache()->GetLimit(), 100u + 0x800000u);
}

// Saves alternate between two records in a child process that is killed at
// a random moment; the file is always one of the two, whole.
TEST_F(SettingsFileTest, AnInterruptedSaveLeavesAWholeFile) {
  // Each save rewrites the file, so a write cut short would leave text equal to neither of the two
  // known outputs.
  TSystemData a = UserRecord(""), b = UserRecord("");
  a.FPSLimit = 11;
  b.FPSLimit = 22;
  for (int i = 0; i < 32; ++i) b.ActorVolume[i] = i;  // a longer file than a's
  ASSERT_TRUE(SaveUserConfigFile(a));
  const std::string path = game_ / "GameData/System/config.txt";
  const std::string textA = ReadFile(path);
  ASSERT_TRUE(SaveUserConfigFile(b));
  const std::string textB = ReadFile(path);
  ASSERT_NE(textA, textB);

  // A fixed seed makes the kill delays (1 to 21 ms) the same on every run.
  std::mt19937 rng(1234);
  for (int round = 0; round < 20; ++round) {
    // The child saves in an endless loop and never returns into the test framework; only SIGKILL
    // ends it.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int k = 0;; ++k) SaveUserConfigFile(k % 2 ? a : b);
    }
    ::usleep(1000 + rng() % 20000);
    ::kill(child, SIGKILL);
    // waitpid reaps the child before the files are read, so no save can still be running when they
    // are compared.
    int status = 0;
    ::waitpid(child, &status, 0);
    const std::string now = ReadFile(path);
    EXPECT_TRUE(now == textA || now == textB) << "round " << round << ": " << now.size() << " bytes";
    // The backup must be whole too, since it is rewritten on every save as well.
    const std::string bak = ReadFile(path + ".bak");
    EXPECT_TRUE(bak == textA || bak == textB) << "round " << round;
  }
}

}  // namespace
