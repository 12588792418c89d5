// The settings object's commands on a settings record and a defaults record
// of the test's own, with the settings callback counted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/error_log.h"
#include "foundation/sjis_utf8.h"
#include "foundation/system_data.h"
#include "objects/kinds/list_object.h"
#include "objects/object_space.h"
#include "script_runner.h"

namespace vnrun {
namespace {

using test::Lines;
using test::TScriptRunner;

// Fixture for the settings object: the runner works on live_ as its settings record, reads
// defaults through Engine().Defaults, and applied_ counts each call of OnSettingsChanged.
class ConfigCommands : public ::testing::Test {
 protected:
  ConfigCommands() {
    // Both records start from the same defaults, so a test can change single fields and compare
    // whole records or arrays afterwards.
    ConfigDefaults(live_);
    ConfigDefaults(defaults_);
    run_.Engine().Defaults = &defaults_;
    // The hook is set before Run, so every change the script applies is counted; tests zero
    // applied_ before the statements they check.
    run_.Game().OnSettingsChanged = [this](TRukScript&) { ++applied_; };
    run_.Run();
  }

  // Runs statements on the settings object; the error list starts empty.
  void Cfg(const std::string& statements) {
    // Clearing the error state first makes a later Errors().size() of 1 belong to these statements
    // alone.
    ResetErrorLogState();
    run_.Game().ExecuteLine("\\scp,cfg" + statements);
  }
  // Commands answer numbers into ResultInt and texts into ResultStr; the index picks a font slot's
  // answer.
  int32_t Answer(int i = 0) { return run_.Int("ResultInt[" + std::to_string(i) + "]"); }
  std::string Text(int i = 0) { return run_.Str("ResultStr[" + std::to_string(i) + "]"); }

  TSystemData live_;
  TSystemData defaults_;
  // Declared after live_ and defaults_, so the pointer to live_ refers to a member that is already
  // built when the runner is.
  TScriptRunner run_{std::vector<test::TPackFile>{{"StartUp.s", Lines({"@@top"})}}, nullptr, &live_};
  int applied_ = 0;
};

using TField = int32_t TSystemData::*;

// Every plain setting: set twice (the second changes nothing), asked, and
// its default asked. Rows with the same keyword try its value rule.
TEST_F(ConfigCommands, EveryPlainSettingSetsAsksAndAnswersItsDefault) {
  // before is written into live_ first, value is what the command gets, stored is what must be
  // kept after the command's range rule, e.g. fps 5 becomes 10 and sb 100 becomes 8192.
  struct TRow {
    const char* keyword;
    TField field;
    int32_t before, value, stored;
    bool applies;  // the engine applies the change
    bool hasDefault = true;
  } rows[] = {
      {"fs", &TSystemData::FullScreen, 0, 5, 1, true},
      {"fs", &TSystemData::FullScreen, 1, 5, 1, false},  // already 1: nothing to apply
      {"fs", &TSystemData::FullScreen, 1, 0, 0, true},
      {"a43", &TSystemData::Force43AspectMode, 0, -2, 1, true, false},
      {"il", &TSystemData::Interlace, 0, 7, 1, true},
      {"cm", &TSystemData::ColorMode, 1, 16, 16, true},
      {"fps", &TSystemData::FPSLimit, 40, 5, 10, false},
      {"fps", &TSystemData::FPSLimit, 40, 60, 60, false},
      {"cs", &TSystemData::CacheSize, 0, -100, -100, true},
      {"md", &TSystemData::MovieDecoder, 0, 3, 1, false},
      {"crc", &TSystemData::CRCCheck, 1, 0, 0, true},
      {"sb", &TSystemData::StreamLength, 0x20000, 100, 8192, false},
      {"sm", &TSystemData::SurfaceMemory, 0, 9, 9, false},
      {"ttm", &TSystemData::TaskTrayMode, 0, 7, 3, false},
      {"ttm", &TSystemData::TaskTrayMode, 0, -1, -1, false},
      {"sfs", &TSystemData::ScriptFrameSkip, 1, 20, 10, false, false},
      {"sfs", &TSystemData::ScriptFrameSkip, 1, -3, 0, false, false},
      {"vb", &TSystemData::BGMVolume, 255, 300, 255, false},
      {"vb", &TSystemData::BGMVolume, 255, 64, 64, true},
      {"vv", &TSystemData::VOICEVolume, 255, -1, 0, true},
      {"vs", &TSystemData::SEVolume, 255, 128, 128, true},
      {"vbm", &TSystemData::BGMMute, 0, 2, 2, true},
      {"vvm", &TSystemData::VOICEMute, 0, 1, 1, true},
      {"vsm", &TSystemData::SEMute, 0, 1, 1, true},
      {"ms", &TSystemData::MessageSpeed, 10, -5, -5, false},
      {"ma", &TSystemData::MessageAlpha, 255, 999, 255, false},
      {"ma", &TSystemData::MessageAlpha, 255, 100, 100, true},
      {"mtw", &TSystemData::AutoPlayWaitTime, 100, 0, 0, false},
      {"mcw", &TSystemData::AutoPlayClickTime, 2000, 50, 50, false},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(std::string(r.keyword) + "," + std::to_string(r.value));
    // Each row sets its own starting value, so rows sharing a field do not depend on one another's
    // outcome.
    live_.*r.field = r.before;
    // 4321 differs from every stored value, so the \d answer can only come from the defaults
    // record.
    defaults_.*r.field = 4321;
    applied_ = 0;
    const std::string set = "\\" + std::string(r.keyword) + "," + std::to_string(r.value);
    // The same set runs twice: in the first fs row, 5 becomes 1 and is applied once, and the
    // second set finds 1 already there, so applied_ stays 1.
    Cfg(set + set + "\\?" + r.keyword);
    EXPECT_EQ(live_.*r.field, r.stored);
    EXPECT_EQ(Answer(), r.stored);
    EXPECT_EQ(applied_, r.applies ? 1 : 0);
    Cfg("\\d" + std::string(r.keyword));
    if (r.hasDefault) {
      EXPECT_EQ(Answer(), 4321);
      EXPECT_TRUE(run_.Errors().empty());
    } else {
      // Rows without a default have no d keyword, and the unknown command gives exactly one error.
      EXPECT_EQ(run_.Errors().size(), 1u) << "d" << r.keyword << " is no command";
    }
  }
}

TEST_F(ConfigCommands, SoundGroupsMapToTheirFieldsAndIgnoreOtherNumbers) {
  // Groups 0, 1 and 2 reach BGM, VOICE and SE; groups 4 and 15 reach ExVolume[1] and ExMute[12].
  // 300 is capped at 255, which is unchanged, so only the other four statements are applied.
  Cfg("\\vtv,4,300\\vtv,0,-5\\vtv,2,7\\vtm,15,1\\vtm,1,1");
  EXPECT_EQ(live_.ExVolume[1], 255);  // already 255: unchanged, not applied
  EXPECT_EQ(live_.BGMVolume, 0);
  EXPECT_EQ(live_.SEVolume, 7);
  EXPECT_EQ(live_.ExMute[12], 1);
  EXPECT_EQ(live_.VOICEMute, 1);
  EXPECT_EQ(applied_, 4);
  Cfg("\\vtv,4,20\\?vtv,4");
  EXPECT_EQ(live_.ExVolume[1], 20);
  EXPECT_EQ(Answer(), 20);
  Cfg("\\?vtm,15");
  EXPECT_EQ(Answer(), 1);

  const TSystemData before = live_;
  applied_ = 0;
  // Groups 16 and -1 are out of range; \cal puts 9 in ResultInt[0] first, so the answer 0 shows
  // that the query wrote 0 for a bad group.
  Cfg("\\vtv,16,1\\vtv,-1,1\\vtm,16,1\\cal,ResultInt[0]=9\\?vtv,16");
  EXPECT_EQ(live_.ExVolume, before.ExVolume);
  EXPECT_EQ(live_.ExMute, before.ExMute);
  EXPECT_EQ(live_.BGMVolume, before.BGMVolume);
  EXPECT_EQ(applied_, 0);
  EXPECT_EQ(Answer(), 0);
  EXPECT_TRUE(run_.Errors().empty());
}

TEST_F(ConfigCommands, FontSlotsTakeNamesAndValuesAndReportBadSlots) {
  live_.FontName[0] = "MS Gothic";
  live_.FontAA.fill(1);
  // Empty arguments leave their slots; a ninth argument has no slot.
  Cfg("\\fn,\"ms gothic\",,\"Mincho\",,,,,\"Last\",\"Ninth\"");
  EXPECT_EQ(live_.FontName[0], "MS Gothic");  // the same face in another case
  EXPECT_EQ(live_.FontName[1], "");
  EXPECT_EQ(live_.FontName[2], "Mincho");
  EXPECT_EQ(live_.FontName[7], "Last");
  EXPECT_EQ(applied_, 1);
  // faa,0,,2 sets slot 0 to 0, leaves slot 1 at 1 and sets slot 2 to 2; with fst and fsc, three
  // more applied calls take the count from 1 to 4.
  Cfg("\\faa,0,,2\\fst,1\\fsc,$FF0000");
  EXPECT_EQ(live_.FontAA[0], 0);
  EXPECT_EQ(live_.FontAA[1], 1);
  EXPECT_EQ(live_.FontAA[2], 2);
  EXPECT_EQ(live_.FontStyle[0], 1);
  EXPECT_EQ(live_.FontStyleColor[0], 0xFF0000);
  EXPECT_EQ(applied_, 4);

  Cfg("\\?fn");
  EXPECT_EQ(Text(0), "MS Gothic");
  EXPECT_EQ(Text(2), "Mincho");
  EXPECT_EQ(Text(7), "Last");
  Cfg("\\?faa");
  EXPECT_EQ(Answer(2), 2);
  defaults_.FontName[3] = "Default3";
  defaults_.FontStyle[5] = 6;
  Cfg("\\dfn");
  EXPECT_EQ(Text(3), "Default3");
  Cfg("\\dfst");
  EXPECT_EQ(Answer(5), 6);

  // The forms ending in 2 take a slot number and then a value for that single slot.
  Cfg("\\fn2,7,\"Other\"\\faa2,3,0\\fst2,0,2\\fsc2,1,255");
  EXPECT_EQ(live_.FontName[7], "Other");
  EXPECT_EQ(live_.FontAA[3], 0);
  EXPECT_EQ(live_.FontStyle[0], 2);
  EXPECT_EQ(live_.FontStyleColor[1], 255);
  EXPECT_TRUE(run_.Errors().empty());

  // A slot outside 0..7 is an error of the command that named it.
  for (const char* keyword : {"fn2", "faa2", "fst2", "fsc2"}) {
    SCOPED_TRACE(keyword);
    // The copy lets the test show that a failed command changed no slot.
    const TSystemData before = live_;
    Cfg("\\" + std::string(keyword) + ",8,1");
    ASSERT_EQ(run_.Errors().size(), 1u);
    EXPECT_EQ(run_.Errors()[0],
              UTF8ToSJIS("\\" + std::string(keyword) + ":指定された番号のフォントは存在しません。:8"));
    EXPECT_EQ(live_.FontName, before.FontName);
    EXPECT_EQ(live_.FontAA, before.FontAA);
  }
}

TEST_F(ConfigCommands, FontListGoesIntoAListObjectOnly) {
  live_.FontNameList[2].Add("Face A");
  live_.FontNameList[2].Add("Face B");
  Cfg("\\gvar,list,faces\\gvar,img,picture");
  Cfg("\\fnl,2,faces");
  EXPECT_TRUE(run_.Errors().empty());
  // The faces variable holds the created object's name, which is used for the lookup.
  auto* list = static_cast<TRukObjectDataStringList*>(ObjectManagerOf(run_.Game())->Find(run_.Str("faces")));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Lines().Lines(), (std::vector<std::string>{"Face A", "Face B"}));

  // A slot outside 0..7, or an object that is no list: nothing, and no
  // error-log line.
  Cfg("\\fnl,8,faces\\fnl,-1,faces\\fnl,0,picture");
  EXPECT_TRUE(run_.Errors().empty());
  EXPECT_EQ(list->Lines().Count(), 2u);

  // A name that finds no object at all is reported with the keyword and the name.
  Cfg("\\fnl,0,\"nobody\"");
  ASSERT_EQ(run_.Errors().size(), 1u);
  EXPECT_EQ(run_.Errors()[0], UTF8ToSJIS("\\fnl:指定されたオブジェクトが存在しません。:nobody"));
}

TEST_F(ConfigCommands, ActorVoicesGoByTheGroupThatListsTheName) {
  // Emptying every group leaves group 3 as the only one holding Alice; the name is matched without
  // regard to case.
  for (TStringList& list : live_.ActorList) list.Clear();
  live_.ActorList[3].Add("Alice");
  defaults_.ActorVolume[3] = 111;
  defaults_.ActorMute[3] = 1;
  Cfg("\\cvv,\"ALICE\",200\\cvm,\"alice\",1\\?cvv,\"Alice\"");
  EXPECT_EQ(live_.ActorVolume[3], 200);
  EXPECT_EQ(live_.ActorMute[3], 1);
  EXPECT_EQ(Answer(), 200);
  Cfg("\\?cvm,\"Alice\"");
  EXPECT_EQ(Answer(), 1);
  Cfg("\\dcvv,\"Alice\"");
  EXPECT_EQ(Answer(), 111);
  Cfg("\\dcvm,\"Alice\"");
  EXPECT_EQ(Answer(), 1);
  // Actor volume and mute changes do not call the settings hook here.
  EXPECT_EQ(applied_, 0);
  EXPECT_TRUE(run_.Errors().empty());

  // No list holds the name or "*": each command says so with its keyword.
  for (const char* keyword : {"cvv", "cvm", "?cvv", "?cvm", "dcvv", "dcvm"}) {
    SCOPED_TRACE(keyword);
    // The extra argument 5 is also given to the queries; each of the six commands logs one error
    // naming itself.
    Cfg("\\" + std::string(keyword) + ",\"Bob\",5");
    ASSERT_EQ(run_.Errors().size(), 1u);
    EXPECT_EQ(run_.Errors()[0], UTF8ToSJIS("\\" + std::string(keyword) + "：指定された名前が登録されていません：Bob"));
  }
  // No failed command wrote to group 0, which still holds its default.
  EXPECT_EQ(live_.ActorVolume[0], 255);

  // "*" takes every name its list comes first for.
  live_.ActorList[5].Add("*");
  // Bob is in no list, so the "*" in group 5 takes him; Alice stays in group 3, whose list comes
  // first.
  Cfg("\\cvv,\"Bob\",5");
  EXPECT_EQ(live_.ActorVolume[5], 5);
  EXPECT_EQ(run_.Game().FindActorGroup("alice"), 3);
}

}  // namespace
}  // namespace vnrun
