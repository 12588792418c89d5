// Loaders whose input size a game (or a damaged save) controls must stay
// linear: a quadratic one hangs the engine on a large file.
#include <gtest/gtest.h>

#include <string>

#include "foundation/ruk_path.h"
#include "foundation/ruk_string_list.h"
#include "foundation/settings_files.h"
#include "foundation/stream.h"
#include "foundation/stream_string.h"
#include "foundation/system_data.h"
#include "support/watchdog.h"

using namespace vnrun;
using namespace std::chrono_literals;

namespace {

// A saved string list of n names, each followed by a copy in other case.
TMemoryStream SavedList(int n, bool withFlag) {
  TMemoryStream s;
  s.WriteU32(static_cast<uint32_t>(2 * n));
  for (int i = 0; i < n; ++i) {
    WriteShortString(s, "name" + std::to_string(i));
    WriteShortString(s, "NAME" + std::to_string(i));
  }
  if (withFlag) s.WriteU8(1);
  s.SetPosition(0);
  return s;
}

}  // namespace

TEST(LinearLoads, AStringListOfManyStringsLoadsInOnePass) {
  constexpr int kCount = 200000;
  TRukStringList list;
  TRukPath path;
  TMemoryStream plain = SavedList(kCount, false);
  TMemoryStream folders = SavedList(kCount, true);
  test::MustFinishWithin(60s, "loading a long string list", [&] {
    list.LoadFromStream(plain);
    path.LoadFromStream(folders);
  });
  ASSERT_EQ(list.Count(), static_cast<size_t>(kCount));
  EXPECT_EQ(list[0], "name0");
  EXPECT_EQ(list[kCount - 1], "name" + std::to_string(kCount - 1));
  EXPECT_EQ(list.IndexOf("NaMe7"), 7);
  ASSERT_EQ(path.Count(), static_cast<size_t>(kCount));
  EXPECT_EQ(path[3], "name3\\");
  EXPECT_EQ(path.Flag(), 1);
}

TEST(LinearLoads, UserSettingsDropManyDefaultActorLinesInOnePass) {
  constexpr int kCount = 200000;
  TMemoryStream contents;
  std::string text = "Keep=1\r\n";
  for (int i = 0; i < kCount; ++i) text += (i % 2 ? "ActorVolume[0]=1\r\n" : "actormute[31]=1\r\n");
  contents.WriteBuffer(text.data(), text.size());
  TSystemData record;
  ConfigDefaults(record);  // every actor at volume 255, not muted: no line kept
  test::MustFinishWithin(60s, "saving settings over many duplicate lines", [&] { SaveUserConfig(record, &contents); });
  const std::string saved(reinterpret_cast<const char*>(contents.Memory()), static_cast<size_t>(contents.Size()));
  EXPECT_EQ(saved.rfind("Keep=1\r\n", 0), 0u);
  EXPECT_EQ(saved.find("ActorVolume[0]="), std::string::npos);
  EXPECT_EQ(saved.find("actormute[31]="), std::string::npos);
}
