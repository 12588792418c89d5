// Hostile scripts: loads and evaluations that would take unbounded memory
// fail through the reader's and the calculator's own failures, and a packed
// script that fails its checksum is reported as such, not as a missing file.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "foundation/error_log.h"
#include "foundation/game_file.h"
#include "foundation/loose_files.h"
#include "foundation/written_files.h"
#include "script/calculator.h"
#include "script/reader.h"
#include "script/script_file.h"
#include "script/script_messages.h"
#include "script_test_util.h"
#include "support/pack_builder.h"

namespace vnrun {
namespace {

using test::ErrorTexts;
namespace msg = script_msg;

bool Contains(const std::vector<std::string>& texts, const std::string& piece) {
  for (const auto& t : texts)
    if (t.find(piece) != std::string::npos) return true;
  return false;
}

// Scripts held in memory, by exact name.
TScriptSource MemorySource(const std::map<std::string, std::string>& files) {
  TScriptSource s;
  s.Resolve = [files](std::string_view name) { return files.count(std::string(name)) ? std::string(name) : ""; };
  s.Open = [files](std::string_view name) -> std::unique_ptr<TMemoryStream> {
    auto it = files.find(std::string(name));
    if (it == files.end()) return nullptr;
    return std::make_unique<TMemoryStream>(it->second.data(), it->second.size());
  };
  return s;
}

class ScriptBounds : public ::testing::Test {
 protected:
  void SetUp() override { ResetErrorLogState(); }
  void TearDown() override { ResetErrorLogState(); }
};

TEST_F(ScriptBounds, ALoadPastItsLineOrByteBoundFails) {
  // One file of more lines than a load may hold.
  TScriptFile file;
  const std::string manyLines(kMaxScriptLoadLines, '\n');
  EXPECT_EQ(LoadScriptFile(MemorySource({{"a.s", "@@top" + manyLines}}), "a.s", file), TScriptLoadResult::Failed);
  EXPECT_TRUE(file.Lines.empty());

  // Includes that together pass the byte bound.
  const std::string big(8 << 20, 'x');
  std::string includes;
  for (size_t i = 0; i <= kMaxScriptLoadBytes / big.size(); ++i) includes += "@@@big.s\r\n";
  EXPECT_EQ(LoadScriptFile(MemorySource({{"b.s", "@@top\r\n" + includes}, {"big.s", big}}), "b.s", file),
            TScriptLoadResult::Failed);
  EXPECT_TRUE(file.Lines.empty());

  // Well below both, the same includes load.
  EXPECT_EQ(
      LoadScriptFile(MemorySource({{"c.s", "@@top\r\n@@@small.s\r\n@@@small.s"}, {"small.s", "a\r\nb"}}), "c.s", file),
      TScriptLoadResult::Ok);
  EXPECT_EQ(file.Lines.size(), 5u);
}

// The reader keeps the files it entered only up to its bound beyond the
// current one, the file entered longest ago leaving first; a file that left
// is read again when entered.
TEST_F(ScriptBounds, TheReaderKeepsFilesEnteredBeforeOnlyUpToItsBound) {
  constexpr size_t kBound = 1000;
  const std::string pad = "\\cal,Pad=\"" + std::string(100, 'x') + "\"\r\n";
  std::string big;  // three fifths of the bound
  while (big.size() + pad.size() <= kBound * 3 / 5) big += pad;
  std::map<std::string, std::string> files = {
      {"big1.s", "@@b1\r\n\\one\r\n" + big},       {"big2.s", "@@b2\r\n\\two\r\n" + big},
      {"big3.s", "@@b3\r\n\\three\r\n" + big},     {"small.s", "@@s\r\n\\s\r\n"},
      {"huge.s", "@@h\r\n\\huge\r\n" + big + big}, {"broken.s", "@@x\r\n@@@gone.s\r\n"},
  };
  std::map<std::string, int> reads;
  TScriptSource source = MemorySource(files);
  source.Open = [open = source.Open, &reads](std::string_view name) {
    ++reads[std::string(name)];
    return open(name);
  };
  TRukReader r(source, kBound);
  const auto enter = [&](const char* file, const char* label, const char* first) {
    ASSERT_TRUE(r.JumpFile(file, label)) << file;
    EXPECT_EQ(r.NextStatement(), label);
    EXPECT_EQ(r.NextStatement(), first) << file;
  };
  enter("small.s", "@@s", "\\s");
  enter("big1.s", "@@b1", "\\one");
  enter("big2.s", "@@b2", "\\two");
  enter("small.s", "@@s", "\\s");
  EXPECT_EQ(reads["small.s"], 1);
  // Kept besides small.s: big1 and big2 pass the bound, so big1, entered
  // longest ago, left.
  enter("big2.s", "@@b2", "\\two");
  enter("big1.s", "@@b1", "\\one");
  EXPECT_EQ(reads["big2.s"], 1);
  EXPECT_EQ(reads["big1.s"], 2);
  // Now small.s, then big2 left; big3 arrives.
  enter("big3.s", "@@b3", "\\three");
  enter("big1.s", "@@b1", "\\one");
  enter("small.s", "@@s", "\\s");
  EXPECT_EQ(reads["big1.s"], 2);
  EXPECT_EQ(reads["small.s"], 2);

  // A current file larger than the bound is let go before the next file is
  // read; when that load fails, it is read again and keeps the position.
  enter("huge.s", "@@h", "\\huge");
  ResetErrorLogState();
  EXPECT_FALSE(r.Load("broken.s", true));
  EXPECT_FALSE(ErrorTexts().empty());
  EXPECT_EQ(reads["huge.s"], 2);
  EXPECT_EQ(r.GetFileName(), "huge.s");
  EXPECT_EQ(r.GetLabelName(), "@@h");
  EXPECT_EQ(r.NextStatement(), "\\cal,Pad=\"" + std::string(100, 'x') + "\"");
  enter("small.s", "@@s", "\\s");
  EXPECT_EQ(reads["huge.s"], 2);
}

TEST_F(ScriptBounds, AStringValueStopsGrowingAtItsBound) {
  TRukCalculation calc;
  ASSERT_TRUE(calc.Declare("s", "", false, 7, TScope::Game, TValueKind::String, 0));
  ASSERT_TRUE(calc.SetVariable("s", 0, TReturnValue::String("ab")));
  bool failed = false;
  for (int i = 0; i < 40 && !failed; ++i) failed = calc.Calculate("s=s+s", 0).Kind == TValueKind::Error;
  EXPECT_TRUE(failed);
  TReturnValue s;
  calc.GetValue("s", 0, s);
  EXPECT_LE(s.Str.size(), kMaxStringValueBytes);
  EXPECT_GE(s.Str.size(), kMaxStringValueBytes / 2);
  EXPECT_FALSE(ErrorTexts().empty());

  // A join that is the whole expression fails as an error during
  // calculation.
  ResetErrorLogState();
  EXPECT_EQ(calc.Calculate("s&s", 0).Kind, TValueKind::Error);
  EXPECT_EQ(ErrorTexts(), std::vector<std::string>{msg::kCalculationError});
}

TEST_F(ScriptBounds, AnOverlongExpressionIsABadExpression) {
  TRukCalculation calc;
  std::string text = "1";
  while (text.size() <= kMaxExpressionBytes) text += "+1";
  EXPECT_EQ(calc.Calculate(text, 0).Kind, TValueKind::Error);
  EXPECT_EQ(ErrorTexts(), std::vector<std::string>{msg::kBadExpression});
  ResetErrorLogState();
  EXPECT_EQ(calc.Calculate("1+1", 0).Int, 2);
  EXPECT_TRUE(ErrorTexts().empty());
}

TEST_F(ScriptBounds, APackedScriptFailingItsChecksumIsNoMissingFile) {
  test::TTempFolder game;
  ResetGameFileState();
  SetGameFolder(game.Path());
  SetWriteLocationForTests(true);
  test::TPackBuildOptions o;
  o.version = 10;
  o.compress = o.scramble = false;
  const std::string pack = test::BuildPack(game / "GameData", "data0.pack", {{"StartUp.s", "@@top\r\n"}}, o);
  {
    std::fstream f(pack, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(0);
    f.put('#');
  }
  std::vector<std::string> reported;
  ASSERT_TRUE(OpenPackSet("GameData\\"));
  SetCrcErrorHandler([&](const std::string& name) { reported.push_back(name); });
  TScriptFile file;
  EXPECT_EQ(LoadScriptFile(TScriptSource::GameFiles(), "StartUp.s", file), TScriptLoadResult::Failed);
  EXPECT_EQ(reported, std::vector<std::string>{"StartUp.s"});
  EXPECT_FALSE(Contains(ErrorTexts(), msg::kFileNotFound));

  // A name the packs lack is still a missing file.
  EXPECT_EQ(LoadScriptFile(MemorySource({{"x.s", "@@@none.s"}}), "x.s", file), TScriptLoadResult::Failed);
  EXPECT_TRUE(Contains(ErrorTexts(), msg::kFileNotFound));
  ResetGameFileState();
  SetWriteLocationForTests(std::nullopt);
}

}  // namespace
}  // namespace vnrun
