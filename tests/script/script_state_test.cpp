/*
 * Exercises the interpreter's saved state: a TScriptThread is a stack of TScriptRoutine entries
 * and each routine is a stack of TScriptBlock entries, searched from the top by block type or
 * routine label. A push past kScriptStackLimit logs a message yet still happens. A thread saves to
 * a stream and loads back to the same bytes, and a cut or implausible count fails the load without
 * logging. TLabelLog keeps one number per key, and CountFileView raises a key's count for file
 * names that start with a set pattern.
 */
#include "script/script_state.h"

#include <gtest/gtest.h>

#include <cstring>

#include "foundation/error_log.h"
#include "foundation/stream.h"
#include "script/interpreter_messages.h"
#include "script/label_log.h"
#include "script_test_util.h"

namespace vnrun {
namespace {

using test::ErrorTexts;

// Clearing the error log on both sides lets ErrorTexts see only the messages of the running test.
class ScriptStateTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetErrorLogState(); }
  void TearDown() override { ResetErrorLogState(); }
};

TEST_F(ScriptStateTest, PushingPastTheLimitIsReportedAndKept) {
  TScriptThread thread;
  for (int i = 0; i < kScriptStackLimit; ++i) thread.Push();
  EXPECT_TRUE(ErrorTexts().empty());
  // The push past the limit is not refused: the count becomes limit + 1 and exactly one message is
  // logged.
  thread.Push();
  EXPECT_EQ(thread.Count(), kScriptStackLimit + 1);
  ASSERT_EQ(ErrorTexts().size(), 1u);
  EXPECT_EQ(ErrorTexts()[0], interp_msg::kRoutineStackLimit);

  TScriptRoutine& routine = thread.Top();
  // The loop runs limit + 1 times, so only its last push crosses the block limit and adds the
  // second message.
  for (int i = 0; i <= kScriptStackLimit; ++i) routine.Push();
  EXPECT_EQ(routine.Count(), kScriptStackLimit + 1);
  ASSERT_EQ(ErrorTexts().size(), 2u);
  EXPECT_EQ(ErrorTexts()[1], interp_msg::kBlockStackLimit);
}

TEST_F(ScriptStateTest, FindsBlocksAndRoutinesFromTheTop) {
  TScriptRoutine routine;
  routine.Push().Type = TBlockType::RoutineBase;
  // A routine holding only its base block finds that block at index 0, and a type it lacks gives
  // -1.
  EXPECT_EQ(routine.FindBlockByType(TBlockType::RoutineBase), 0);
  EXPECT_EQ(routine.FindBlockByType(TBlockType::ForRunning), -1);
  routine.Push().Type = TBlockType::ForRunning;
  routine.Push().Type = TBlockType::IfActive;
  routine.Push().Type = TBlockType::ForRunning;
  // ForRunning sits at both 1 and 3, and the search from the top returns 3.
  EXPECT_EQ(routine.FindBlockByType(TBlockType::ForRunning), 3);
  EXPECT_FALSE(routine.Skipping());
  // Changing a block below the top to ForLeft is enough to make Skipping report true.
  routine.Items(1)->Type = TBlockType::ForLeft;
  EXPECT_TRUE(routine.Skipping());
  // On four blocks Truncate(4) returns false, while Truncate(0) returns true and leaves only the
  // bottom block.
  EXPECT_FALSE(routine.Truncate(4));
  EXPECT_TRUE(routine.Truncate(0));
  EXPECT_EQ(routine.Count(), 1);

  TScriptThread thread;
  // Each pass pushes a routine and gives it a base block carrying the label, so routine indices 0
  // to 3 hold "", "@@Top", "@@a" and "@@top".
  for (const char* label : {"", "@@Top", "@@a", "@@top"}) {
    TScriptBlock& base = thread.Push().Push();
    base.Type = TBlockType::RoutineBase;
    base.Label = label;
  }
  // "@@Top" at 1 and "@@top" at 3 both match "@@TOP" without regard to case; the topmost one, 3,
  // wins.
  EXPECT_EQ(thread.FindRoutineByLabel("@@TOP"), 3);
  EXPECT_EQ(thread.FindRoutineByLabel("@@a"), 2);
  EXPECT_EQ(thread.FindRoutineByLabel("@@b"), -1);
}

TEST_F(ScriptStateTest, ThreadRoundTripsThroughAStream) {
  TScriptThread thread;
  TScriptRoutine& first = thread.Push();
  TScriptBlock& base = first.Push();
  base.Type = TBlockType::RoutineBase;
  base.File = "StartUp.s";
  base.Label = "@@top";
  TScriptRoutine& second = thread.Push();
  TScriptBlock& loop = second.Push();
  loop.Type = TBlockType::ForRunning;
  loop.LineOffset = 7;
  // A negative column and, below, a WaitTime of -1 check that signed fields survive the round
  // trip.
  loop.Column = -3;
  loop.Data[0] = "i<3";
  loop.Data[1] = "i++";
  // Data slot 7 is set apart from slots 0 and 1 to show that slots beyond the first two are saved
  // too.
  loop.Data[7] = "kept";
  second.Scope[0] = "0_a,0";
  second.Scope[15] = "last";
  second.WaitState = TWaitState::Click;
  second.WaitTime = -1;
  second.SecondTimer = 250;
  second.JumpLabel = "@@jump";
  second.Channel = 3;
  second.SecondLabel = "@@second";
  second.ThirdLabel = "@@third";

  TMemoryStream stream;
  ASSERT_TRUE(thread.SaveToStream(stream));
  stream.SetPosition(0);
  TScriptThread copy;
  ASSERT_TRUE(copy.LoadFromStream(stream));
  // The load consumes exactly the bytes the save wrote, nothing more.
  EXPECT_EQ(stream.Remaining(), 0);
  ASSERT_EQ(copy.Count(), 2);
  const TScriptRoutine& r = *copy.Items(1);
  EXPECT_EQ(r.Items(0)->Data[0], "i<3");
  EXPECT_EQ(r.Items(0)->Data[7], "kept");
  EXPECT_EQ(r.Items(0)->Column, -3);
  EXPECT_EQ(r.Items(0)->LineOffset, 7);
  EXPECT_EQ(r.Scope[15], "last");
  EXPECT_EQ(r.WaitState, TWaitState::Click);
  EXPECT_EQ(r.WaitTime, -1);
  EXPECT_EQ(r.SecondTimer, 250);
  EXPECT_EQ(r.JumpLabel, "@@jump");
  EXPECT_EQ(r.Channel, 3);
  EXPECT_EQ(r.ThirdLabel, "@@third");
  EXPECT_EQ(copy.Items(0)->Items(0)->Label, "@@top");

  // Re-saving gives the same bytes.
  TMemoryStream again;
  // Saving the loaded copy and comparing byte for byte shows that loading loses no field the save
  // writes.
  copy.SaveToStream(again);
  EXPECT_EQ(again.Size(), stream.Size());
  EXPECT_EQ(std::memcmp(again.Memory(), stream.Memory(), static_cast<size_t>(stream.Size())), 0);
}

TEST_F(ScriptStateTest, BadStreamsFailTheLoad) {
  TScriptThread thread;
  thread.Push().Push().Type = TBlockType::RoutineBase;
  TMemoryStream good;
  thread.SaveToStream(good);
  const std::string bytes(reinterpret_cast<const char*>(good.Memory()), static_cast<size_t>(good.Size()));

  // The helper loads into a thread that already holds one routine, so the count it returns shows
  // whether a load replaces the old content or adds to it.
  auto load = [](const std::string& data) {
    TMemoryStream s;
    s.WriteBuffer(data.data(), data.size());
    s.SetPosition(0);
    TScriptThread t;
    t.Push();
    bool ok = t.LoadFromStream(s);
    return std::make_pair(ok, t.Count());
  };
  // A count of 1 after loading one saved routine means the routine already present was replaced,
  // not kept.
  EXPECT_EQ(load(bytes), std::make_pair(true, 1));
  // Truncated anywhere.
  for (size_t cut = 0; cut < bytes.size(); ++cut) EXPECT_FALSE(load(bytes.substr(0, cut)).first) << cut;
  // Counts that are negative, past the limit, or larger than the data.
  for (uint32_t count : {0xFFFFFFFFu, 1026u, 2u, 0x7FFFFFFFu}) {
    std::string bad = bytes;
    // The routine count is the first 32-bit little-endian word of the stream; 2 is too large here
    // because only one routine was saved.
    StoreU32LE(bad.data(), count);
    // A failed load also leaves the thread empty, not holding its earlier routine.
    EXPECT_EQ(load(bad), std::make_pair(false, 0)) << count;
  }
  // A block count inside the routine.
  std::string bad = bytes;
  // Bytes 4 to 7 hold the first routine's block count; a huge count must fail instead of being
  // trusted for allocation.
  StoreU32LE(bad.data() + 4, 0x40000000u);
  EXPECT_FALSE(load(bad).first);
  // None of these failures adds a message to the error log.
  EXPECT_TRUE(ErrorTexts().empty());
}

TEST_F(ScriptStateTest, LabelLogKeepsTheLargestValue) {
  TLabelLog log;
  // An empty key is refused even with the force flag.
  EXPECT_FALSE(log.Add("", 1, true));
  EXPECT_EQ(log.Get("start.s@@top"), -1);
  EXPECT_TRUE(log.Add("start.s@@top", 5, false));
  // Keys compare without regard to case, and a smaller value without force leaves the stored 5
  // alone.
  EXPECT_FALSE(log.Add("START.S@@TOP", 3, false));
  // An equal value also returns false, so Add reports true only when the stored number actually
  // changes.
  EXPECT_FALSE(log.Add("start.s@@top", 5, false));
  EXPECT_EQ(log.Get("start.s@@top"), 5);
  // With force, a smaller value replaces the larger one.
  EXPECT_TRUE(log.Add("start.s@@top", 2, true));
  EXPECT_EQ(log.Get("start.s@@top"), 2);

  TMemoryStream stream;
  ASSERT_TRUE(log.SaveToStream(stream));
  stream.SetPosition(0);
  TLabelLog copy;
  ASSERT_TRUE(copy.LoadFromStream(stream));
  EXPECT_EQ(copy.Get("start.s@@top"), 2);

  TMemoryStream junk;
  junk.WriteU32(12345);
  junk.SetPosition(0);
  // A failed load also empties the copy, which held one entry before.
  EXPECT_FALSE(copy.LoadFromStream(junk));
  EXPECT_EQ(copy.Count(), 0);
}

TEST_F(ScriptStateTest, FileViewCounterFollowsThePatterns) {
  TLabelLog log;
  TFilePatternBlock patterns;
  patterns.SetPattern(3, "cg\\");
  patterns.SetPattern(4, "a-pattern-longer-than-fifteen");
  // Patterns are cut to their first 15 bytes.
  EXPECT_EQ(patterns.Pattern(4), "a-pattern-longe");
  EXPECT_TRUE(CountFileView(log, patterns, "CG\\Ev01.png"));
  EXPECT_TRUE(CountFileView(log, patterns, "cg\\ev01.PNG"));
  // Both spellings raise the same key, stored in lower case, so the count reaches 2.
  EXPECT_EQ(log.Get("cg\\ev01.png"), 2);
  EXPECT_FALSE(CountFileView(log, patterns, "bg\\room.png"));
  // The pattern has to match at the start of the name; "cg\" further along the path does not
  // count.
  EXPECT_FALSE(CountFileView(log, patterns, "System\\cg\\x.png"));
  EXPECT_FALSE(CountFileView(log, patterns, "$$$cg\\x"));
  // The count stops at 16777215.
  log.Add("cg\\full.png", kFileViewCountMax, true);
  // At the maximum, the call still reports a match but the count stays at kFileViewCountMax.
  EXPECT_TRUE(CountFileView(log, patterns, "cg\\full.png"));
  EXPECT_EQ(log.Get("cg\\full.png"), kFileViewCountMax);
  // With the patterns switched off, nothing is counted and earlier counts stay as they were.
  patterns.SetOff(true);
  EXPECT_FALSE(CountFileView(log, patterns, "cg\\ev01.png"));
  EXPECT_EQ(log.Get("cg\\ev01.png"), 2);
}

}  // namespace
}  // namespace vnrun
