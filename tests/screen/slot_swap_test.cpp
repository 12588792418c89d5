// Swapping two slots' save files: exchanged in one step, moved into an empty
// slot, rewritten whole where the file system cannot exchange; and a swap
// killed at random moments never leaves a slot without a whole save.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "foundation/game_file.h"
#include "foundation/loose_files.h"
#include "foundation/stream.h"
#include "foundation/written_files.h"
#include "screen/ruk_save_data.h"
#include "screen/slot_swap.h"
#include "support/pack_builder.h"

namespace vnrun {
namespace {

constexpr uint32_t kSeed = 0x5150;
constexpr char kA[] = "SaveData\\SaveData0.svd";
constexpr char kB[] = "SaveData\\SaveData1.svd";

class SlotSwap : public ::testing::Test {
 protected:
  void SetUp() override {
    SetGameFolder(game_.Path());
    SetWriteLocationForTests(true);
  }
  void TearDown() override {
    ForceSlotSwapFallbackForTests(false);
    SetWriteLocationForTests(std::nullopt);
    ResetGameFileState();
  }
  // A save of some kilobytes whose data begins with the tag.
  void Save(const char* name, const std::string& tag) {
    TRukSaveData save(kSeed);
    save.SetHeaderAt(45000, tag, "", "", "", "");
    TMemoryStream data;
    data.WriteBytes(tag + std::string(256 * 1024, tag[0]));
    save.SetData(data);
    ASSERT_TRUE(save.SaveToFile(name, true, false));
  }
  // The tag of the save in the slot; empty when it is missing or not whole.
  std::string Tag(const char* name) {
    ForgetFolderListings();
    TRukSaveData save(kSeed);
    if (!save.LoadFromFile(name, true, false)) return {};
    return save.HeaderText(1);
  }
  // Whether this file system exchanges names in one step.
  bool CanExchange() {
    const std::string a = game_.WriteFile("probe-a", "a"), b = game_.WriteFile("probe-b", "b");
    const bool ok = ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
    ::unlink(a.c_str());
    ::unlink(b.c_str());
    return ok;
  }

  test::TTempFolder game_;
};

TEST_F(SlotSwap, BothWaysEndWithTheSavesSwappedOrMoved) {
  for (bool fallback : {false, true}) {
    if (!fallback && !CanExchange()) continue;
    ForceSlotSwapFallbackForTests(fallback);
    Save(kA, "first");
    Save(kB, "second");
    EXPECT_EQ(SwapSlotFiles(kA, kB), TSlotSwap::Done);
    EXPECT_EQ(Tag(kA), "second") << fallback;
    EXPECT_EQ(Tag(kB), "first") << fallback;
    // Into an empty slot, and from one: the save moves.
    DeleteWrittenFile(kB);
    EXPECT_EQ(SwapSlotFiles(kA, kB), TSlotSwap::Done);
    EXPECT_EQ(Tag(kA), "");
    EXPECT_EQ(Tag(kB), "second");
    EXPECT_EQ(SwapSlotFiles(kA, kB), TSlotSwap::Done);
    EXPECT_EQ(Tag(kA), "second");
    EXPECT_TRUE(ReadPathFor(kB).empty());
    DeleteWrittenFile(kA);
    EXPECT_EQ(SwapSlotFiles(kA, kB), TSlotSwap::Done) << "two empty slots";
  }
}

// A child swaps the two slots over and over and is killed at a random
// moment. With the exchange both saves are always there, swapped or not;
// on the path without it each slot holds a whole save.
TEST_F(SlotSwap, KilledWhileSwappingLeavesWholeSaves) {
  std::mt19937 random(7);
  for (bool fallback : {false, true}) {
    if (!fallback && !CanExchange()) {
      std::fprintf(stderr, "this file system cannot exchange names: only the other path is tried\n");
      continue;
    }
    ForceSlotSwapFallbackForTests(fallback);
    Save(kA, "first");
    Save(kB, "second");
    for (int round = 0; round < 24; ++round) {
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0)
        for (;;) SwapSlotFiles(kA, kB);
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
      kill(child, SIGKILL);
      int status = 0;
      waitpid(child, &status, 0);
      ASSERT_TRUE(WIFSIGNALED(status));
      const std::string a = Tag(kA), b = Tag(kB);
      if (fallback) {
        EXPECT_TRUE(a == "first" || a == "second") << round << ": " << a;
        EXPECT_TRUE(b == "first" || b == "second") << round << ": " << b;
      } else {
        EXPECT_TRUE((a == "first" && b == "second") || (a == "second" && b == "first"))
            << round << ": " << a << ", " << b;
      }
      // Start each round from two different saves again.
      if (a == b) Save(a == "first" ? kB : kA, a == "first" ? "second" : "first");
    }
  }
}

}  // namespace
}  // namespace vnrun

namespace vnrun {
namespace {

// A save folder planted as a link out of the game folder is never written
// through: the swap fails and the files outside stay as they were.
TEST_F(SlotSwap, ASaveFolderLeadingOutOfTheGameFolderIsRefused) {
  test::TTempFolder outside;
  outside.WriteFile("SaveData0.svd", "first");
  outside.WriteFile("SaveData1.svd", "second");
  std::filesystem::create_symlink(outside.Path(), game_.Path() + "/SaveData");
  ForgetFolderListings();
  testing::internal::CaptureStderr();
  EXPECT_EQ(SwapSlotFiles(kA, kB), TSlotSwap::SwapFailed);
  testing::internal::GetCapturedStderr();
  auto read = [&](const char* name) {
    auto bytes = ReadWholeFile(outside.Path() + "/" + name);
    return bytes ? std::string(reinterpret_cast<const char*>(bytes->Memory()), bytes->Data().size()) : std::string();
  };
  EXPECT_EQ(read("SaveData0.svd"), "first");
  EXPECT_EQ(read("SaveData1.svd"), "second");
}

}  // namespace
}  // namespace vnrun
