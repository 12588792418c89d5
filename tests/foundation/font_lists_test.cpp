/*
 * Tests loading font lists and actor lists from key=value text into a TSystemData record. The
 * fixture fills the record with defaults and installs a face source that reports a fixed set of
 * faces, each with a flag. TearDown removes the face source, so later code sees no faces. A font
 * entry expands to face names from the source or stands as a literal name, and an actor entry
 * splits at commas.
 */
#include <gtest/gtest.h>

#include "foundation/font_lists.h"
#include "foundation/stream.h"
#include "foundation/system_data.h"

using namespace vnrun;

namespace {

std::unique_ptr<TMemoryStream> Text(const std::string& text) {
  return std::make_unique<TMemoryStream>(text.data(), text.size());
}

class FontListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ConfigDefaults(record_);
    SetFaceSource([] {
      return std::vector<TInstalledFace>{{"Mono A", true},       {"@Mono A", true}, {"Prop B", false},
                                         {"Terminal", true},     {"SYSTEM", false}, {"fixedsys", true},
                                         {"Small Fonts", false}, {"Mono C", true}};
    });
  }
  void TearDown() override { SetFaceSource({}); }

  TSystemData record_;
};

}  // namespace

TEST_F(FontListsTest, EntriesExpandToEnumeratedOrLiteralNames) {
  auto file = Text(
      "font[0].list[0]=system\r\n"
      "font[1].list[0]= SYSTEM_FIX \r\n"
      "font[1].list[3]=Literal Face\r\n"
      "font[2].list[0]=System_Pro\r\n"
      "font[2].list[1]=\r\n"
      "font[7].list[31]=Last\r\n"
      "font[8].list[0]=Ignored\r\n"
      "font[3].list[32]=Ignored\r\n");
  // "system" gives Mono A, Prop B and Mono C. " SYSTEM_FIX " is trimmed, matched without regard to
  // case, and gives only the faces flagged true. "System_Pro" gives only Prop B, which is flagged
  // false. Expanded names get the flag "0" and literal names get "1". Slot 7 with list 31 is kept,
  // while slot 8 and list 32 are ignored. An empty value adds nothing.
  LoadFontLists(record_, file.get());
  const struct {
    int slot;
    std::vector<std::string> names, flags;
  } cases[] = {
      {0, {"Mono A", "Prop B", "Mono C"}, {"0", "0", "0"}},
      {1, {"Mono A", "Mono C", "Literal Face"}, {"0", "0", "1"}},
      {2, {"Prop B"}, {"0"}},
      {3, {}, {}},
      {7, {"Last"}, {"1"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(record_.FontNameList[c.slot].Lines(), c.names) << "slot " << c.slot;
    EXPECT_EQ(record_.FontFlagList[c.slot].Lines(), c.flags) << "slot " << c.slot;
  }
  // Without a face source the enumerations are empty; literal names remain.
  SetFaceSource({});
  TSystemData other;
  auto again = Text("font[0].list[0]=system\r\nfont[0].list[1]=Face\r\n");
  LoadFontLists(other, again.get());
  EXPECT_EQ(other.FontNameList[0].Lines(), (std::vector<std::string>{"Face"}));
  // A null stream must be accepted without a crash.
  LoadFontLists(other, nullptr);
}

TEST_F(FontListsTest, ActorListsSplitAtCommas) {
  record_.ActorList[5].Add("old");
  auto file = Text(
      "act[0]= alice , bob ,carol \r\n"
      "act[1]=solo // comment\r\n"
      "act[2]=\r\n"
      "act[31]=x,,y\r\n");
  // Names are trimmed, a "//" comment is cut off, an empty value gives an empty list, and empty
  // fields between commas are kept as "" entries. Index 31 is accepted.
  LoadActorLists(record_, file.get());
  EXPECT_EQ(record_.ActorList[0].Lines(), (std::vector<std::string>{"alice", "bob", "carol"}));
  EXPECT_EQ(record_.ActorList[1].Lines(), (std::vector<std::string>{"solo"}));
  EXPECT_TRUE(record_.ActorList[2].Empty());
  EXPECT_TRUE(record_.ActorList[5].Empty());  // a missing key empties the list
  EXPECT_EQ(record_.ActorList[31].Lines(), (std::vector<std::string>{"x", "", "y"}));
}
