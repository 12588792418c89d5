/*
 * Tests the vnrun-pack tool and the folder packing behind it, reading every result back through
 * THashFilePack or ReadWholeFile. Some tests run the built tool through the shell and judge only
 * its exit status or its error file; others call BuildPackFromFolder directly and read its error
 * text and name list. The tool is found through VNRUN_TOOLS_DIR, so RunTool returns -1 without it,
 * and the tests that start a child assert that it is set. The last two tests kill a packer in the
 * middle of a write or cap its file size, then check which files are left in the output folder.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "foundation/file_pack.h"
#include "foundation/pack_folder.h"
#include "support/child_process.h"
#include "support/pack_builder.h"

using namespace vnrun;
using vnrun::test::TTempFolder;

namespace {

std::string Text(const std::unique_ptr<TMemoryStream>& m) {
  if (!m) return "<none>";
  return std::string(reinterpret_cast<const char*>(m->Memory()), static_cast<size_t>(m->Size()));
}

// Runs the built vnrun-pack; returns its exit status.
int RunTool(const std::string& args) {
  // Only the status counts: output is discarded, and -1 stands for both an unset VNRUN_TOOLS_DIR
  // and a shell that did not exit normally.
  const char* dir = std::getenv("VNRUN_TOOLS_DIR");
  if (!dir) return -1;
  const std::string command = std::string(dir) + "/vnrun-pack " + args + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Single quotes make the shell pass paths with spaces or non-ASCII bytes as one argument.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// "画像" and "背景.png" in Shift-JIS.
const std::string kSjisFolder = "\x89\xe6\x91\x9c";
const std::string kSjisFile = "\x94\x77\x8c\x69.png";

}  // namespace

TEST(VnrunPack, PacksAFolderWithShiftJisBackslashNamesInEveryVersion) {
  TTempFolder src;
  src.WriteFile("Img/BG.png", "background");
  // The source names are UTF-8 with slashes, yet the lookup at kSjisFolder uses Shift-JIS with a
  // backslash, so each version must store the converted name.
  src.WriteFile("\xe7\x94\xbb\xe5\x83\x8f/\xe8\x83\x8c\xe6\x99\xaf.png", "haikei");  // 画像/背景.png
  src.WriteFile("StartUp.s", "@@top\r\n");
  TTempFolder out;
  for (int version : {1, 2, 3}) {
    SCOPED_TRACE(version);
    const std::string pack = out / ("data" + std::to_string(version) + ".pack");
    ASSERT_EQ(RunTool("--version " + std::to_string(version) + " " + Quote(src.Path()) + " " + Quote(pack)), 0);
    THashFilePack p(pack, false);
    ASSERT_FALSE(p.Invalid()) << p.ErrorText();
    EXPECT_NE(p.HashIndex(), nullptr);
    // The pack reports ten times the option's number, so --version 2 reads back as 20.
    EXPECT_EQ(p.Pack()->Version(), version * 10);
    // Lookup ignores letter case: "img\\bg.PNG" finds the entry written as Img/BG.png.
    EXPECT_EQ(Text(p.Open("img\\bg.PNG")), "background");
    EXPECT_EQ(Text(p.Open(kSjisFolder + "\\" + kSjisFile)), "haikei");
    EXPECT_EQ(Text(p.Open("startup.s")), "@@top\r\n");
  }
}

TEST(VnrunPack, NoHashRemovesAStaleIndexAndBadArgumentsAreRefused) {
  TTempFolder src;
  src.WriteFile("a.txt", "A");
  src.WriteFile("b.txt", "B");
  TTempFolder out;
  const std::string pack = out / "data0.pack";
  out.WriteFile("data0.hash", "stale");
  // Both spellings are created, so the tool must remove each of them, not just the first match.
  out.WriteFile("DATA0.HASH", "stale");  // the reader takes an index of any letter case
  ASSERT_EQ(RunTool("--no-hash " + Quote(src.Path()) + " " + Quote(pack)), 0);
  EXPECT_FALSE(std::filesystem::exists(out / "data0.hash"));
  EXPECT_FALSE(std::filesystem::exists(out / "DATA0.HASH"));
  THashFilePack p(pack, false);
  EXPECT_FALSE(p.Invalid());
  EXPECT_EQ(Text(p.Open("B.TXT")), "B");

  // Usage errors (an unsupported version, no output path, an unknown option) give status 2; a
  // source folder that does not exist gives 1.
  EXPECT_EQ(RunTool("--version 4 " + Quote(src.Path()) + " " + Quote(pack)), 2);
  EXPECT_EQ(RunTool(Quote(src.Path())), 2);
  EXPECT_EQ(RunTool("--frobnicate " + Quote(src.Path()) + " " + Quote(pack)), 2);
  EXPECT_EQ(RunTool(Quote(out / "missing") + " " + Quote(pack)), 1);
}

TEST(VnrunPack, FolderPackingRefusesNamesThatDifferOnlyInCaseAndSkipsItsOwnOutput) {
  TTempFolder src;
  src.WriteFile("x.png", "1");
  std::string error;
  std::vector<std::string> names;
  // The output lies in the folder being packed: it must not pack itself.
  ASSERT_TRUE(BuildPackFromFolder(src.Path(), src / "data0.pack", {}, &error, &names)) << error;
  // This second call finds the first call's data0.pack inside src, so a name list of only x.png
  // shows that the output was skipped.
  ASSERT_TRUE(BuildPackFromFolder(src.Path(), src / "data0.pack", {}, &error, &names)) << error;
  EXPECT_EQ(names, std::vector<std::string>{"x.png"});

  src.WriteFile("X.PNG", "2");
  EXPECT_FALSE(BuildPackFromFolder(src.Path(), src / "data0.pack", {}, &error));
  EXPECT_NE(error.find("x.png"), std::string::npos) << error;  // the second of the pair in sorted order
}

TEST(VnrunPack, AFailedPackingLeavesTheOldPackAndIndexAndNothingElse) {
  TTempFolder src;
  src.WriteFile("a.png", "1");
  TTempFolder out;
  const std::string pack = out / "data0.pack";
  std::string error;
  ASSERT_TRUE(BuildPackFromFolder(src.Path(), pack, {}, &error)) << error;
  auto bytesOf = [](const std::string& path) {
    auto m = ReadWholeFile(path);
    return m ? std::string(reinterpret_cast<const char*>(m->Memory()), static_cast<size_t>(m->Size())) : "";
  };
  // These bytes are taken before the collision exists and are the reference for both failed runs
  // below.
  const std::string oldPack = bytesOf(pack), oldHash = bytesOf(out / "data0.hash");

  // A case collision after a first entry was written.
  src.WriteFile("b.png", std::string(100000, 'b'));
  src.WriteFile("B.PNG", "2");
  // With hash writing on and off alike, the failed run must leave the old pack and index unchanged
  // byte for byte, and no temporary beside them.
  for (bool writeHash : {true, false}) {
    TPackFolderOptions options;
    options.writeHash = writeHash;
    EXPECT_FALSE(BuildPackFromFolder(src.Path(), pack, options, &error));
    EXPECT_EQ(bytesOf(pack), oldPack);
    EXPECT_EQ(bytesOf(out / "data0.hash"), oldHash);
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(out.Path())) left.push_back(e.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"data0.hash", "data0.pack"}));
  }
}

TEST(VnrunPack, AnOutputThatCannotBeWrittenIsNamedWithTheReason) {
  TTempFolder src;
  src.WriteFile("a.png", "1");
  TTempFolder out;
  // The parent folder does not exist, so creating the output fails with ENOENT; the message must
  // carry both the path and that reason.
  const std::string pack = out / "missing/data0.pack";
  std::string error;
  EXPECT_FALSE(BuildPackFromFolder(src.Path(), pack, {}, &error));
  EXPECT_NE(error.find(pack), std::string::npos) << error;
  EXPECT_NE(error.find(std::strerror(ENOENT)), std::string::npos) << error;
}

namespace {

// The names in folder beginning with a dot: the temporaries of writes.
std::vector<std::string> Hidden(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().filename().string()[0] == '.') names.push_back(e.path().filename());
  return names;
}

// Bytes that do not pack, so writing them takes a while.
std::string Noise(size_t size) {
  std::string bytes(size, '\0');
  // Each byte is the low byte of a xorshift state, so the data has no repeats for a compressor to
  // use.
  uint64_t x = 0x9E3779B97F4A7C15ull;
  for (char& c : bytes) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    c = static_cast<char>(x);
  }
  return bytes;
}

}  // namespace

TEST(VnrunPack, ARunAfterAKilledOneLeavesNoTemporary) {
  const char* dir = std::getenv("VNRUN_TOOLS_DIR");
  ASSERT_NE(dir, nullptr);
  TTempFolder src, out, logs;
  // Eight files of 4 MiB each make about 32 MiB to write, enough for the poll below to catch the
  // temporary mid-write.
  for (int i = 0; i < 8; ++i) src.WriteFile("bg" + std::to_string(i) + ".png", Noise(4 << 20));
  const std::string pack = out / "data0.pack";
  {
    test::TChildProcess packer(std::string(dir) + "/vnrun-pack", {src.Path(), pack}, {}, logs.Path());
    ASSERT_GT(packer.Pid, 0);
    // Killed once its temporary holds some of the pack.
    bool writing = false;
    // The loop polls up to 600 times at 10 ms, about six seconds, for a file starting with
    // ".data0.pack.tmp" that already holds bytes.
    for (int i = 0; i < 600 && !writing; ++i) {
      for (const std::string& name : Hidden(out.Path()))
        writing = writing || (name.rfind(".data0.pack.tmp", 0) == 0 && std::filesystem::file_size(out / name) > 0);
      if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(writing) << "no temporary seen";
    ::kill(packer.Pid, SIGKILL);
    packer.Wait();
  }
  // SIGKILL gives the packer no chance to clean up, so the temporary must still exist; otherwise
  // the check after the next run would prove nothing.
  ASSERT_FALSE(Hidden(out.Path()).empty());

  std::filesystem::remove_all(src.Path());
  std::filesystem::create_directories(src.Path());
  src.WriteFile("a.png", "1");
  // A fresh run with a one-file source must both succeed and remove the leftover temporary.
  ASSERT_EQ(RunTool(Quote(src.Path()) + " " + Quote(pack)), 0);
  EXPECT_EQ(Hidden(out.Path()), std::vector<std::string>{});
  EXPECT_TRUE(std::filesystem::exists(pack));
}

TEST(VnrunPack, AWriteFailureNamesTheOutputAndTheSystemsReason) {
  const char* dir = std::getenv("VNRUN_TOOLS_DIR");
  ASSERT_NE(dir, nullptr);
  TTempFolder src, out;
  src.WriteFile("big.png", Noise(1 << 20));
  const std::string pack = out / "data0.pack";
  // A file-size limit of 64 KiB: writes past it fail with EFBIG.
  const std::string script = out.WriteFile(
      "limited.sh", "trap '' XFSZ; ulimit -f 128; exec " + Quote(std::string(dir) + "/vnrun-pack") + " --no-compress " +
                        Quote(src.Path()) + " " + Quote(pack) + " 2>" + Quote(out / "err.txt") + "\n");
  // trap '' XFSZ ignores SIGXFSZ, so a write past the limit returns EFBIG instead of killing the
  // process; ulimit -f counts 512-byte blocks, and --no-compress keeps the 1 MiB of noise past the
  // cap.
  const int status = std::system(("sh " + Quote(script)).c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  auto err = ReadWholeFile(out / "err.txt");
  const std::string said = Text(err);
  // The message must read "cannot write <pack>: <reason>", naming the final path rather than the
  // temporary.
  EXPECT_NE(said.find("cannot write " + pack + ": " + std::strerror(EFBIG)), std::string::npos) << said;
  // A failed write leaves no partial pack at the output path.
  EXPECT_FALSE(std::filesystem::exists(pack));
}
