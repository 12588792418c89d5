/*
 * Checks that FindRestoredLabel maps a saved label name back to a label of the loaded script. The
 * name matches without regard to case, and a name cut to its first 127 bytes still finds its
 * longer label. A label written twice counts as one match, while a cut name shared by two labels,
 * an unknown name or an empty one gives -1.
 */
#include "script/restore_position.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/stream.h"
#include "script/reader.h"

namespace vnrun {
namespace {

// Resolve accepts any name and Open ignores the name, so every file the reader asks for gets this
// same text.
TScriptSource OneFile(std::string text) {
  TScriptSource s;
  s.Resolve = [](std::string_view name) { return std::string(name); };
  s.Open = [text](std::string_view) {
    auto m = std::make_unique<TMemoryStream>();
    m->WriteBuffer(text.data(), text.size());
    m->SetPosition(0);
    return m;
  };
  return s;
}

TEST(RestorePositionTest, LongLabelsAreFoundByTheirKeptBytes) {
  const std::string longA = "@@" + std::string(140, 'a');
  // Each twin is 133 bytes and they differ only in the last byte, so their first 127 bytes are
  // identical.
  const std::string twinB1 = "@@" + std::string(130, 'b') + "1";
  const std::string twinB2 = "@@" + std::string(130, 'b') + "2";
  TRukReader r(OneFile("@@top\r\n" + longA + "\r\n" + twinB1 + "\r\n" + twinB2 + "\r\n" + longA + "\r\n"));
  ASSERT_TRUE(r.Load("x.s", true));
  EXPECT_EQ(FindRestoredLabel(r, "@@TOP"), 0);
  EXPECT_EQ(FindRestoredLabel(r, longA.substr(0, 127)), 1);    // the duplicate counts once
  EXPECT_EQ(FindRestoredLabel(r, twinB1.substr(0, 127)), -1);  // two candidates
  EXPECT_EQ(FindRestoredLabel(r, "@@zzz"), -1);
  EXPECT_EQ(FindRestoredLabel(r, ""), -1);
}

}  // namespace
}  // namespace vnrun
