// The layout check that CI runs first, in a git checkout of its own: it
// fails on a tracked file that does not match .clang-format, names the file
// and the command that formats it, leaves untracked files alone, and passes
// once the files are formatted.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/pack_builder.h"

namespace {

namespace fs = std::filesystem;
using vnrun::test::TChildProcess;
using vnrun::test::TTempFolder;

struct TRun {
  int Status;
  std::string Error;
};

TRun Execute(const std::string& program, const std::vector<std::string>& args) {
  const TTempFolder logs;
  TChildProcess child(program, args, {}, logs.Path());
  const int status = child.Wait();
  return {status, child.Error()};
}

TEST(CheckFormat, FailsOnATrackedFileThatDriftsAndNamesTheCommandThatFormatsIt) {
  const TTempFolder repo;
  const fs::path source(VNRUN_SOURCE_TREE);
  fs::create_directories(repo / "scripts");
  fs::copy_file(source / ".clang-format", repo / ".clang-format");
  fs::copy_file(source / "scripts" / "check-format.sh", repo / "scripts/check-format.sh");
  repo.WriteFile("src/good.cpp", "int Good() { return 1; }\n");
  repo.WriteFile("src/bad.h", "int  Bad( ){return 2;}\n");
  ASSERT_EQ(Execute("/usr/bin/git", {"-C", repo.Path(), "init", "-q"}).Status, 0);
  ASSERT_EQ(Execute("/usr/bin/git", {"-C", repo.Path(), "add", "."}).Status, 0);
  // Not tracked: not checked.
  repo.WriteFile("src/loose.cpp", "int  Loose( ){return 3;}\n");

  const std::string script = repo / "scripts/check-format.sh";
  const TRun failed = Execute("/bin/bash", {script});
  EXPECT_EQ(failed.Status, 1);
  EXPECT_NE(failed.Error.find("clang-format-14 -i src/bad.h\n"), std::string::npos) << failed.Error;
  EXPECT_EQ(failed.Error.find("good.cpp"), std::string::npos) << failed.Error;
  EXPECT_EQ(failed.Error.find("loose.cpp"), std::string::npos) << failed.Error;

  EXPECT_EQ(Execute("/bin/bash", {script, "--fix"}).Status, 0);
  const TRun passed = Execute("/bin/bash", {script});
  EXPECT_EQ(passed.Status, 0) << passed.Error;
}

}  // namespace
