// What a hostile game can make vnrun hold: the peak memory of real runs of
// the built program, as each run reports it from the kernel's count.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/pack_builder.h"

extern char** environ;

using vnrun::test::TTempFolder;

namespace {

struct TRun {
  int status = -1;   // the exit status; -1 when it did not exit
  long peakKiB = 0;  // as the run reports it
  std::string err;
  std::map<std::string, std::string> variables;
};

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the built vnrun headless on the game with the virtual clock; the
// variables named are reported as the game left them. shell: a command put
// before it (a limit).
TRun RunVnrun(const std::string& game, const std::vector<std::string>& variables = {}, const std::string& shell = "") {
  TRun run;
  const char* dir = std::getenv("VNRUN_TOOLS_DIR");
  if (!dir) return run;
  const std::string report = game + "/report.txt", err = game + "/err.txt";
  std::string names;
  for (const std::string& v : variables) names += (names.empty() ? "" : ",") + v;
  const std::string command = shell + "exec env VNRUN_TEST_REPORT='" + report + "' VNRUN_TEST_VARIABLES='" + names +
                              "' VNRUN_TEST_PEAK=1 ASAN_OPTIONS=quarantine_size_mb=0:detect_leaks=0 '" + dir +
                              "/../src/vnrun' --headless --frame-ms 16 --frames 400 '" + game + "' >/dev/null 2>'" +
                              err + "'";
  std::vector<std::string> args = {"/bin/sh", "-c", command};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return run;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.err = ReadText(err);
  std::istringstream lines(ReadText(report));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("peak ", 0) == 0) run.peakKiB = std::atol(line.c_str() + 5);
    if (const size_t eq = line.find('='); eq != std::string::npos)
      run.variables[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return run;
}

const vnrun::test::TPackFile kGameDat = {"System\\etc\\Game.dat", "GameTitle=t\r\n"};

std::string Script(const std::vector<std::string>& lines) {
  std::string s = "@@reset\r\n@@top\r\n";
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

bool Sanitized() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
  return false;
}

}  // namespace

// Every file entered stays entered only within the reader's bound: a chain
// of files larger than it peaks near one of them, not near all of them.
TEST(VnrunMemory, AChainOfLargeScriptsPeaksNearItsLargestFileAlone) {
  // Four files, each past the reader's bound of script text kept.
  const std::string pad = "\\cal,Pad=\"" + std::string(200, 'x') + "\"\r\n";
  std::string bulk;
  while (bulk.size() < (size_t{36} << 20)) bulk += pad;
  const std::vector<std::string> names = {"a", "b", "c", "d"};
  std::vector<vnrun::test::TPackFile> chain = {kGameDat, {"StartUp.s", Script({"\\jmp,@@a,\"a.s\""})}};
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string next =
        i + 1 < names.size() ? "\\jmp,@@" + names[i + 1] + ",\"" + names[i + 1] + ".s\"" : "\\jmp,@@fin";
    chain.push_back({names[i] + ".s", "@@" + names[i] + "\r\n\\gvar,int,Reached" + names[i] + "\r\n\\cal,Reached" +
                                          names[i] + "=1\r\n" + next + "\r\n" + bulk +
                                          "@@fin\r\n\\gvar,int,Done\r\n\\cal,Done=1\r\n"});
  }
  vnrun::test::TPackBuildOptions plain;
  plain.compress = plain.scramble = false;
  TTempFolder all, one;
  vnrun::test::BuildPack(all / "GameData", "data0.pack", chain, plain);
  vnrun::test::BuildPack(one / "GameData", "data0.pack",
                         {kGameDat, {"StartUp.s", Script({"\\jmp,@@d,\"d.s\""})}, chain.back()}, plain);
  chain.clear();
  bulk.clear();

  TRun alone = RunVnrun(one.Path(), {"Done"});
  ASSERT_EQ(alone.status, 0) << alone.err;
  EXPECT_EQ(alone.variables["Done"], "1");
  TRun whole = RunVnrun(all.Path(), {"Reacheda", "Reachedb", "Reachedc", "Done"});
  ASSERT_EQ(whole.status, 0) << whole.err;
  EXPECT_EQ(whole.variables["Reachedc"], "1") << ReadText(all / "report.txt");
  EXPECT_EQ(whole.variables["Done"], "1");
  std::printf("peak: the chain %ld KiB, its largest file alone %ld KiB\n", whole.peakKiB, alone.peakKiB);
  // Keeping every file would hold four.
  EXPECT_LT(whole.peakKiB, alone.peakKiB * 3 / 2);
}

// A sparse entry of 2 GiB under a picture's or a sound's name: its loader
// sees the first bytes and fails as the file is damaged, at little cost.
TEST(VnrunMemory, HugeSparseEntriesFailWithinLittleMemory) {
  constexpr uint64_t kSize = uint64_t{2} << 30;
  // A bitmap header claiming 20480 x 20480, and a WAV whose data chunk is
  // followed by gigabytes of another chunk.
  const std::string bmpHeader("BM\0\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\0\x50\0\0\0\x50\0\0\x01\0\x18\0", 30);
  const std::string wav(
      "RIFF\0\0\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0\x44\xac\0\0\x10\xb1\x02\0\x04\0\x10\0data\x08\0\0\0"
      "\x01\0\x02\0\x03\0\x04\0JUNK\xff\xff\xff\x7f",
      60);
  const struct {
    const char* name;
    std::string bytes;
    const char* object;
    int status;
  } cases[] = {
      // The load error stops the game (status 1)...
      {"zeros.bmp", "", "img", 1},
      {"zeros.png", "", "img", 1},
      {"zeros.jpg", "", "img", 1},
      {"zeros.b", "", "img", 1},
      {"huge.bmp", bmpHeader, "img", 1},
      {"zeros.ogg", "", "snd", 1},
      {"zeros.wav", "", "dsnd", 1},
      // ... but a WAV is whole without what follows its data chunk.
      {"long.wav", wav, "dsnd", 0},
  };
  std::vector<vnrun::test::TSparseEntry> entries;
  for (const auto& c : cases) entries.push_back({c.name, c.bytes, kSize});
  TTempFolder game;
  vnrun::test::BuildSparsePack(game / "GameData", "data1.pack", entries);

  std::vector<vnrun::test::TPackFile> files = {kGameDat};
  auto play = [&](const std::string& object, const std::string& name) {
    files.resize(1);
    files.push_back({"StartUp.s", Script({"\\gvar,int,Done", "\\gvar," + object + ",o", "\\scp,o",
                                          "\\l,\"" + name + "\"", "\\cal,Done=1"})});
    vnrun::test::BuildPack(game / "GameData", "data0.pack", files);
    return RunVnrun(game.Path(), {"Done"});
  };
  const TRun baseline = play("img", "none.bmp");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TRun run = play(c.object, c.name);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.status == 0) {
      EXPECT_EQ(run.variables.at("Done"), "1");
    }
    std::printf("%s: peak %ld KiB (a missing file: %ld KiB)\n", c.name, run.peakKiB, baseline.peakKiB);
    EXPECT_LT(run.peakKiB - baseline.peakKiB, 100 * 1024);
  }
}

// Exhausting memory ends with a script error or status 3 and its line,
// never an abort. AddressSanitizer's allocator ends the process itself when
// it runs out, so this runs where vnrun is built without it.
TEST(VnrunMemory, RunningOutOfMemoryEndsCleanly) {
  if (Sanitized()) GTEST_SKIP() << "vnrun under AddressSanitizer aborts on exhaustion by design";
  TTempFolder game;
  std::vector<std::string> arrays;
  for (int i = 0; i < 64; ++i) arrays.push_back("\\gvar,int,A" + std::to_string(i) + "[16000000]");
  arrays.push_back("\\cal,Done=1");
  vnrun::test::BuildPack(game / "GameData", "data0.pack", {kGameDat, {"StartUp.s", Script(arrays)}});
  const TRun run = RunVnrun(game.Path(), {}, "ulimit -v 2097152; ");
  EXPECT_EQ(run.status, 3) << run.err;
  EXPECT_NE(run.err.find("vnrun: out of memory"), std::string::npos) << run.err;
}
