// The libraries a run binds: the built-in expression library (its words and
// the reader's replace table), and the native code a game folder may bring:
// the line replacer "DLL/SCRREP.so" and plug-in object libraries.
#include <fstream>
#include <sstream>

#include "scenario.h"
#include "script/calculator.h"

namespace vnrun::games {
namespace {

std::string FileBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Copies a built fixture library into the game.
std::function<void(const TGameCopy&)> Ship(const char* fixture, std::string as) {
  return [fixture, as](const TGameCopy& game) { game.Write(as, FileBytes(fixture)); };
}
std::function<void(const TGameCopy&)> ShipBytes(std::string as, std::string bytes) {
  return [as, bytes](const TGameCopy& game) { game.Write(as, bytes); };
}

const TScenario kLibraries[] = {
    {.Folder = "expressions",
     .Checks = {Int(kEnd, "count", 3), Str(kEnd, "whole", "aabbb"), Str(kEnd, "first", "aa"),
                Str(kEnd, "second", "bbb"), Str(kEnd, "subst", "bXnXnX"), Str(kEnd, "trans", "ABCd"),
                // Nothing is said of a line replacer the game does not ship.
                StderrLacks("line-replacement"), ErrorLogEmpty(), Status(0)}},
    // The game's line replacer, found in any letter case.
    {.Folder = "line_replacer",
     .SetUp = Ship(VNRUN_FIXTURE_LINE_REPLACER, "dll/scrrep.so"),
     .Checks = {Str(kEnd, "word", "bar"), StderrHas("running the game's line-replacement library"), ErrorLogEmpty(),
                Status(0)}},
    // The replace object's entries of each expression kind rewrite the lines
    // read after them. The split kind puts its text before every piece: once
    // in each of the three lines without the separator, twice in the line
    // with it.
    {.Folder = "replace_table",
     .Checks = {Str(kEnd, "said", "rewritten!"), Str(kEnd, "shout", "Quiet?"), Int(kEnd, "marked", 1),
                Int(kEnd, "zz", 5), Int(kEnd, "pieces", 5), ErrorLogEmpty(), Status(0)}},
    // A plug-in driven from the script through the vnrun executable; the
    // call log shows the objects freed before the library.
    {.Folder = "plugin",
     .Mode = TMode::Process,
     .Env = {"VNRUN_PLUGIN_LOG=calls.log"},
     .SetUp = Ship(VNRUN_FIXTURE_PLUGIN, "Plug/Counter.so"),
     .Checks = {Int(kEnd, "before", 1), Int(kEnd, "doubled", 42), Str(kEnd, "marked", "hi!"),
                FileHolds("calls.log",
                          "initialize\ncreate 100000000\nop 100000000 \\echo 21 21\ndestroy 100000000\nfinalize\n"),
                StderrHas("running the game's plug-in"), StderrHas("Plug/Counter.so for \"counter\" objects"),
                ErrorLogEmpty(), Status(0)}},
    // A plug-in without one of its exports ends start-up with the engine
    // set-up message, as vnrun reports a failed start-up.
    {.Folder = "plugin",
     .Name = "plugin_without_an_export",
     .Mode = TMode::Process,
     .SetUp = Ship(VNRUN_FIXTURE_PLUGIN_NO_OP, "Plug/Counter.so"),
     .Checks = {StderrHas("関数(ObjectOP)の所得に失敗しました"), StderrHas("undefined symbol: ObjectOP"),
                StderrHas("EngineSetupERROR"), StderrLacks("frame(s)"), ErrorLogEmpty(), Status(1)}},
};

INSTANTIATE_TEST_SUITE_P(Libraries, Scenario, ::testing::ValuesIn(kLibraries), ScenarioName);

size_t LinesWith(const std::string& text, const std::string& needle) {
  size_t count = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) count += line.find(needle) != std::string::npos;
  return count;
}

// What the game can go on without is said in one line, and the game goes on.
TEST(GameLibraries, WhatTheGameGoesOnWithoutIsSaidOnce) {
  struct Row {
    TScenario Game;
    std::string Line;
  } rows[] = {
      // Twelve steps of eightfold growth: the ninth would pass the longest
      // script text and leaves the text as it was.
      {{.Folder = "expression_growth",
        .Checks = {Int(kEnd, "length", int32_t{kMaxStringValueBytes}), Int(kEnd, "unchanged", 1), ErrorLogEmpty(),
                   Status(0)}},
       "s/a/aaaaaaaa/g: the result would pass"},
      {{.Folder = "line_replacer",
        .Name = "line_replacer_broken",
        .SetUp = ShipBytes("DLL/SCRREP.so", "not a shared library"),
        .Checks = {Str(kEnd, "word", "foo"), ErrorLogEmpty(), Status(0)}},
       "SCRREP.so not used"},
      // Only the Windows build: the game starts, and declaring the object
      // fails as an unknown kind does.
      {{.Folder = "plugin",
        .Name = "plugin_windows_only",
        .SetUp = ShipBytes("Plug/Counter.dll", "MZ"),
        .Checks = {Int(kEnd, "before", 1), ErrorLogHas("Objectの生成に失敗しました"), Status(1)}},
       "Plug\\Counter.dll has no Linux build (Plug\\Counter.so)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Game.Name.empty() ? row.Game.Folder : row.Game.Name);
    const TOutcome o = Play(row.Game);
    for (const std::string& failure : o.Failures) ADD_FAILURE() << failure;
    EXPECT_EQ(LinesWith(o.Stderr, row.Line), 1u) << o.Stderr;
  }
}

}  // namespace
}  // namespace vnrun::games
