// The vnrun executable's start-up failures reach the player at a terminal.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/pack_builder.h"

using vnrun::test::TTempFolder;

namespace {

// Runs the built vnrun on a game folder; its exit status and standard error.
int RunVnrun(const std::string& game, std::string* err) {
  const char* dir = std::getenv("VNRUN_TOOLS_DIR");
  if (!dir) return -1;
  const std::string errFile = game + "/stderr.txt";
  const std::string command = std::string(dir) + "/../src/vnrun --headless --frame-ms 16 --frames 100 '" + game +
                              "' >/dev/null 2>'" + errFile + "'";
  const int status = std::system(command.c_str());
  std::ifstream in(errFile);
  std::stringstream text;
  text << in.rdbuf();
  *err = text.str();
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(VnrunStartup, AFatalScriptErrorIsEchoedInUtf8) {
  TTempFolder game;
  vnrun::test::BuildPack(game / "GameData", "data0.pack",
                         {{"StartUp.s", "@@top\r\n@@@missing.s\r\n"}, {"System\\etc\\Game.dat", "GameTitle=t\r\n"}});
  std::string err;
  ASSERT_EQ(RunVnrun(game.Path(), &err), 1) << err;
  // "指定されたファイルが見つかりません:" in UTF-8.
  EXPECT_NE(err.find("\xe6\x8c\x87\xe5\xae\x9a\xe3\x81\x95\xe3\x82\x8c\xe3\x81\x9f\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4"
                     "\xe3\x83\xab\xe3\x81\x8c\xe8\xa6\x8b\xe3\x81\xa4\xe3\x81\x8b\xe3\x82\x8a\xe3\x81\xbe\xe3\x81\x9b"
                     "\xe3\x82\x93:missing.s"),
            std::string::npos)
      << err;
}
