// The desktop's opener started for real: a stand-in "xdg-open" (a shell
// script of the test's own) writes down the arguments it was given.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/desktop_opener.h"
#include "support/pack_builder.h"

namespace vnrun {
namespace {

namespace fs = std::filesystem;

// The file's text once it exists; empty after five seconds.
std::string WaitForFile(const std::string& path) {
  for (int i = 0; i < 500 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(DesktopOpener, StartsTheOpenerWithOneArgumentAndNoShell) {
  test::TTempFolder folder;
  const std::string log = folder / "log.txt";
  // One line per argument, then what standard input is; the log appears
  // whole.
  const std::string opener = folder.WriteFile(
      "fake-open", "#!/bin/sh\n{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; readlink /proc/$$/fd/0; } > '" + log +
                       ".tmp'\nmv '" + log + ".tmp' '" + log + "'\n");
  fs::permissions(opener, fs::perms::owner_exec, fs::perm_options::add);

  TXdgOpener xdg(opener);
  // Whatever a shell would make of it, the target arrives as it was given.
  const std::string target = "https://example.com/?q=a b;$(touch " + folder.Path() + "/ran)`id`&x=\"'";
  ASSERT_TRUE(xdg.Open(target)) << xdg.LastError();
  EXPECT_EQ(WaitForFile(log), target + "\n/dev/null\n");
  EXPECT_FALSE(fs::exists(folder / "ran"));
}

TEST(DesktopOpener, AMissingOpenerFailsWithItsReason) {
  TXdgOpener xdg("/nonexistent/xdg-open");
  EXPECT_FALSE(xdg.Open("https://example.com"));
  EXPECT_NE(xdg.LastError().find("/nonexistent/xdg-open"), std::string::npos);
}

}  // namespace
}  // namespace vnrun
