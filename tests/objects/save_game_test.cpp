// Whole games saved and loaded on the headless engine: the game continues
// where it was saved, a file round-trips byte for byte, and damaged saves
// fail without touching the running game.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "foundation/stream.h"
#include "foundation/system_data.h"
#include "foundation/written_files.h"
#include "graphics/camera.h"
#include "graphics/movie_records.h"
#include "objects/kinds/image_object.h"
#include "objects/kinds/list_object.h"
#include "objects/object_space.h"
#include "platform/audio_device.h"
#include "screen/image_lib.h"
#include "screen/ruk_log_data.h"
#include "screen/ruk_save_data.h"
#include "script/system_data_file.h"
#include "script/value_store.h"
#include "script_runner.h"
#include "sound/ddsd.h"
#include "sound/sound.h"
#include "sound/wave_data_manager.h"

namespace vnrun {
namespace {

using test::Lines;
using test::TScriptRunner;

// A label of 152 characters: the two at signs and 150 letters.
const std::string kLongLabel = "@@" + std::string(150, 'q');

// Saved inside a subroutine, at a click wait, with a local variable.
std::vector<test::TPackFile> Game() {
  // The script stops at the click inside @@inner with n=5 and loc=42. After the click, n becomes
  // 5+42=47, the routine returns and after copies 47. The long label's part runs only when
  // something jumps to it.
  return {{"StartUp.s", Lines({"@@top", "\\gvar,int,n,after,arr[100]\\gvar,str,s\\gvar,img,pic\\gvar,list,names",
                               "\\svar,int,keep", "\\cal,n=5,s=\"hello\",arr[99]=7", "\\sub,@@inner", "\\cal,after=n",
                               "\\clk", "@@inner", "\\var,int,loc", "\\cal,loc=42", "\\clk", "\\cal,n=n+loc", "\\ret",
                               kLongLabel, "\\cal,after=-1", "\\clk", "\\cal,after=77"})}};
}

// A short 16-bit stereo tone as a ".wav" file.
std::string Wav() {
  // At 4 bytes per frame (two channels of 16 bits), 4410 frames make 17640 data bytes, a tenth of
  // a second at 44100 Hz.
  const uint32_t frames = 4410, bytes = frames * 4;
  std::string w = "RIFF";
  // Writes the value little-endian, lowest byte first.
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) w += static_cast<char>(v >> (8 * i));
  };
  auto u16 = [&](uint16_t v) {
    w += static_cast<char>(v);
    w += static_cast<char>(v >> 8);
  };
  // The RIFF size counts everything after itself: 4 bytes of "WAVE", 8 of chunk header, 16 of
  // format body, 8 of data header, then the samples.
  u32(36 + bytes);
  w += "WAVEfmt ";
  // The format chunk is 16 bytes long: PCM (1), 2 channels, 44100 Hz, 176400 bytes per second,
  // 4-byte frames, 16-bit samples. The comma operator keeps them in this order.
  u32(16), u16(1), u16(2), u32(44100), u32(44100 * 4), u16(4), u16(16);
  w += "data";
  u32(bytes);
  w += std::string(bytes, '\x10');
  return w;
}

// A missing or unreadable file gives an empty vector, so callers assert non-empty where they need
// real bytes.
std::vector<uint8_t> FileBytes(const std::string& relative) {
  auto data = ReadWholeFile(ReadPathFor(relative));
  return data ? data->Data() : std::vector<uint8_t>{};
}

class SaveGameTest : public ::testing::Test {
 protected:
  // Leaves the game parked at the click inside @@inner, with every kind of state a save holds set
  // to a known value. The sound, camera and backlog are wired into the engine before Start. The
  // values set after the wait are what the load test later expects back.
  void SetUp() override {
    // The same key is passed to TRukSaveData and to ReadSystemDataFile below, so files the engine
    // writes can be read here.
    settings_.CodeKey = 0x123456;
    run_ = std::make_unique<TScriptRunner>(Game(), nullptr, &settings_);
    run_->Folder().WriteFile("se/tone.wav", Wav());
    CreateWaveDataManager(1 << 20);
    component_.ChannelCount = 8;
    component_.NotifyThreads = false;
    ASSERT_TRUE(component_.Initialize());
    sound_ = std::make_unique<TSound>(component_, 16384);
    run_->Engine().Sound = sound_.get();
    run_->Engine().Camera = &camera_;
    run_->Engine().Backlog = &backlog_;
    // The same value WriteGameData puts into the headers it writes.
    run_->GameParts().PinnedDate = 46000.5;
    run_->Game().RunState.LockWord = 0;
    run_->Start();
    run_->Continue();
    ASSERT_TRUE(run_->Errors().empty()) << run_->Errors()[0];
    ASSERT_EQ(run_->WaitState(), TWaitState::Click);
    // loc is a local of @@inner, so 42 shows the wait is inside the subroutine.
    ASSERT_EQ(run_->Int("loc"), 42);
    Image("pic").SetPosition(10, 20, 5, 100, 100, 0, 0);
    List("names").Lines().Add("first");
    camera_.SetTarget(0, 30, 40, 2.0, 2.0, 0);
    backlog_.Add("a line", "actor", 0, 255, 0, 0, "");
    // Slot 0 here is read back as HeaderText(1) in the first test.
    run_->Game().RunState.SaveHeaders[0] = "chapter";
    // The file was written with a forward slash and is loaded here with a backslash.
    ASSERT_TRUE(sound_->Effects().Load(2, "se\\tone.wav", 0, true, 0));
    sound_->Effects().SetVolume(2, 100);
  }
  // The runner goes first because the engine holds a raw pointer to sound_. Passing 0 undoes the 1
  // MiB wave manager made in SetUp.
  void TearDown() override {
    run_.reset();
    sound_.reset();
    CreateWaveDataManager(0);
  }

  // Objects are found by key, so "pic" is looked up as "0_pic,0". A missing object or one of
  // another kind records a test failure.
  TImageLib& Image(const std::string& name) {
    auto* object = dynamic_cast<TRukObjectDataImage*>(ObjectManagerOf(run_->Game())->Find("0_" + name + ",0"));
    EXPECT_NE(object, nullptr);
    return object->Image();
  }
  TRukObjectDataStringList& List(const std::string& name) {
    auto* object = dynamic_cast<TRukObjectDataStringList*>(ObjectManagerOf(run_->Game())->Find("0_" + name + ",0"));
    EXPECT_NE(object, nullptr);
    return *object;
  }
  // Changes everything the save holds.
  void Disturb() {
    run_->Game().ExecuteCommand("\\cal,n=1000,s=\"other\",arr[99]=0");
    Image("pic").SetPosition(99, 99, 0, 100, 100, 0, 0);
    List("names").Lines().Add("second");
    camera_.SetTarget(0, -5, -5, 1.0, 1.0, 0);
    backlog_.Add("another", "", 0, 255, 0, 0, "");
    sound_->Effects().SetVolume(2, 30);
  }
  // The counts of 2 are the SetUp entry plus the one Disturb added.
  void ExpectDisturbed() {
    EXPECT_EQ(run_->Int("n"), 1000);
    EXPECT_EQ(run_->Str("s"), "other");
    EXPECT_EQ(Image("pic").State().X, 99);
    EXPECT_EQ(List("names").Lines().Count(), 2u);
    EXPECT_EQ(camera_.X(), -5);
    EXPECT_EQ(backlog_.Count(), 2);
    EXPECT_EQ(sound_->Effects().GetVolume(2), 30);
  }
  // A save file whose game data is data, written like the engine's own.
  void WriteGameData(const std::string& name, const std::vector<uint8_t>& data) {
    TRukSaveData save(static_cast<uint32_t>(settings_.CodeKey));
    save.SetHeaderAt(46000.5, "", "", "", "", "");
    TMemoryStream stream(data);
    save.SetData(stream);
    ASSERT_TRUE(save.SaveToFile("SaveData\\" + name, true, false));
  }
  // Reads back the game data of a save; a failed load records a failure and gives an empty vector.
  std::vector<uint8_t> GameData(const std::string& name) {
    TRukSaveData save(static_cast<uint32_t>(settings_.CodeKey));
    EXPECT_TRUE(save.LoadFromFile("SaveData\\" + name, true, false));
    return save.Data() ? save.Data()->Data() : std::vector<uint8_t>{};
  }

  TSystemData settings_;  // the runner's
  TSteppedAudioDevice device_;
  // Built from device_, so device_ must stay declared above it; sound_ in turn is built from
  // component_.
  TDDSD7 component_{&device_};
  std::unique_ptr<TSound> sound_;
  TCamera camera_;
  TRukLogData backlog_;
  std::unique_ptr<TScriptRunner> run_;
};

TEST_F(SaveGameTest, LoadRestoresTheGameAndContinuesAfterTheWait) {
  ASSERT_TRUE(run_->Game().SaveGame("slot1.svd", true));
  Disturb();
  ASSERT_TRUE(run_->Game().LoadGame("slot1.svd"));
  EXPECT_EQ(run_->Int("n"), 5);
  EXPECT_EQ(run_->Str("s"), "hello");
  EXPECT_EQ(run_->Int("arr[99]"), 7);
  EXPECT_EQ(run_->Int("loc"), 42);
  EXPECT_EQ(Image("pic").State().X, 10);
  EXPECT_EQ(Image("pic").State().Y, 20);
  EXPECT_EQ(List("names").Lines().Count(), 1u);
  EXPECT_EQ(camera_.X(), 30);
  // A zoom of 2.0 set in SetUp reads back as 2000.
  EXPECT_EQ(camera_.ZoomX(), 2000);
  EXPECT_EQ(backlog_.Count(), 1);
  EXPECT_EQ(sound_->Effects().GetVolume(2), 100);
  EXPECT_NE(sound_->Effects().Wave(2), nullptr);
  EXPECT_EQ(run_->WaitState(), TWaitState::Click);
  // The click ends the wait: the routine goes on after it and returns.
  run_->PushClick(0, 0);
  // The click resumes after the wait: n=n+loc gives 47, the routine returns, and after copies n.
  run_->Steps(3);
  EXPECT_EQ(run_->Int("n"), 47);
  EXPECT_EQ(run_->Int("after"), 47);
  EXPECT_TRUE(run_->Errors().empty()) << run_->Errors()[0];
  // The header carries the save-header text and the newest backlog line.
  TRukSaveData header(static_cast<uint32_t>(settings_.CodeKey));
  ASSERT_TRUE(header.LoadFromFile("SaveData\\slot1.svd", false, false));
  EXPECT_EQ(header.HeaderText(1), "chapter");
  // At save time the newest backlog line is SetUp's "a line"; the one Disturb added came later.
  EXPECT_EQ(header.HeaderText(5), "a line");
}

TEST_F(SaveGameTest, SavedFileRoundTripsByteForByte) {
  // For each compression mode, a load followed by a save writes the same bytes, so the load
  // restores everything the writer emits.
  for (bool compress : {false, true}) {
    ASSERT_TRUE(run_->Game().SaveGame("a.svd", compress));
    Disturb();
    ASSERT_TRUE(run_->Game().LoadGame("a.svd"));
    ASSERT_TRUE(run_->Game().SaveGame("b.svd", compress));
    const std::vector<uint8_t> a = FileBytes("SaveData\\a.svd");
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, FileBytes("SaveData\\b.svd")) << "compress " << compress;
  }
}

// 64-bit FNV-1a of the bytes.
uint64_t Digest(const std::vector<uint8_t>& bytes) {
  // FNV-1a's 64-bit offset basis. Each byte is XORed in and then multiplied by the FNV prime,
  // wrapping modulo 2^64.
  uint64_t h = 0xcbf29ce484222325ull;
  for (uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
  return h;
}

// The bytes a save writes are a format that other copies of a game read:
// the digests below were taken from the files as they have always been
// written, and no change to the writers may move them.
TEST_F(SaveGameTest, SavedBytesStayAsTheyWere) {
  // Adds arrays past those in the script, one of them two-dimensional, so more of the format is
  // covered.
  for (const char* declare : {"\\gvar,int,many[40]", "\\gvar,str,texts[3,4]", "\\gvar,img,more[3]"})
    run_->Game().ExecuteCommand(declare);
  run_->Game().ExecuteCommand("\\cal,texts[2,3]=\"" + std::string(300, 'x') +
                              "\",texts[0,1]=\"\x82\xa0\x82\xa2\",keep=9");
  // The values run from -20000 (i=0) to 18103 (i=39), so both signs are stored.
  for (int i = 0; i < 40; ++i)
    run_->Game().ExecuteCommand("\\cal,many[" + std::to_string(i) + "]=" + std::to_string(i * 977 - 20000));
  ASSERT_TRUE(run_->Errors().empty()) << run_->Errors()[0];
  struct TCase {
    bool compress;
    uint64_t save, system;
  };
  // Both cases expect the same system digest: the compress flag changes only the save file.
  const TCase cases[] = {{false, 0x82ebcf382de9bef2, 0x628abfcb9b59058}, {true, 0x53f905377dddc07a, 0x628abfcb9b59058}};
  for (const TCase& c : cases) {
    ASSERT_TRUE(run_->Game().SaveGame("golden.svd", c.compress));
    const uint64_t save = Digest(FileBytes("SaveData\\golden.svd"));
    const uint64_t system = Digest(FileBytes("SaveData\\SystemData.dat"));
    EXPECT_EQ(save, c.save) << "compress " << c.compress << std::hex << " save 0x" << save;
    EXPECT_EQ(system, c.system) << "compress " << c.compress << std::hex << " system 0x" << system;
  }
}

TEST_F(SaveGameTest, SystemVariablesLiveInTheSystemDataFile) {
  run_->Game().ExecuteCommand("\\cal,keep=31");
  ASSERT_TRUE(run_->Game().SaveGame("s.svd", false));  // writes the system data first
  TValue store;
  TLabelLog fileLog, readLog;
  ASSERT_TRUE(ReadSystemDataFile("SystemData.dat", store, fileLog, readLog, 0x123456));
  // IndexOf gives a non-negative index only when the file holds keep.
  ASSERT_GE(store.IndexOf("keep", 0), 0);
  // Loading a game leaves them alone; the child thread never touches the file.
  run_->Game().ExecuteCommand("\\cal,keep=32");
  ASSERT_TRUE(run_->Game().LoadGame("s.svd"));
  // keep was set to 32 after the save and stays 32 through the load, so the game save does not
  // carry system variables.
  EXPECT_EQ(run_->Int("keep"), 32);
  EXPECT_FALSE(run_->System().SaveSystemData("SystemData.dat"));
  EXPECT_FALSE(run_->System().LoadSystemData("SystemData.dat"));
  run_->Game().ExecuteCommand("\\cal,keep=1");
  EXPECT_TRUE(run_->Game().LoadSystemData("SystemData.dat"));
  // The expected 32, not the 31 that SaveGame wrote, means the file had been written again after
  // keep=32 by the time this load ran.
  EXPECT_EQ(run_->Int("keep"), 32);
}

TEST_F(SaveGameTest, LongLabelComesBackByItsPrefix) {
  run_->Game().Reader().JumpFile("StartUp.s", kLongLabel);
  run_->Game().TopRoutine().WaitState = TWaitState::Running;
  run_->Continue();
  // -1 shows the run stopped at the click that follows the long label.
  ASSERT_EQ(run_->Int("after"), -1);
  ASSERT_TRUE(run_->Game().SaveGame("long.svd", false));
  run_->Game().ExecuteCommand("\\cal,after=0");
  ASSERT_TRUE(run_->Game().LoadGame("long.svd"));
  run_->PushClick(0, 0);
  run_->Steps(3);
  // 77 is set only after that click, so the load put the game back under the long label.
  EXPECT_EQ(run_->Int("after"), 77);
}

TEST_F(SaveGameTest, DamagedSavesFailAndLeaveTheGameAlone) {
  ASSERT_TRUE(run_->Game().SaveGame("good.svd", false));
  const std::vector<uint8_t> file = FileBytes("SaveData\\good.svd");
  const std::vector<uint8_t> data = GameData("good.svd");
  ASSERT_FALSE(data.empty());
  Disturb();
  // Each refused load must leave every disturbed value in place and log no script error.
  auto expectRefused = [&](const std::string& what) {
    EXPECT_FALSE(run_->Game().LoadGame("bad.svd")) << what;
    ExpectDisturbed();
    ASSERT_TRUE(run_->Errors().empty()) << what << ": " << run_->Errors()[0];
  };
  // Missing and empty names.
  EXPECT_FALSE(run_->Game().LoadGame("none.svd"));
  EXPECT_FALSE(run_->Game().LoadGame(""));
  // The file cut short, and the game data cut short inside a sound container.
  for (size_t n = 0; n < file.size(); n += 97) {
    TMemoryStream cut(std::vector<uint8_t>(file.begin(), file.begin() + static_cast<ptrdiff_t>(n)));
    ASSERT_TRUE(AtomicWriteFile(WritePathFor("SaveData\\bad.svd"), cut));
    expectRefused("file cut at " + std::to_string(n));
  }
  for (size_t n = 0; n < data.size(); n += 97) {
    WriteGameData("bad.svd", std::vector<uint8_t>(data.begin(), data.begin() + static_cast<ptrdiff_t>(n)));
    expectRefused("data cut at " + std::to_string(n));
  }
  // Lying counts: the routine count, a store's variable count.
  std::vector<uint8_t> lying = data;
  // Read little-endian, the first four bytes become 2147483647, the largest positive 32-bit count.
  lying[0] = 0xFF, lying[1] = 0xFF, lying[2] = 0xFF, lying[3] = 0x7F;
  WriteGameData("bad.svd", lying);
  expectRefused("routine count");
  // A label no longer in the script, an object kind no one knows.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::vector<uint8_t> v = data;
    const std::string text(v.begin(), v.end());
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    for (; at != std::string::npos; at = text.find(from, at + 1)) std::copy(to.begin(), to.end(), v.begin() + at);
    return v;
  };
  WriteGameData("bad.svd", replaced("@@inner", "@@innex"));
  expectRefused("missing label");
  // The explicit length of 5 keeps the embedded zero byte, which would otherwise end the literal
  // after one character.
  WriteGameData("bad.svd", replaced(std::string("\x03\x00img", 5), std::string("\x03\x00imx", 5)));
  expectRefused("unknown kind");
  // Flipped bytes: a load may succeed with other values, but never crashes
  // and a failed one changes nothing.
  std::mt19937 random(7);
  for (int i = 0; i < 200; ++i) {
    std::vector<uint8_t> v = data;
    // XOR with a value from 1 to 255 always changes the chosen byte.
    v[random() % v.size()] ^= static_cast<uint8_t>(1 + random() % 255);
    WriteGameData("bad.svd", v);
    if (!run_->Game().LoadGame("bad.svd")) {
      ExpectDisturbed();
    } else {
      // After a load that took other values, the good save and Disturb restore the state the next
      // round expects.
      ASSERT_TRUE(run_->Game().LoadGame("good.svd"));
      Disturb();
    }
  }
}

TEST_F(SaveGameTest, WithoutItsFlagsAStreamCarriesNoFrameLabelOrFlashState) {
  ASSERT_TRUE(run_->Game().SaveGame("flags.svd", false));
  std::vector<uint8_t> data = GameData("flags.svd");
  // The tail: settings block, empty frame label, log-off byte, patterns,
  // Flash record.
  const size_t tail = kSettingsBlockSize + 2 + 1 + 1025 + kFlashRecordSize;
  ASSERT_GT(data.size(), tail);
  const size_t block = data.size() - tail;
  // With both bytes zeroed, a stream that lacks the Flash record and the 2-byte frame label loads,
  // so these two bytes decide whether those parts are read.
  data[block + 943] = 0;
  data[block + 944] = 0;
  data.erase(data.end() - static_cast<ptrdiff_t>(kFlashRecordSize), data.end());
  data.erase(data.begin() + static_cast<ptrdiff_t>(block + kSettingsBlockSize),
             data.begin() + static_cast<ptrdiff_t>(block + kSettingsBlockSize + 2));
  WriteGameData("flags.svd", data);
  Disturb();
  ASSERT_TRUE(run_->Game().LoadGame("flags.svd"));
  EXPECT_EQ(run_->Int("n"), 5);
  // A flag that is neither 0 nor 1 marks a damaged block.
  data[block + 943] = 2;
  WriteGameData("flags.svd", data);
  EXPECT_FALSE(run_->Game().LoadGame("flags.svd"));
}

// A child saves again and again and is killed at random moments: the save
// and the system-data file on disk are always a whole earlier version.
TEST_F(SaveGameTest, KilledWhileSavingLeavesTheOldFilesWhole) {
  // A first save, so a whole file exists before any child starts writing.
  ASSERT_TRUE(run_->Game().SaveGame("kill.svd", true));
  std::mt19937 random(11);
  for (int round = 0; round < 24; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child loops until it is killed, changing n and keep so each save differs and switching
    // compression with each pass.
    if (child == 0) {
      for (int i = 0;; ++i) {
        run_->Game().ExecuteCommand("\\cal,n=" + std::to_string(i) + ",keep=" + std::to_string(i));
        run_->Game().SaveGame("kill.svd", (i & 1) != 0);
      }
    }
    // Waits up to 39999 microseconds, so the kill lands at varied points in a save.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // Confirms the child died from the signal and did not exit on its own.
    ASSERT_TRUE(WIFSIGNALED(status));
    TValue store;
    TLabelLog fileLog, readLog;
    EXPECT_TRUE(ReadSystemDataFile("SystemData.dat", store, fileLog, readLog, 0x123456)) << round;
    TRukSaveData save(static_cast<uint32_t>(settings_.CodeKey));
    ASSERT_TRUE(save.LoadFromFile("SaveData\\kill.svd", true, true)) << round;
    ASSERT_TRUE(run_->Game().LoadGame("kill.svd")) << round;
    // Whichever version survived, it came from a save made at the click wait, so a load puts the
    // game back there.
    EXPECT_EQ(run_->WaitState(), TWaitState::Click);
  }
}

}  // namespace
}  // namespace vnrun
