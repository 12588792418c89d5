// Two games share the per-user registry store: the first writes its keys
// (over a damaged store, which is kept aside), the sequel, another process,
// reads them.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "scenario.h"

namespace vnrun::games {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes; a file that cannot be opened yields an empty string, because
// nothing is streamed into the result.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(RegistryScenario, ASequelReadsWhatTheFirstGameWrote) {
  test::TTempFolder data;
  // XDG_DATA_HOME points both runs at this temporary folder, so the first game and the sequel
  // share this one store file.
  const std::string store = data / "vnrun/registry.txt";
  // A store that holds a line before any game has run: the game keeps it aside, so the check below
  // expects exactly these bytes in the ".bad" copy and a new store at the old path.
  data.WriteFile("vnrun/registry.txt", "damaged=s:before any key\n");
  {
    const TOutcome first =
        Play({.Folder = "registry",
              .Env = {"XDG_DATA_HOME=" + data.Path()},
              .Frames = 20,
              .Checks = {Int(kEnd, "made", 1), Int(kEnd, "wrote", 1), Str(kEnd, "title", "続編へ\\つづく=%"),
                         Int(kEnd, "number", 12345), Str(kEnd, "keys", "Config,Saves"),
                         Str(kEnd, "values", "タイトル=[x],Cleared"), Int(kEnd, "kept", 0), Int(kEnd, "gone", 1),
                         Int(kEnd, "machine", 1), Int(kEnd, "windows", 0), StderrHas("kept as .bad"), ErrorLogEmpty(),
                         Status(0)}});
    // ASSERT ends the test here, so the sequel never runs over a first game whose keys were not
    // written.
    ASSERT_TRUE(first.Failures.empty()) << FailureReport(first);
  }
  EXPECT_EQ(Slurp(store + ".bad"), "damaged=s:before any key\n");
  EXPECT_TRUE(fs::is_regular_file(store));

  // The sequel runs as a separate program in TMode::Process with the same data folder, so it can
  // reach the keys only through the store on disk.
  const TOutcome sequel = Play({.Folder = "registry_sequel",
                                .Mode = TMode::Process,
                                .Env = {"XDG_DATA_HOME=" + data.Path()},
                                .Frames = 20,
                                .Checks = {Str(kEnd, "title", "続編へ\\つづく=%"), Int(kEnd, "number", 12345),
                                           Int(kEnd, "saves", 1), ErrorLogEmpty(), Status(0)}});
  EXPECT_TRUE(sequel.Failures.empty()) << FailureReport(sequel);
}

}  // namespace
}  // namespace vnrun::games
