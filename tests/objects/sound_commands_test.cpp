// The snd and dsnd commands on a real sound facade over a stepped device:
// their effect on the channels, their answers, their failures, and the
// sound waits of the run loop ending as the channel plays.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/sjis.h"
#include "foundation/sjis_utf8.h"
#include "foundation/system_data.h"
#include "platform/audio_device.h"
#include "script_runner.h"
#include "sound/sound.h"
#include "sound/sound_clock.h"
#include "sound/sound_fixtures.h"
#include "sound/wave_data_manager.h"

namespace vnrun {
namespace {

using test::Lines;
using test::TScriptRunner;

// A sound facade on a device that plays only when pumped, on a sound clock
// the test moves. It stands alone, without the system object whose set-up
// switches the stream layer on in a game, so the rig switches it on itself;
// the scenarios under tests/games play the same commands through the
// program's start-up.
struct TSoundRig {
  TSoundRig() {
    CreateWaveDataManager(1 << 20);
    SetSoundClock([this] { return now; });
    component.ChannelCount = 16;
    component.NotifyThreads = false;
    component.SetDebugOption(0);
    component.Initialize();
    sound = std::make_unique<TSound>(component, 16384);
    sound->SetActive(true);
  }
  ~TSoundRig() {
    sound.reset();
    SetSoundClock(nullptr);
    CreateWaveDataManager(0);
  }
  // ms of sound played: the device consumes it and the streaming buffer is
  // refilled as its polling thread would.
  void Pump(int ms) {
    now += ms;
    for (int frames = ms * 441 / 10; frames > 0; frames -= 256) {
      device.Advance(256);
      if (TDDSDWaveData* w = sound->Streams().StreamWave()) w->Poll();
    }
  }

  int64_t now = 100000;
  TSteppedAudioDevice device;
  TDDSD7 component{&device};
  std::unique_ptr<TSound> sound;
};

std::vector<int16_t> Constant(size_t frames, int16_t value) { return std::vector<int16_t>(frames * 2, value); }

std::vector<test::TPackFile> GameFiles(const std::vector<std::string>& body) {
  std::vector<std::string> lines{"@@top"};
  lines.insert(lines.end(), body.begin(), body.end());
  return {
      {"StartUp.s", Lines(lines)},
      {"bgm\\song.ogg", test::MakeOgg(test::Sine(3 * 44100, 440, 12000), 44100, 2)},
      {"bgm\\short.ogg", test::MakeOgg(test::Sine(44100 / 2, 440, 12000), 44100, 2)},
      {"bgm\\bad.ogg", "OggS but not really"},
      {"se\\tone.wav", test::MakeWav(Constant(4410, 1000), 44100, 2)},
      {"se\\bad.wav", "RIFF...."},
  };
}

class SoundCommandsTest : public ::testing::Test {
 protected:
  std::unique_ptr<TScriptRunner> Runner(const std::vector<std::string>& body = {}) {
    auto run = std::make_unique<TScriptRunner>(GameFiles(body), rig_.sound.get(), &settings_);
    run->Game().ExecuteCommand("\\gvar,int,done");
    run->Game().RunState.LockWord = 0;
    return run;
  }
  static void Do(TScriptRunner& run, const std::string& statement) { run.Game().ExecuteCommand(statement); }
  // A query's answer: ResultInt[0] and ResultStr[0].
  static std::pair<int32_t, std::string> Ask(TScriptRunner& run, const std::string& query) {
    Do(run, query);
    return {run.Int("ResultInt[0]"), run.Str("ResultStr[0]")};
  }
  // The frame (1-based) in which done became 1, the device playing along;
  // -1 when it did not by max.
  int FrameDone(TScriptRunner& run, int max) {
    for (int f = 1; f <= max; ++f) {
      rig_.Pump(10);
      run.Step(10);
      if (run.Int("done") == 1) return f;
    }
    return -1;
  }

  TSoundRig rig_;
  TSystemData settings_;  // every runner's
};

struct TStep {
  const char* statement;
  const char* query;
  int32_t ri;
  const char* rs;
};

void RunSteps(TScriptRunner& run, TSoundRig& rig, std::initializer_list<TStep> steps) {
  for (const TStep& s : steps) {
    rig.now += 100;  // past the effect layer's restart lock
    run.Game().ExecuteCommand(s.statement);
    run.Game().ExecuteCommand(s.query);
    EXPECT_EQ(run.Int("ResultInt[0]"), s.ri) << s.statement << " " << s.query;
    EXPECT_EQ(run.Str("ResultStr[0]"), s.rs) << s.statement << " " << s.query;
  }
}

TEST_F(SoundCommandsTest, StreamCommandsDriveTheirChannel) {
  auto run = Runner();
  TSSound& layer = rig_.sound->Streams();
  Do(*run, "\\scp,snd[2]");
  Do(*run, "\\l,\"BGM\\Song.ogg\"");
  ASSERT_TRUE(run->Errors().empty()) << run->Errors()[0];
  const std::string name = layer.Record(2)->name;
  EXPECT_EQ(NormalizeName(name), "bgm\\song.ogg");
  RunSteps(*run, rig_,
           {
               {"\\cal,0", "\\?l", 0, name.c_str()},
               {"\\cal,0", "\\gf", 1, name.c_str()},
               {"\\cal,0", "\\gp", 1, "Stop"},
               {"\\p,2", "\\gp", 2, "Play"},  // only 1 loops
               {"\\p,2", "\\?p", 1, ""},
               {"\\p,1", "\\gp", 3, "LoopPlay"},
               {"\\p,1", "\\?p", 2, ""},
               {"\\s", "\\?p", 0, ""},
               {"\\v,128,0", "\\?v", 128, ""},
               {"\\v,300,0", "\\gv", 255, ""},
               {"\\cal,0", "\\gt", 3000, ""},
               {"\\cal,0", "\\tt", 3000, ""},
               {"\\cal,0", "\\?tt", 3000, ""},
               {"\\sk,1500", "\\?sk", 1500, ""},
               {"\\t,5", "\\?t", 5, ""},
               {"\\vtn,6", "\\?vtn", 6, ""},
           });
  EXPECT_EQ(layer.Record(2)->group, 6);
  EXPECT_EQ(layer.Record(2)->fadeTime, 0);
  Do(*run, "\\v,40,1200");
  EXPECT_EQ(layer.Record(2)->volume, 40);
  EXPECT_EQ(layer.Record(2)->fadeTime, 1200);
  Do(*run, "\\gvar,int,g");
  Do(*run, "\\v,g=700,g");  // in argument order: the assignment (1) first
  EXPECT_EQ(layer.Record(2)->volume, 1);
  EXPECT_EQ(layer.Record(2)->fadeTime, 700);
  Do(*run, "\\sv,12");
  EXPECT_EQ(layer.Record(2)->skipSilence, 12);

  // The gain control: a level alone, all four values, or off when any is 0.
  const struct {
    const char* statement;
    std::array<int32_t, 4> want;
  } agc[] = {
      {"\\agc,100", {255, 50, 100, 7}},
      {"\\agc,200,100,150,20", {200, 100, 150, 20}},
      {"\\agc,200,0,150,20", {0, 0, 0, 0}},
      {"\\agc,200,100", {0, 0, 0, 0}},
      // In argument order: the assignment (whose value is 1) comes first.
      {"\\agc,g=90,g,g,g", {1, 90, 90, 90}},
  };
  for (const auto& c : agc) {
    Do(*run, c.statement);
    Do(*run, "\\?agc");
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(run->Int("ResultInt[" + std::to_string(i) + "]"), c.want[static_cast<size_t>(i)]) << c.statement;
  }

  // A swap moves the sound to the other channel; i resets it.
  Do(*run, "\\sw,2,3");
  EXPECT_EQ(layer.GetState(2), 0);
  EXPECT_EQ(layer.Record(3)->name, name);
  Do(*run, "\\scp,snd[3]");
  RunSteps(*run, rig_, {{"\\i", "\\gp", 0, "NoFile"}, {"\\cal,0", "\\?v", 255, ""}, {"\\cal,0", "\\gf", 0, ""}});
  EXPECT_TRUE(run->Errors().empty());
}

TEST_F(SoundCommandsTest, EqualizerTakesFourOrEightPoints) {
  auto run = Runner();
  TSSound& layer = rig_.sound->Streams();
  Do(*run, "\\scp,snd[0]");
  const struct {
    const char* statement;
    bool eight;
    int points[8];
    int ms;
  } cases[] = {
      {"\\eq,255,200,100,0,0", false, {255, 200, 100, 0}, 0},
      {"\\eq,0,50,100,150,0,,,,", false, {0, 50, 100, 150}, 0},  // the seventh empty: four points
      {"\\eq,255,255,255,0,0,255,255,255,0", true, {255, 255, 255, 0, 0, 255, 255, 255}, 0},
      {"\\eq,10,20,30,40,50,60,70,80", true, {10, 20, 30, 40, 50, 60, 70, 80}, 0},  // no time: 0
  };
  for (const auto& c : cases) {
    Do(*run, c.statement);
    if (c.eight) {
      const int p[8] = {c.points[0], c.points[1], c.points[2], c.points[3],
                        c.points[4], c.points[5], c.points[6], c.points[7]};
      layer.SetEQ8(1, p, c.ms);
    } else {
      const int p[4] = {c.points[0], c.points[1], c.points[2], c.points[3]};
      layer.SetEQ4(1, p, c.ms);
    }
    for (int b = 0; b < 256; b += 5)
      ASSERT_FLOAT_EQ(layer.Decoder(0)->GetBandTarget(b), layer.Decoder(1)->GetBandTarget(b)) << c.statement << b;
  }
}

TEST_F(SoundCommandsTest, PauseKeepsThePositionAndStopRewinds) {
  auto run = Runner();
  Do(*run, "\\scp,snd[0]");
  Do(*run, "\\l,\"bgm\\song.ogg\"");
  Do(*run, "\\p");
  rig_.Pump(500);
  const int32_t played = Ask(*run, "\\?sk").first;
  EXPECT_GT(played, 0);
  EXPECT_GT(Ask(*run, "\\?nt").first, 0);
  Do(*run, "\\s,1");
  EXPECT_EQ(Ask(*run, "\\gp").second, "Stop");
  rig_.Pump(300);
  EXPECT_EQ(Ask(*run, "\\?sk").first, played);
  Do(*run, "\\p");
  rig_.Pump(300);
  EXPECT_GT(Ask(*run, "\\?sk").first, played);
  Do(*run, "\\s");
  EXPECT_EQ(Ask(*run, "\\?sk").first, 0);
  EXPECT_GE(Ask(*run, "\\?nv,0").first, 0);
}

TEST_F(SoundCommandsTest, EffectCommandsDriveTheirChannel) {
  auto run = Runner();
  TDSound& layer = rig_.sound->Effects();
  Do(*run, "\\scp,dsnd[1]");
  Do(*run, "\\l,\"se\\tone.wav\"");
  ASSERT_TRUE(run->Errors().empty()) << run->Errors()[0];
  const std::string name = layer.Record(1)->name;
  EXPECT_EQ(NormalizeName(name), "se\\tone.wav");
  RunSteps(*run, rig_,
           {
               {"\\cal,0", "\\?l", 0, name.c_str()},
               {"\\cal,0", "\\gf", 0, name.c_str()},
               {"\\cal,0", "\\gp", 1, "Stop"},
               {"\\p,2", "\\gp", 2, "Play"},
               {"\\p,2", "\\?p", 1, ""},
               {"\\p,1", "\\gp", 3, "LoopPlay"},
               {"\\p,1", "\\?p", 2, ""},
               {"\\s", "\\?p", 0, ""},
               {"\\v,128", "\\?v", 128, ""},
               {"\\mv,64", "\\gv", 64, ""},
               {"\\t,3", "\\?t", 3, ""},
               {"\\vtn,4", "\\?vtn", 4, ""},
               {"\\i", "\\gp", 0, "NoFile"},
               {"\\cal,0", "\\?l", 0, ""},
               {"\\cal,0", "\\?v", 255, ""},
           });
  EXPECT_TRUE(run->Errors().empty());
}

TEST_F(SoundCommandsTest, ChannelsBeyondTheLayersAnswerEmpty) {
  const struct {
    const char* kind;
    const char* element;
    std::vector<const char*> commands, queries;
  } cases[] = {
      {"snd",
       "extra[16]",
       {"\\p,1", "\\v,10,0", "\\t,4", "\\s,1", "\\s", "\\i", "\\sk,10", "\\agc,5", "\\eq,1,2,3,4,5", "\\sw,0,16"},
       {"\\?v", "\\gv", "\\gp", "\\?t", "\\?p", "\\?sk", "\\?agc", "\\gt", "\\?nt", "\\?nv", "\\gf"}},
      {"dsnd",
       "extra[15]",
       {"\\p,1", "\\v,10", "\\mv,10", "\\t,4", "\\s", "\\i"},
       {"\\?v", "\\gv", "\\gp", "\\?t", "\\?p", "\\gf"}},
  };
  for (const auto& c : cases) {
    auto run = Runner();
    Do(*run, std::string("\\gvar,") + c.kind + ",extra[20]");
    Do(*run, std::string("\\scp,") + c.element);
    for (const char* command : c.commands) Do(*run, command);
    for (const char* query : c.queries) {
      const std::pair<int32_t, std::string> want{0, std::string(query) == "\\gp" ? "NoFile" : ""};
      EXPECT_EQ(Ask(*run, query), want) << c.kind << " " << query;
    }
    EXPECT_TRUE(run->Errors().empty()) << c.kind;
    // The layer refuses the channel: a load there fails.
    Do(*run, "\\l,\"se\\tone.wav\"");
    EXPECT_EQ(run->Errors().size(), 1u) << c.kind;
  }
}

TEST_F(SoundCommandsTest, FailedLoadsReportTheirLayersMessage) {
  const struct {
    const char* object;
    const char* first;  // a sound the channel holds before
    const char* file;
    const char* message;  // UTF-8
    bool keeps;           // the channel keeps its sound
  } cases[] = {
      {"snd[0]", "bgm\\song.ogg", "bgm\\none.ogg", "\\l：サウンドデータのロードに失敗：bgm\\none.ogg", true},
      {"snd[0]", "bgm\\song.ogg", "bgm\\bad.ogg", "\\l：サウンドデータのロードに失敗：bgm\\bad.ogg", false},
      {"snd[0]", "bgm\\song.ogg", "", "\\l：サウンドデータのロードに失敗：", true},
      {"dsnd[0]", "se\\tone.wav", "se\\none.wav", "\\l:サウンドデータのロードに失敗：se\\none.wav", true},
      {"dsnd[0]", "se\\tone.wav", "se\\bad.wav", "\\l:サウンドデータのロードに失敗：se\\bad.wav", false},
  };
  for (const auto& c : cases) {
    auto run = Runner();
    Do(*run, std::string("\\scp,") + c.object);
    Do(*run, std::string("\\l,\"") + c.first + "\"");
    ASSERT_TRUE(run->Errors().empty()) << c.first;
    const std::string before = Ask(*run, "\\?l").second;
    Do(*run, std::string("\\l,\"") + c.file + "\"");
    ASSERT_EQ(run->Errors().size(), 1u) << c.file;
    EXPECT_EQ(run->Errors()[0], UTF8ToSJIS(c.message));
    if (c.keeps) {
      EXPECT_EQ(Ask(*run, "\\?l").second, before) << c.file;
    }
  }
}

TEST_F(SoundCommandsTest, SoundWaitsEndAsTheChannelPlays) {
  const struct {
    const char* play;
    const char* wait;
    int first, last;  // the frame (of 10 ms) in which the wait ends
  } cases[] = {
      {"\\p", "\\wav,0", 40, 70},        // half a second played once (the decoder ends a buffer ahead)
      {"\\p", "\\sndt,0,200", 19, 32},   // the position reaches 200 ms
      {"\\p", "\\sndt,0,5000", 40, 70},  // or the channel stops first
      {"\\p,1", "\\wav,0", -1, -1},      // a loop never ends
      {"\\p", "\\wav,5", 1, 2},          // an idle channel does not wait
  };
  for (const auto& c : cases) {
    auto run = Runner({"\\scp,snd[0]", "\\i", "\\l,\"bgm\\short.ogg\"", c.play, c.wait, "\\cal,done=1"});
    run->Start();
    const int frame = FrameDone(*run, 100);
    if (c.first < 0) {
      EXPECT_EQ(frame, -1) << c.play << c.wait;
      Do(*run, "\\s");  // stopping the channel ends it
      EXPECT_EQ(FrameDone(*run, 2), 1) << c.play << c.wait;
    } else {
      EXPECT_GE(frame, c.first) << c.play << c.wait;
      EXPECT_LE(frame, c.last) << c.play << c.wait;
    }
    EXPECT_TRUE(run->Errors().empty()) << c.wait;
  }
}

TEST_F(SoundCommandsTest, ALoadCanDiscardTheNextFramesTime) {
  int frames[2] = {};
  for (bool discard : {false, true}) {
    settings_.OldLoadTimeInvalidity = discard;
    for (const char* object : {"snd[0]", "dsnd[0]"}) {
      const char* file = object[0] == 's' ? "bgm\\short.ogg" : "se\\tone.wav";
      auto run =
          Runner({std::string("\\scp,") + object, std::string("\\l,\"") + file + "\"", "\\wait,30", "\\cal,done=1"});
      run->Start();
      const int frame = FrameDone(*run, 20);
      if (object[0] == 's') frames[discard] = frame;
      EXPECT_EQ(frame, frames[discard]) << object;
    }
  }
  EXPECT_EQ(frames[1], frames[0] + 1);
}

}  // namespace
}  // namespace vnrun
