/*
 * Tests the command-line parser through a helper that puts a program name before the given words,
 * as argv would carry it. Options take their value either as the next word or after an equals
 * sign. One bare word becomes the game folder, and no arguments at all is valid. Anything the
 * parser does not understand leaves a message in Error.
 */
#include <gtest/gtest.h>

#include <vector>

#include "shell/command_line.h"

namespace vnrun {
namespace {

TCommandLine Parse(std::vector<const char*> args) {
  // ParseCommandLine treats argv[0] as the program, so the name goes first. args.data() stays
  // valid for the call because args lives until the return.
  args.insert(args.begin(), "vnrun");
  return ParseCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(CommandLine, OptionsAndTheGameFolder) {
  TCommandLine c = Parse({"--headless", "--frames", "120", "--frame-ms=16", "game"});
  EXPECT_TRUE(c.Error.empty()) << c.Error;
  EXPECT_TRUE(c.Headless);
  EXPECT_EQ(c.Frames, 120);
  EXPECT_EQ(c.FrameMs, 16);
  EXPECT_EQ(c.Folder, "game");
  c = Parse({});
  EXPECT_TRUE(c.Error.empty());
  EXPECT_EQ(c.Folder, "");
  EXPECT_FALSE(c.Headless);
  EXPECT_TRUE(Parse({"--help"}).Help);
  EXPECT_TRUE(Parse({"-h"}).Help);
  EXPECT_TRUE(Parse({"--version"}).Version);
  // After "--" a folder may begin with a dash.
  c = Parse({"--", "-odd"});
  EXPECT_TRUE(c.Error.empty());
  EXPECT_EQ(c.Folder, "-odd");
}

TEST(CommandLine, WhatIsNotUnderstoodIsAnError) {
  // The cases are an unknown long or short option, a missing value, a frame count of zero or
  // below, a non-number, a frame time over 5000 or with a unit, a value given to a flag, and a
  // second folder.
  for (std::vector<const char*> args : std::vector<std::vector<const char*>>{
           {"--fullscreen"},
           {"-x"},
           {"--frames"},
           {"--frames", "0"},
           {"--frames", "ten"},
           {"--frames=-1"},
           {"--frame-ms", "5001"},
           {"--frame-ms", "16ms"},
           {"--headless=yes"},
           {"a", "b"},
       }) {
    EXPECT_FALSE(Parse(args).Error.empty()) << args[0];
  }
}

}  // namespace
}  // namespace vnrun
